// The picture path: the first picture stream, decoded in presentation order
// on FFmpeg's frame threads, each frame's picture chosen by the rule (the
// latest picture whose time is at most t0 + i/9) and put into the ring as a
// reference to the decoded picture. The engine scales it on the thread that
// takes the frames, so the thread feeding the decoder never waits for the
// scaling.
//
// Pictures that nothing refers to and no frame shows are not decoded at
// all: a packet is sent with AVDISCARD_NONREF when the next picture in
// presentation order (found among the packets already sent and a look-ahead
// of the next ones) starts before the next frame's time, so that the decoder
// drops it if it is a non-reference picture.
//
// An interlaced picture (deinterlace on) is shown a field at a time: frames
// before half its duration has passed show its first field, later ones its
// second, each slot saying which.
//
// A packet the decoder refuses, a picture it marks as damaged, or a picture
// that does not come out at all while the decoder reports errors, costs the
// frames that picture would have shown: they have no picture.
#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "convert/deblocking.h"
#include "convert/engine_internal.h"
#include "convert/picture_fit.h"
#include "ffmpeg/address_space.h"
#include "ffmpeg/decoder.h"
#include "ffmpeg/picture_memory.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace convert {
namespace {

constexpr std::size_t kLookAheadPackets = 48;
constexpr std::size_t kLookAheadBytes = 32u << 20;
constexpr std::size_t kRecentPackets = 64;
constexpr std::size_t kMaxLost = 256;
constexpr std::size_t kMaxExpected = 128;
constexpr int kMaxAgain = 10000;
// Pictures larger than this (past 1080p in 8 bits) are kept in two of the
// ring's slots rather than all: the decoder stays as far ahead, and each
// picture held costs tens of megabytes.
constexpr std::size_t kLargePictureBytes = std::size_t{8} << 20;
constexpr std::size_t kLargePictureSlots = 2;

}  // namespace

class PicturePath {
 public:
  PicturePath(FormatPtr input, int stream, const EngineOptions& options, int max_threads, const PicturesEnd& end,
              Start& start, Ring<PictureSlot>& ring, PictureMemory& memory, Faults& faults,
              const std::atomic<bool>& stop)
      : input_(std::move(input)), v_(stream), st_(input_->streams[stream]), options_(options),
        max_threads_(max_threads), end_(end), start_(start), ring_(ring), picture_memory_(memory),
        faults_(faults), stop_(stop) {
    const AVRational rate = st_->avg_frame_rate.num > 0 ? st_->avg_frame_rate : st_->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) one_picture_ = av_rescale_q(1, av_inv_q(rate), st_->time_base);
  }

  bool Open(std::string* why);
  void Run();

  Faults& faults() { return faults_; }
  std::thread thread;

 private:
  AVPacket* TakePacket();
  void GivePacket(AVPacket* p);
  bool FillLookAhead();
  bool Unpack(AVPacket* p);
  AVDiscard LoopFilterFor(const AVPacket& p);
  bool Skippable(std::int64_t pts) const;
  void Send(AVPacket* packet);
  void ReceiveAll();
  void OnPicture(AVFrame* f);
  void NoteArrival(std::int64_t pts);
  void Publish(bool failed, const std::string& why);
  void EmitUpTo(std::int64_t limit);
  void EmitFrame(std::int32_t i);
  bool Done() const { return started_ && next_frame_ >= frames_; }
  // Stopped from outside, or a fault here or in the sound path.
  bool Stopped() const { return stop_.load(std::memory_order_relaxed) || faults_.Get() != kFaultNone; }
  // Whether `err` from the decoder means the system is out of memory
  // (noted in picture_memory_.exhausted), rather than the ceiling refusing
  // a picture of a stream that asks too much.
  bool OutOfMemory(int err);
  int OpenDecoder(int threads);
  void Decode();
  void DecodeUntilShort();
  bool RestartOnOneThread();

  FormatPtr input_;
  const int v_;
  AVStream* st_;
  const EngineOptions options_;
  const int max_threads_;
  const PicturesEnd end_;
  Start& start_;
  Ring<PictureSlot>& ring_;
  PictureMemory& picture_memory_;
  Faults& faults_;
  const std::atomic<bool>& stop_;

  const AVCodec* decoder_ = nullptr;
  CodecPtr ctx_;
  ffmpeg::BsfPtr unpack_;  // MPEG-4 Part 2 only
  FramePtr incoming_, cur_;
  std::deque<AVPacket*> ahead_;
  std::vector<AVPacket*> pool_;
  std::size_t ahead_bytes_ = 0;
  bool eof_ = false;
  int again_ = 0;
  std::int64_t recent_[kRecentPackets];
  std::size_t recent_count_ = 0;

  bool started_ = false;
  Timeline tl_;
  std::int32_t frames_ = 0;
  std::int32_t next_frame_ = 0;
  std::int64_t one_picture_ = 0;  // a picture's duration from the stream's rate
  bool have_cur_ = false;
  std::int64_t cur_pts_ = 0;
  std::uint64_t cur_id_ = 0;
  // The current picture's fields, when it is shown a field at a time: the
  // first frame that shows its second field.
  Interlacing cur_fields_;
  std::int64_t second_field_frame_ = 0;
  bool first_fields_ = false;
  std::deque<std::int64_t> lost_;
  // Times of the packets sent to be decoded whose pictures have not come
  // out yet, and whether the decoder has reported an error since the last
  // picture came out.
  std::vector<std::int64_t> expected_;
  bool decoder_error_ = false;
  // After a restart, the pictures up to the one on screen come out again
  // and are passed over.
  bool resuming_ = false;
  // When the last key picture was sent (decoding time, or presentation
  // time where there is none), AV_NOPTS_VALUE before the first.
  std::int64_t last_key_ = AV_NOPTS_VALUE;
};

bool PicturePath::Open(std::string* why) {
  const AVCodecParameters* par = st_->codecpar;
  if (par->width <= 0 || par->height <= 0 || par->width > kMaxPictureSide || par->height > kMaxPictureSide ||
      std::int64_t{par->width} * par->height > kMaxPicturePixels) {
    *why = "its picture size " + std::to_string(par->width) + " x " + std::to_string(par->height) +
           " cannot be converted";
    return false;
  }
  decoder_ = avcodec_find_decoder(par->codec_id);
  if (!decoder_) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
    *why = std::string("no decoder for its ") + (d ? d->name : "unknown") + " pictures";
    return false;
  }
  incoming_.reset(av_frame_alloc());
  cur_.reset(av_frame_alloc());
  if (!incoming_ || !cur_) {
    *why = "not enough memory";
    faults_.Raise(kFaultNoMemory);
    return false;
  }
  // The decoder's pictures are held to what the stream declares (see
  // ffmpeg/picture_memory.h), with the frame threads that fit in it. Large
  // pictures take fewer of the ring's slots; the path itself holds two more
  // (the picture on screen and the one coming out).
  const std::size_t picture_bytes = ffmpeg::PictureBytes(par->width, par->height, par->format);
  const int references = ffmpeg::ReferencePicturesAllowed(par->codec_id, par->level, par->width, par->height);
  std::size_t slots = ring_.slots().size();
  if (picture_bytes > kLargePictureBytes) slots = std::min(slots, kLargePictureSlots);
  ring_.Limit(slots);
  picture_memory_.held = static_cast<int>(slots) + 2;
  int threads = ffmpeg::FrameThreads(picture_bytes, references, picture_memory_.held, av_cpu_count());
  if (max_threads_ > 0) threads = std::min(threads, max_threads_);
  threads = ffmpeg::FrameThreadsWithin(ffmpeg::AddressSpaceLeft(), picture_bytes, references, picture_memory_.held,
                                       threads);
  // Where the system cannot start (or house) that many threads, fewer.
  const int err = OpenDecoder(threads);
  if (err == AVERROR(ENOMEM) || err == AVERROR(EAGAIN)) {
    const int fault = err == AVERROR(ENOMEM) ? kFaultNoMemory : kFaultNoThread;
    faults_.Raise(static_cast<EngineFault>(fault));
    *why = FaultText(fault);
    return false;
  }
  if (err < 0) {
    *why = "cannot open the decoder for its pictures: " + AvErrorText(err);
    return false;
  }
  if (par->codec_id == AV_CODEC_ID_MPEG4) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
    AVBSFContext* b = nullptr;
    if (filter && av_bsf_alloc(filter, &b) >= 0) {
      unpack_.reset(b);
      b->time_base_in = st_->time_base;
      if (avcodec_parameters_copy(b->par_in, par) < 0 || av_bsf_init(b) < 0) unpack_.reset();
    }
  }
  for (unsigned k = 0; k < input_->nb_streams; ++k)
    input_->streams[k]->discard = static_cast<int>(k) == v_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  for (PictureSlot& slot : ring_.slots()) {
    slot.picture.reset(av_frame_alloc());
    if (!slot.picture) {
      *why = "not enough memory";
      faults_.Raise(kFaultNoMemory);
      return false;
    }
  }
  return true;
}

// The decoder on at most `threads` frame threads (ffmpeg/decoder.h).
int PicturePath::OpenDecoder(int threads) {
  const AVCodecParameters* par = st_->codecpar;
  auto configure = [this, par](AVCodecContext& c) {
    if (avcodec_parameters_to_context(&c, par) < 0) return false;
    c.pkt_timebase = st_->time_base;
    c.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    c.max_pixels = kMaxPicturePixels;
    c.skip_loop_filter = DeblockingToSkip(par->codec_id, par->width, par->height, options_.full_decode, -1);
    return true;
  };
  return ffmpeg::OpenPictureDecoder(decoder_, threads, picture_memory_, configure, &ctx_);
}

bool PicturePath::OutOfMemory(int err) {
  // A refusal of the ceiling is ENOMEM too; it is taken for one only while
  // the stream has been refused buffers and the system has given every
  // buffer asked of it.
  if (err == AVERROR(ENOMEM) && picture_memory_.refused.load() == 0) picture_memory_.exhausted = true;
  return picture_memory_.exhausted.load();
}

// Memory ran short with the decoder on several frame threads: it starts
// again on one (each thread gone frees its stack and its pictures), from
// the key picture at or before the picture on screen, and the pictures up
// to that one are passed over as they come out again.
bool PicturePath::RestartOnOneThread() {
  if (picture_memory_.decoder_threads <= 1 || !have_cur_) return false;
  ctx_.reset();
  picture_memory_.exhausted = false;
  if (OpenDecoder(1) < 0) return false;
  for (AVPacket* p : ahead_) GivePacket(p);
  ahead_.clear();
  ahead_bytes_ = 0;
  eof_ = false;
  again_ = 0;
  recent_count_ = 0;
  last_key_ = AV_NOPTS_VALUE;
  expected_.clear();
  decoder_error_ = false;
  if (av_seek_frame(input_.get(), v_, cur_pts_, AVSEEK_FLAG_BACKWARD) < 0) return false;
  if (unpack_) av_bsf_flush(unpack_.get());
  resuming_ = true;
  return true;
}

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
    const int err = av_read_frame(input_.get(), p);
    if (err == AVERROR(ENOMEM)) {
      GivePacket(p);
      faults_.Raise(kFaultNoMemory);
      return false;
    }
    // "Try again" a great many times in a row is a file that never ends.
    if (err == AVERROR(EAGAIN) && ++again_ < kMaxAgain) {
      GivePacket(p);
      continue;
    }
    again_ = 0;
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

// The deblocking packet p's picture goes without (convert/deblocking.h),
// from the time since the last key picture sent.
AVDiscard PicturePath::LoopFilterFor(const AVPacket& p) {
  const std::int64_t t = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
  if ((p.flags & AV_PKT_FLAG_KEY) && t != AV_NOPTS_VALUE) last_key_ = t;
  double since = -1;
  if (t != AV_NOPTS_VALUE && last_key_ != AV_NOPTS_VALUE && t >= last_key_)
    since = static_cast<double>(t - last_key_) * av_q2d(st_->time_base);
  const AVCodecParameters* par = st_->codecpar;
  return DeblockingToSkip(par->codec_id, par->width, par->height, options_.full_decode, since);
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
  return first >= frames_ || first == tl_.FirstFrameFrom(next);
}

void PicturePath::Send(AVPacket* packet) {
  int err = avcodec_send_packet(ctx_.get(), packet);
  for (int tries = 0; err == AVERROR(EAGAIN) && tries < 1000; ++tries) {
    ReceiveAll();
    if (Done() || Stopped()) return;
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
  while (!Done() && !Stopped()) {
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
  start_.sound_timeline = tl_;
  if (end_.origin != AV_NOPTS_VALUE) start_.sound_timeline.t0 = end_.origin;
  start_.frames = frames_;
  start_.fields = first_fields_;
  start_.changed.notify_all();
}

void PicturePath::OnPicture(AVFrame* f) {
  std::int64_t p = f->best_effort_timestamp;
  if (p == AV_NOPTS_VALUE) p = f->pts;
  if (p == AV_NOPTS_VALUE) p = have_cur_ ? SatAdd(cur_pts_, std::max<std::int64_t>(f->pkt_duration, 1)) : 0;
  const bool damaged = f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT);
  if (resuming_) {
    if (p <= cur_pts_) return;
    resuming_ = false;
  }
  const Interlacing fields =
      options_.deinterlace ? PictureInterlacing(*f, st_->codecpar->field_order) : Interlacing{};
  if (!started_) {
    first_fields_ = fields.interlaced;
    if (damaged) return;
    tl_.t0 = p;
    tl_.tb = st_->time_base;
    if (end_.end == AV_NOPTS_VALUE) {
      started_ = true;
      frames_ = 0;
      Publish(true, "the times of its pictures cannot be read");
      return;
    }
    Timeline count = tl_;
    if (end_.origin != AV_NOPTS_VALUE) count.t0 = end_.origin;
    frames_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(count.FirstFrameFrom(end_.end), 1, INT32_MAX));
    started_ = true;
    Publish(false, "");
  }
  if (have_cur_ && p < cur_pts_) p = cur_pts_;  // out of order: the later one replaces it
  if (damaged) {
    if (lost_.size() < kMaxLost) lost_.push_back(p);
    return;
  }
  EmitUpTo(tl_.FirstFrameFrom(p));
  av_frame_unref(cur_.get());
  const std::int64_t duration = f->pkt_duration > 0 ? f->pkt_duration : one_picture_;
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

void PicturePath::Run() {
  try {
    Decode();
  } catch (const std::bad_alloc&) {
    faults_.Raise(kFaultNoMemory);
  }
  if (!started_) {
    started_ = true;
    const int fault = faults_.Get();
    Publish(true, fault != kFaultNone ? FaultText(fault) : "none of its pictures can be decoded");
  } else if (faults_.Get() == kFaultNone) {
    // The last picture shows until the end; frames past a stop have none.
    EmitUpTo(frames_);
  }
  ring_.Finish();
  for (AVPacket* p : ahead_) av_packet_free(&p);
  for (AVPacket* p : pool_) av_packet_free(&p);
  ahead_.clear();
  pool_.clear();
}

void PicturePath::Decode() {
  for (;;) {
    DecodeUntilShort();
    if (!picture_memory_.exhausted.load()) return;
    if (Stopped() || !RestartOnOneThread()) {
      faults_.Raise(kFaultNoMemory);
      return;
    }
  }
}

// Decodes to the end, or until memory runs short.
void PicturePath::DecodeUntilShort() {
  while (!Done() && !Stopped() && !picture_memory_.exhausted.load()) {
    if (!FillLookAhead() || ahead_.empty()) break;
    AVPacket* p = ahead_.front();
    ahead_.pop_front();
    ahead_bytes_ -= static_cast<std::size_t>(p->size);
    ctx_->skip_frame = Skippable(p->pts) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    ctx_->skip_loop_filter = LoopFilterFor(*p);
    const std::int64_t pts = p->pts;
    Send(p);
    recent_[recent_count_++ % kRecentPackets] = pts;
    GivePacket(p);
  }
  if (!Done() && !Stopped() && !picture_memory_.exhausted.load()) {
    ctx_->skip_frame = AVDISCARD_DEFAULT;
    Send(nullptr);
  }
}

PicturePathPtr OpenPicturePath(FormatPtr input, int stream, const EngineOptions& options, int max_threads,
                               const PicturesEnd& end, Start& start, Ring<PictureSlot>& ring,
                               PictureMemory& memory, Faults& faults, const std::atomic<bool>& stop,
                               std::string* why) {
  PicturePathPtr path(new (std::nothrow) PicturePath(std::move(input), stream, options, max_threads, end, start,
                                                     ring, memory, faults, stop));
  if (!path) {
    *why = "not enough memory";
    faults.Raise(kFaultNoMemory);
    return nullptr;
  }
  if (!path->Open(why)) return nullptr;
  return path;
}

bool StartPicturePath(PicturePath& path, std::string* why) {
  return StartThread(path.thread, [&path] { path.Run(); }, path.faults(), why);
}

void JoinPicturePath(PicturePath& path) {
  if (path.thread.joinable()) path.thread.join();
}

void DeletePicturePath(PicturePath* path) {
  if (path) JoinPicturePath(*path);
  delete path;
}

}  // namespace convert
