// The picture path's decoder and thread (see picture_path.h).
#include "convert/picture_path.h"

#include <algorithm>
#include <new>

#include "convert/deblocking.h"
#include "ffmpeg/address_space.h"
#include "ffmpeg/decoder.h"
#include "ffmpeg/picture_memory.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace convert {

// The decoder is closed before the pictures are let go: closing it joins
// its frame threads, so every picture one of them wrote is released after
// that thread has ended, not while it may still be running.
PicturePath::~PicturePath() { ctx_.reset(); }

bool PicturePath::Open(std::string* why) {
  const AVCodecParameters* par = st_->codecpar;
  if (!PictureSizeConverted(par->width, par->height)) {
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
  threads = ffmpeg::FrameThreadsWithin(ffmpeg::AddressSpaceLeft(), ffmpeg::ThreadStackBytes(), picture_bytes,
                                       references, picture_memory_.held,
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
  if (par->codec_id == AV_CODEC_ID_MPEG4) unpack_ = ffmpeg::OpenMpeg4Unpacker(*ctx_, st_->time_base);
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
    // MPEG-1 and MPEG-2 pictures decode on slice threads only, and there
    // this FFmpeg's decoding thread and its slice threads clear the same
    // memory unordered (ThreadSanitizer reports it on an interlaced MPEG-2
    // movie); such pictures are cheap enough to decode on one thread.
    const bool mpeg12 = par->codec_id == AV_CODEC_ID_MPEG1VIDEO || par->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    c.thread_type = mpeg12 ? FF_THREAD_FRAME : FF_THREAD_FRAME | FF_THREAD_SLICE;
    c.max_pixels = kMaxPicturePixels;
    c.skip_loop_filter = DeblockingToSkip(par->width, par->height, options_.full_decode);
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
  // The file's own time of the picture on screen; the jumps met so far
  // stay taken out.
  const bool sought =
      av_seek_frame(input_.get(), v_, SatAdd(cur_pts_, -packet_clock_.offset()), AVSEEK_FLAG_BACKWARD) >= 0;
  ForgetReadAhead();
  if (!sought) return false;
  resuming_ = true;
  return true;
}

// After a seek: the packets read ahead go back to the pool, and what the
// path knew of the packets sent is forgotten; reading starts afresh.
void PicturePath::ForgetReadAhead() {
  for (AVPacket* p : ahead_) GivePacket(p);
  ahead_.clear();
  ahead_bytes_ = 0;
  eof_ = false;
  recent_count_ = 0;
  expected_.clear();
  decoder_error_ = false;
  packet_clock_.Resume();
  if (unpack_) av_bsf_flush(unpack_.get());
}

bool PicturePath::SeekTo(std::int64_t target) {
  if (av_seek_frame(input_.get(), v_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // A new decoder rather than a flushed one: closing the old joins its
  // frame threads, where a flush leaves them racing with what it frees.
  if (OpenDecoder(picture_memory_.decoder_threads) < 0) faults_.Raise(kFaultNoMemory);
  ForgetReadAhead();
  landing_ = true;
  return true;
}

// To the key picture before the stretch's start; where the file cannot go
// there (or the first picture after the seek came after the start), back
// to its beginning, and where it cannot do that either, decoding goes on
// from where it is.
void PicturePath::SeekToStretch() {
  seek_pending_ = false;
  if (from_start_) {
    SeekTo(SatAdd(clock_.start, -packet_clock_.offset()));
    landing_ = false;
    return;
  }
  const std::int64_t margin =
      av_rescale_q(std::int64_t{kSeekMarginSeconds} * AV_TIME_BASE, AV_TIME_BASE_Q, st_->time_base);
  if (!SeekTo(SatAdd(SatAdd(tl_.t0, -margin), -packet_clock_.offset()))) {
    from_start_ = true;
    SeekTo(SatAdd(clock_.start, -packet_clock_.offset()));
    landing_ = false;
  }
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
  // A stretch that ends before the file does leaves pictures in the
  // decoder's frame threads: they are drained, so that the decoder is
  // closed idle, as at the end of a file.
  if (clock_.stretch() && ctx_ && avcodec_is_open(ctx_.get()) && !Stopped() &&
      avcodec_send_packet(ctx_.get(), nullptr) >= 0) {
    while (!Stopped() && avcodec_receive_frame(ctx_.get(), incoming_.get()) >= 0) av_frame_unref(incoming_.get());
  }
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
    if (seek_pending_) SeekToStretch();
    if (!FillLookAhead() || ahead_.empty()) break;
    AVPacket* p = ahead_.front();
    ahead_.pop_front();
    ahead_bytes_ -= static_cast<std::size_t>(p->size);
    // Past the first picture, pictures without a time of their own follow
    // the one before them: the DTS the clock made up for a packet without
    // a PTS (where packets carry both or neither) is dropped again.
    if (started_ && made_up_dts_ && p->pts == AV_NOPTS_VALUE) p->dts = AV_NOPTS_VALUE;
    ctx_->skip_frame = Skippable(p->pts) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const std::int64_t pts = p->pts;
    Send(p);
    recent_[recent_count_++ % kRecentPackets] = pts;
    GivePacket(p);
  }
  if (!Done() && !Stopped() && !picture_memory_.exhausted.load()) {
    // The last pictures are drained where they are.
    seek_pending_ = false;
    ctx_->skip_frame = AVDISCARD_DEFAULT;
    Send(nullptr);
  }
}

PicturePathPtr OpenPicturePath(FormatPtr input, int stream, const EngineOptions& options, int max_threads,
                               const MovieClock& clock, Start& start, Ring<PictureSlot>& ring,
                               PictureMemory& memory, Faults& faults, const std::atomic<bool>& stop,
                               std::string* why) {
  PicturePathPtr path(new (std::nothrow) PicturePath(std::move(input), stream, options, max_threads, clock, start,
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
