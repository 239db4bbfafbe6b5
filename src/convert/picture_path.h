// Inside the converter module, the picture path (engine_internal.h says how
// it meets the engine): the chosen picture stream, decoded in presentation order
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
// A stretch of the movie (MovieClock::skip): the path decodes the first
// picture (the whole movie's frame 0 sets t0), then goes to the key
// picture a little before the start and decodes on from there, so that the
// movie is not read from its beginning; pictures before the start are only
// the one on screen when it comes. A seek that lands past the start goes
// back to the beginning, and formats whose timestamps may jump are read
// from the beginning: their times mean something only when read in order.
//
// An interlaced picture (deinterlace on) is shown a field at a time: frames
// before half its duration has passed show its first field, later ones its
// second, each slot saying which.
//
// A packet the decoder refuses, a picture it marks as damaged, or a picture
// that does not come out at all while the decoder reports errors, costs the
// frames that picture would have shown: they have no picture.
//
// The work is in three files: picture_path.cpp (the decoder, its thread,
// and starting again when memory runs short), picture_packets.cpp (the
// packets sent to the decoder: the look-ahead and the pictures left out)
// and picture_frames.cpp (the pictures that come out, and the frames that
// show them). The decoder goes without the deblocking of the pictures that
// nothing refers to where convert/deblocking.h allows it.
#ifndef KESTRIX_CONVERT_PICTURE_PATH_H_
#define KESTRIX_CONVERT_PICTURE_PATH_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "convert/engine_internal.h"
#include "convert/fields.h"
#include "ffmpeg/owners.h"

extern "C" {
#include <libavcodec/bsf.h>
}

namespace convert {

inline constexpr std::size_t kLookAheadPackets = 48;
inline constexpr std::size_t kLookAheadBytes = 32u << 20;
inline constexpr std::size_t kRecentPackets = 64;
inline constexpr std::size_t kMaxLost = 256;
inline constexpr std::size_t kMaxExpected = 128;
// Pictures larger than this (past 1080p in 8 bits) are kept in two of the
// ring's slots rather than all: the decoder stays as far ahead, and each
// picture held costs tens of megabytes.
inline constexpr std::size_t kLargePictureBytes = std::size_t{8} << 20;
inline constexpr std::size_t kLargePictureSlots = 2;
// A stretch's seek aims this long before its start: a key picture stored
// just before the start may be shown just after it.
inline constexpr int kSeekMarginSeconds = 1;

class PicturePath {
 public:
  PicturePath(FormatPtr input, int stream, const EngineOptions& options, int max_threads, const MovieClock& clock,
              Start& start, Ring<PictureSlot>& ring, PictureMemory& memory, Faults& faults,
              const std::atomic<bool>& stop)
      : input_(std::move(input)), v_(stream), st_(input_->streams[stream]), options_(options),
        max_threads_(max_threads), clock_(clock), start_(start), ring_(ring), picture_memory_(memory),
        faults_(faults), stop_(stop), one_picture_(OnePicture(st_)), packet_clock_(*input_, *st_, one_picture_) {}
  ~PicturePath();

  bool Open(std::string* why);
  void Run();

  Faults& faults() { return faults_; }
  std::thread thread;

 private:
  AVPacket* TakePacket();
  void GivePacket(AVPacket* p);
  bool FillLookAhead();
  bool Unpack(AVPacket* p);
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
  void ForgetReadAhead();
  // Goes to the key picture at or before `target` (the file's own time)
  // and starts decoding again from there; false when the file cannot.
  bool SeekTo(std::int64_t target);
  void SeekToStretch();

  FormatPtr input_;
  const int v_;
  AVStream* st_;
  const EngineOptions options_;
  const int max_threads_;
  const MovieClock clock_;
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
  std::int64_t recent_[kRecentPackets];
  std::size_t recent_count_ = 0;

  bool started_ = false;
  std::int64_t first_picture_ = 0;  // the whole movie's first picture, as decoded
  Timeline tl_;
  std::int32_t frames_ = 0;
  std::int32_t next_frame_ = 0;
  const std::int64_t one_picture_;  // a picture's duration from the stream's rate
  PacketClock packet_clock_;  // the packets' times mended (convert/movie_clock.h) before decoding
  bool made_up_dts_ = false;  // the clock has made up a packet's DTS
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
  // A stretch: a seek to be made once the decoder's output is taken, the
  // first picture after one still to come, and a seek back to the start
  // made already.
  bool seek_pending_ = false;
  bool landing_ = false;
  bool from_start_ = false;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_PICTURE_PATH_H_
