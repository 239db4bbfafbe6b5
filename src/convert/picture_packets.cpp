// The picture path's packets: read ahead, unpacked, left out or sent to the
// decoder (see picture_path.h).
#include <algorithm>

#include "convert/picture_path.h"

namespace convert {

AVPacket* PicturePath::TakePacket() {
  if (pool_.empty()) return av_packet_alloc();
  AVPacket* p = pool_.back();
  pool_.pop_back();
  return p;
}

void PicturePath::GivePacket(AVPacket* p) {
  av_packet_unref(p);
  pool_.push_back(p);
}

bool PicturePath::FillLookAhead() {
  while (!eof_ && ahead_.size() < kLookAheadPackets && ahead_bytes_ < kLookAheadBytes &&
         !Stopped()) {
    AVPacket* p = TakePacket();
    if (!p) {
      faults_.Raise(kFaultNoMemory);
      return false;
    }
    const int err = ReadPacket(input_.get(), p, stop_);
    if (err == AVERROR(ENOMEM)) {
      GivePacket(p);
      faults_.Raise(kFaultNoMemory);
      return false;
    }
    if (err < 0) {
      GivePacket(p);
      eof_ = true;
      if (unpack_ && !Unpack(nullptr)) return false;
      break;
    }
    if (p->stream_index != v_) {
      GivePacket(p);
      continue;
    }
    // A DTS the clock makes up gives the first picture a time (see
    // DecodeUntilShort).
    made_up_dts_ = packet_clock_.Fix(*p) || made_up_dts_;
    if (unpack_) {
      const bool unpacked = Unpack(p);
      GivePacket(p);
      if (!unpacked) return false;
      continue;
    }
    ahead_bytes_ += static_cast<std::size_t>(p->size);
    ahead_.push_back(p);
  }
  return true;
}

// Packed B-frames (two pictures in one packet, a placeholder after them)
// are unpacked into one picture a packet before they are decoded; the
// decoder's own unpacking on frame threads shares a buffer between them.
// `p` (null at the end of the file) is taken over; false when memory ran out.
bool PicturePath::Unpack(AVPacket* p) {
  int err = av_bsf_send_packet(unpack_.get(), p);
  if (err == AVERROR(ENOMEM)) {
    faults_.Raise(kFaultNoMemory);
    return false;
  }
  for (;;) {
    AVPacket* out = TakePacket();
    if (!out) {
      faults_.Raise(kFaultNoMemory);
      return false;
    }
    err = av_bsf_receive_packet(unpack_.get(), out);
    if (err < 0) {
      GivePacket(out);
      if (err == AVERROR(ENOMEM)) {
        faults_.Raise(kFaultNoMemory);
        return false;
      }
      return true;
    }
    ahead_bytes_ += static_cast<std::size_t>(out->size);
    ahead_.push_back(out);
  }
}

bool PicturePath::Skippable(std::int64_t pts) const {
  if (!started_ || pts == AV_NOPTS_VALUE) return false;
  bool found = false;
  std::int64_t next = 0;
  auto consider = [&](std::int64_t q) {
    if (q != AV_NOPTS_VALUE && q > pts && (!found || q < next)) {
      next = q;
      found = true;
    }
  };
  for (std::size_t k = 0; k < std::min(recent_count_, kRecentPackets); ++k) consider(recent_[k]);
  for (const AVPacket* p : ahead_) consider(p->pts);
  if (!found) return false;
  const std::int64_t first = tl_.FirstFrameFrom(pts);
  // Before a stretch's start, a picture the next replaces by then.
  if (clock_.skip > 0 && tl_.FirstFrameFrom(next) <= 0) return true;
  return first >= frames_ || first == tl_.FirstFrameFrom(next);
}

void PicturePath::Send(AVPacket* packet) {
  int err = avcodec_send_packet(ctx_.get(), packet);
  for (int tries = 0; err == AVERROR(EAGAIN) && tries < 1000; ++tries) {
    ReceiveAll();
    if (Done() || Stopped() || seek_pending_) return;
    err = avcodec_send_packet(ctx_.get(), packet);
  }
  if (err == AVERROR(ENOMEM) && OutOfMemory(err)) return;
  const bool refused = err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_EOF;
  if (refused && packet && packet->pts != AV_NOPTS_VALUE && lost_.size() < kMaxLost) lost_.push_back(packet->pts);
  // A picture to wait for: sent whole, not to be dropped on purpose.
  if (!refused && packet && packet->pts != AV_NOPTS_VALUE && ctx_->skip_frame == AVDISCARD_DEFAULT &&
      !(packet->flags & AV_PKT_FLAG_DISCARD)) {
    if (expected_.size() >= kMaxExpected) expected_.erase(expected_.begin());
    expected_.push_back(packet->pts);
  }
  ReceiveAll();
}

void PicturePath::ReceiveAll() {
  // A seek to be made leaves the decoder's further output unread.
  while (!Done() && !Stopped() && !seek_pending_) {
    const int err = avcodec_receive_frame(ctx_.get(), incoming_.get());
    if (err < 0) {
      if (err == AVERROR(ENOMEM) && OutOfMemory(err)) return;
      // Frame threads report a bad packet here, later than it was sent.
      if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) decoder_error_ = true;
      return;
    }
    NoteArrival(incoming_->pts);
    OnPicture(incoming_.get());
    av_frame_unref(incoming_.get());
  }
}

}  // namespace convert
