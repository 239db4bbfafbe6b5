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

#include "convert/engine_internal.h"
#include "convert/picture_fit.h"

extern "C" {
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
// The decoder's picture buffers alive at once are held to this many bytes,
// so that a stream asking for many large reference pictures (16 of 4096 x
// 2160 in 10-bit 4:4:4 come to some 900 MB, more with frame threads) costs
// frames rather than memory: a buffer past the bound is refused, and the
// picture that needed it is lost. Real streams stay well below it (a 1080p
// H.264 stream on frame threads keeps some 60 MB).
constexpr std::size_t kMaxDecoderPictureBytes = 128u << 20;
// FFmpeg's own ceiling on the threads it picks by itself.
constexpr int kMaxFrameThreads = 16;

struct CountedBuffer {
  PictureMemory* memory;
  AVBufferRef* inner;  // the buffer FFmpeg's own allocator handed out
};

void ReleaseCounted(void* opaque, std::uint8_t*) {
  auto* counted = static_cast<CountedBuffer*>(opaque);
  counted->memory->live -= counted->inner->size;
  av_buffer_unref(&counted->inner);
  delete counted;
}

// Replaces *ref by a buffer over the same bytes whose release is counted.
bool Count(PictureMemory* memory, AVBufferRef** ref) {
  auto* counted = new (std::nothrow) CountedBuffer{memory, *ref};
  if (!counted) return false;
  AVBufferRef* outer = av_buffer_create((*ref)->data, (*ref)->size, ReleaseCounted, counted, 0);
  if (!outer) {
    delete counted;
    return false;
  }
  memory->live += (*ref)->size;
  *ref = outer;
  return true;
}

// The decoder's buffer allocator: FFmpeg's own, within kMaxDecoderPictureBytes.
int GetCountedBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* memory = static_cast<PictureMemory*>(ctx->opaque);
  const int err = avcodec_default_get_buffer2(ctx, frame, flags);
  if (err < 0) return err;
  std::size_t bytes = 0;
  for (AVBufferRef* b : frame->buf) bytes += b ? b->size : 0;
  for (int k = 0; k < frame->nb_extended_buf; ++k) bytes += frame->extended_buf[k]->size;
  bool ok = memory->live.load() + bytes <= kMaxDecoderPictureBytes;
  for (AVBufferRef*& b : frame->buf) ok = ok && (!b || Count(memory, &b));
  for (int k = 0; ok && k < frame->nb_extended_buf; ++k) ok = Count(memory, &frame->extended_buf[k]);
  if (!ok) {
    av_frame_unref(frame);
    return AVERROR(ENOMEM);
  }
  return 0;
}

}  // namespace

class PicturePath {
 public:
  PicturePath(FormatPtr input, int stream, const EngineOptions& options, const PicturesEnd& end,
              Start& start, Ring<PictureSlot>& ring, PictureMemory& memory, const std::atomic<bool>& stop)
      : input_(std::move(input)), v_(stream), st_(input_->streams[stream]), options_(options),
        end_(end), start_(start), ring_(ring), picture_memory_(memory), stop_(stop) {
    const AVRational rate = st_->avg_frame_rate.num > 0 ? st_->avg_frame_rate : st_->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) one_picture_ = av_rescale_q(1, av_inv_q(rate), st_->time_base);
  }

  bool Open(std::string* why);
  void Run();

  std::thread thread;

 private:
  AVPacket* TakePacket();
  void GivePacket(AVPacket* p);
  bool FillLookAhead();
  bool Skippable(std::int64_t pts) const;
  void Send(AVPacket* packet);
  void ReceiveAll();
  void OnPicture(AVFrame* f);
  void NoteArrival(std::int64_t pts);
  void Publish(bool failed, const std::string& why);
  void EmitUpTo(std::int64_t limit);
  void EmitFrame(std::int32_t i);
  bool Done() const { return started_ && next_frame_ >= frames_; }

  FormatPtr input_;
  const int v_;
  AVStream* st_;
  const EngineOptions options_;
  const PicturesEnd end_;
  Start& start_;
  Ring<PictureSlot>& ring_;
  PictureMemory& picture_memory_;
  const std::atomic<bool>& stop_;

  CodecPtr ctx_;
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
};

bool PicturePath::Open(std::string* why) {
  const AVCodecParameters* par = st_->codecpar;
  if (par->width <= 0 || par->height <= 0 || par->width > kMaxPictureSide || par->height > kMaxPictureSide ||
      std::int64_t{par->width} * par->height > kMaxPicturePixels) {
    *why = "its picture size " + std::to_string(par->width) + " x " + std::to_string(par->height) +
           " cannot be converted";
    return false;
  }
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
    *why = std::string("no decoder for its ") + (d ? d->name : "unknown") + " pictures";
    return false;
  }
  ctx_.reset(avcodec_alloc_context3(decoder));
  incoming_.reset(av_frame_alloc());
  cur_.reset(av_frame_alloc());
  if (!ctx_ || !incoming_ || !cur_ || avcodec_parameters_to_context(ctx_.get(), par) < 0) {
    *why = "out of memory setting up the decoder";
    return false;
  }
  ctx_->pkt_timebase = st_->time_base;
  // Frame threads each hold a picture of their own. Pictures up to 1080p get
  // three threads a core: with the pictures nothing shows left out, those
  // that remain depend on each other more closely, and FFmpeg's own count
  // (one more than the cores) leaves the cores idle part of the time (a
  // 1080p H.264 movie converts about a tenth faster on two cores with six
  // threads than with three, for some 30 MB more). Larger pictures get
  // FFmpeg's own count, and those too large for the bound to hold that
  // many, one thread.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format));
  const std::int64_t picture_bytes =
      std::int64_t{par->width} * par->height * (desc ? std::max(av_get_padded_bits_per_pixel(desc), 8) : 48) / 8;
  if (picture_bytes > std::int64_t{kMaxDecoderPictureBytes / 16}) {
    ctx_->thread_count = 1;
  } else if (picture_bytes > std::int64_t{kMaxDecoderPictureBytes / 32}) {
    ctx_->thread_count = 0;
  } else {
    ctx_->thread_count = std::min(3 * std::max(av_cpu_count(), 1), kMaxFrameThreads);
  }
  ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  ctx_->max_pixels = kMaxPicturePixels;
  // Pictures at least twice the player's size each way shrink every block
  // edge to less than a pixel, so the deblocking of pictures nothing refers
  // to is work without a visible result (and, nothing referring to them,
  // it cannot drift into other pictures).
  if (par->width >= 2 * kPlayerWidth && par->height >= 2 * kPlayerHeight)
    ctx_->skip_loop_filter = AVDISCARD_NONREF;
  ctx_->opaque = &picture_memory_;
  ctx_->get_buffer2 = GetCountedBuffer;
  const int err = avcodec_open2(ctx_.get(), decoder, nullptr);
  if (err < 0) {
    *why = "cannot open the decoder for its pictures: " + AvErrorText(err);
    return false;
  }
  for (unsigned k = 0; k < input_->nb_streams; ++k)
    input_->streams[k]->discard = static_cast<int>(k) == v_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  for (PictureSlot& slot : ring_.slots()) {
    slot.picture.reset(av_frame_alloc());
    if (!slot.picture) {
      *why = "out of memory";
      return false;
    }
  }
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
         !stop_.load(std::memory_order_relaxed)) {
    AVPacket* p = TakePacket();
    if (!p) return false;
    const int err = av_read_frame(input_.get(), p);
    // "Try again" a great many times in a row is a file that never ends.
    if (err == AVERROR(EAGAIN) && ++again_ < kMaxAgain) {
      GivePacket(p);
      continue;
    }
    again_ = 0;
    if (err < 0) {
      GivePacket(p);
      eof_ = true;
      break;
    }
    if (p->stream_index != v_) {
      GivePacket(p);
      continue;
    }
    ahead_bytes_ += static_cast<std::size_t>(p->size);
    ahead_.push_back(p);
  }
  return true;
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
    if (Done() || stop_.load(std::memory_order_relaxed)) return;
    err = avcodec_send_packet(ctx_.get(), packet);
  }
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
  while (!Done() && !stop_.load(std::memory_order_relaxed)) {
    const int err = avcodec_receive_frame(ctx_.get(), incoming_.get());
    if (err < 0) {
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
  while (next_frame_ < limit && !stop_.load(std::memory_order_relaxed)) EmitFrame(next_frame_);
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
  if (have_cur_ && !lost && av_frame_ref(slot->picture.get(), cur_.get()) >= 0) {
    const bool second = cur_fields_.interlaced && i >= second_field_frame_;
    slot->picture_id = 2 * cur_id_ + (second ? 1 : 0);
    if (cur_fields_.interlaced) slot->field = second == cur_fields_.top_first ? Field::kBottom : Field::kTop;
  }
  ring_.EndPut();
  ++next_frame_;
}

void PicturePath::Run() {
  while (!Done() && !stop_.load(std::memory_order_relaxed)) {
    if (!FillLookAhead() || ahead_.empty()) break;
    AVPacket* p = ahead_.front();
    ahead_.pop_front();
    ahead_bytes_ -= static_cast<std::size_t>(p->size);
    ctx_->skip_frame = Skippable(p->pts) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const std::int64_t pts = p->pts;
    Send(p);
    recent_[recent_count_++ % kRecentPackets] = pts;
    GivePacket(p);
  }
  if (!Done() && !stop_.load(std::memory_order_relaxed)) {
    ctx_->skip_frame = AVDISCARD_DEFAULT;
    Send(nullptr);
  }
  if (!started_) {
    started_ = true;
    Publish(true, "none of its pictures can be decoded");
  } else {
    // The last picture shows until the end; frames past a stop have none.
    EmitUpTo(frames_);
  }
  ring_.Finish();
  for (AVPacket* p : ahead_) av_packet_free(&p);
  for (AVPacket* p : pool_) av_packet_free(&p);
  ahead_.clear();
  pool_.clear();
}

PicturePathPtr OpenPicturePath(FormatPtr input, int stream, const EngineOptions& options,
                               const PicturesEnd& end, Start& start, Ring<PictureSlot>& ring,
                               PictureMemory& memory, const std::atomic<bool>& stop, std::string* why) {
  PicturePathPtr path(
      new (std::nothrow) PicturePath(std::move(input), stream, options, end, start, ring, memory, stop));
  if (!path) {
    *why = "out of memory";
    return nullptr;
  }
  if (!path->Open(why)) return nullptr;
  return path;
}

void StartPicturePath(PicturePath& path) {
  path.thread = std::thread([&path] { path.Run(); });
}

void JoinPicturePath(PicturePath& path) {
  if (path.thread.joinable()) path.thread.join();
}

void DeletePicturePath(PicturePath* path) {
  if (path) JoinPicturePath(*path);
  delete path;
}

}  // namespace convert
