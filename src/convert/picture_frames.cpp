// The picture path's pictures as they come out of the decoder, and the
// frames that show them (see picture_path.h).
#include <algorithm>
#include <cstdio>
#include <string>

#include "convert/picture_path.h"
#include "ffmpeg/api_versions.h"

namespace convert {

// Pictures come out in presentation order: those expected before this one
// that did not come are lost when the decoder has reported errors meanwhile
// (without errors they were merged, as the fields of one picture are).
void PicturePath::NoteArrival(std::int64_t pts) {
  if (pts == AV_NOPTS_VALUE) return;
  std::size_t kept = 0;
  for (std::int64_t e : expected_) {
    if (e == pts) continue;
    if (e < pts) {
      if (decoder_error_ && lost_.size() < kMaxLost) lost_.push_back(e);
      continue;
    }
    expected_[kept++] = e;
  }
  expected_.resize(kept);
  decoder_error_ = false;
}

void PicturePath::Publish(bool failed, const std::string& why) {
  std::lock_guard lock(start_.mutex);
  start_.known = true;
  start_.failed = failed;
  start_.why = why;
  start_.timeline = tl_;
  start_.sound_timeline = clock_.Sound(first_picture_);
  start_.frames = frames_;
  start_.fields = first_fields_;
  start_.changed.notify_all();
}

void PicturePath::OnPicture(AVFrame* f) {
  std::int64_t p = FrameTime(*f);
  if (p == AV_NOPTS_VALUE) p = have_cur_ ? SatAdd(cur_pts_, std::max<std::int64_t>(ffmpeg::FrameDuration(*f), 1)) : 0;
  const bool damaged = f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT);
  if (resuming_) {
    if (p <= cur_pts_) return;
    resuming_ = false;
  }
  // The first picture after a stretch's seek: past the start, the seek
  // went too far, and the movie is read from its beginning instead.
  if (landing_) {
    landing_ = false;
    if (p > tl_.t0 && !from_start_) {
      from_start_ = true;
      seek_pending_ = true;
      return;
    }
  }
  const Interlacing fields =
      options_.deinterlace ? PictureInterlacing(*f, st_->codecpar->field_order) : Interlacing{};
  if (!started_) {
    first_fields_ = fields.interlaced;
    if (damaged) return;
    // A time from a DTS the clock made up is the packet's decoding time:
    // the picture is shown the decoder's reordering delay later.
    if (made_up_dts_ && f->pts == AV_NOPTS_VALUE)
      p = SatAdd(p, std::int64_t{std::max(ctx_->has_b_frames, 0)} * one_picture_);
    first_picture_ = p;
    tl_ = clock_.Pictures(p);
    if (clock_.end == AV_NOPTS_VALUE) {
      started_ = true;
      frames_ = 0;
      Publish(true, "the times of its pictures cannot be read");
      return;
    }
    frames_ = clock_.FrameCount(p);
    started_ = true;
    if (frames_ == 0) {
      // Kept until the decoder's frame threads have ended (~PicturePath).
      av_frame_unref(cur_.get());
      av_frame_move_ref(cur_.get(), f);
      char length[32];
      std::snprintf(length, sizeof length, "%.1f", clock_.Seconds(p));
      Publish(true, std::string("the stretch asked for starts at or past its end (") + length + " seconds)");
      return;
    }
    Publish(false, "");
    // A start more than two seconds on, the file's timestamps in order: the
    // seek there comes once this picture has been taken.
    const bool in_order = !TimesMayJump(*input_);
    const std::int64_t second = av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, st_->time_base);
    seek_pending_ = in_order && !eof_ && clock_.skip > 2 * second;
  }
  if (have_cur_ && p < cur_pts_) p = cur_pts_;  // out of order: the later one replaces it
  if (damaged) {
    if (lost_.size() < kMaxLost) lost_.push_back(p);
    return;
  }
  EmitUpTo(tl_.FirstFrameFrom(p));
  av_frame_unref(cur_.get());
  const std::int64_t duration = ffmpeg::FrameDuration(*f) > 0 ? ffmpeg::FrameDuration(*f) : one_picture_;
  av_frame_move_ref(cur_.get(), f);
  have_cur_ = true;
  cur_pts_ = p;
  ++cur_id_;
  cur_fields_ = fields;
  // Its second field is on screen half its duration after the first.
  second_field_frame_ = fields.interlaced ? tl_.FirstFrameFrom(SatAdd(p, duration / 2)) : 0;
  lost_.erase(std::remove_if(lost_.begin(), lost_.end(), [p](std::int64_t q) { return q <= p; }), lost_.end());
}

void PicturePath::EmitUpTo(std::int64_t limit) {
  limit = std::min<std::int64_t>(limit, frames_);
  while (next_frame_ < limit && !Stopped()) EmitFrame(next_frame_);
}

void PicturePath::EmitFrame(std::int32_t i) {
  PictureSlot* slot = ring_.BeginPut();
  if (!slot) {
    next_frame_ = frames_;
    return;
  }
  slot->frame = i;
  slot->picture_id = 0;
  bool lost = false;
  for (std::int64_t q : lost_) lost = lost || (q > cur_pts_ && tl_.FirstFrameFrom(q) <= i);
  // The slot shares the decoded picture; the engine scales it once however
  // many frames show it.
  av_frame_unref(slot->picture.get());
  slot->field = Field::kWhole;
  if (have_cur_ && !lost && av_frame_ref(slot->picture.get(), cur_.get()) < 0) {
    faults_.Raise(kFaultNoMemory);
  } else if (have_cur_ && !lost) {
    const bool second = cur_fields_.interlaced && i >= second_field_frame_;
    slot->picture_id = 2 * cur_id_ + (second ? 1 : 0);
    if (cur_fields_.interlaced) slot->field = second == cur_fields_.top_first ? Field::kBottom : Field::kTop;
  }
  ring_.EndPut();
  ++next_frame_;
}

}  // namespace convert
