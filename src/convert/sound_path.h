// Inside the converter module, the sound path (engine_internal.h says how
// it meets the engine): the chosen sound stream decoded (the decoder trims
// encoder delay and padding as the stream says), placed on the pictures'
// timeline, mixed and resampled to 8,820 Hz in the target format by
// libswresample, and cut into one block of 980 samples per frame.
//
// Placement works in the input's own samples: sample j of the input belongs
// at time t0 + j / rate. The first decoded sound lands exactly where its
// time says (earlier samples dropped, a late start filled with silence);
// later, a jump in the times of more than kGapTolerance is a gap (filled
// with silence) or an overlap (the repeated samples dropped), and smaller
// jitter (times rounded to the millisecond, as Matroska stores them) is
// left alone. After the sound ends, the blocks hold silence.
//
// A packet the decoder refuses leaves a gap, silence like any other; the
// frames its time span covers are counted once each in `damaged`.
//
// For a stretch of the movie, t0 is the stretch's start, and the reading
// begins a little before it (SeekNearStart) rather than at the beginning.
//
// 16-bit sound that is not levelled comes out of libswresample in its final
// format; otherwise libswresample gives floats and SoundOutput levels them
// and rounds them to the target format (8-bit with dither). More channels
// than the track's are mixed down by libswresample's own matrix; not
// levelled, the sound keeps the movie's own level, which is FFmpeg's
// standard downmix (the matrix normalised, as `ffmpeg -ac 2` mixes).
//
// The work is in two files: sound_path.cpp (reading and decoding, damage,
// the thread) and sound_placement.cpp (placing the decoded sound on the
// pictures' timeline, resampling it and filling the blocks).
#ifndef KESTRIX_CONVERT_SOUND_PATH_H_
#define KESTRIX_CONVERT_SOUND_PATH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/engine_internal.h"
#include "convert/sound_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace convert {

inline constexpr int kChunkSamples = 4096;
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 768000;
inline constexpr int kMaxChannels = 64;
// Jumps in the sound's times up to this are jitter, not gaps.
inline constexpr int kGapToleranceMs = 15;
// A stretch's sound is read from this long before its start.
inline constexpr int kSeekBackSeconds = 2;

struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

class SoundPath {
 public:
  SoundPath(int stream, const EngineOptions& options, const Timeline& pictures, std::int32_t frames,
            Ring<SoundSlot>& ring, std::atomic<std::int32_t>& damaged, Faults& faults,
            const std::atomic<bool>& stop)
      : a_(stream), options_(options), pictures_(pictures), frames_(frames), ring_(ring), damaged_(damaged),
        faults_(faults), stop_(stop) {}
  ~SoundPath() {
    if (silence_) av_freep(&silence_);
  }

  bool Open(const std::string& name, const AVCodecParameters& par, std::string* why);
  void Run();

  Faults& faults() { return faults_; }
  std::thread thread;

 private:
  void SeekNearStart();
  bool ReceiveAll();
  void NoteDamage(const AVPacket& p);
  void OnSound(AVFrame* f);
  bool Configure(const AVFrame& f);
  // Sets how `s` mixes the movie's channels to the track's (sound_path.cpp).
  int SetMix(SwrContext* s) const;
  void Feed(const std::uint8_t* const* planes, int samples);
  void FeedSilence(std::int64_t samples);
  void Drain();
  std::size_t OutBytesPerSample() const;
  void Out(int samples);
  void Put(const std::uint8_t* bytes, std::size_t size);
  void PadToEnd();
  bool Done() const { return block_ >= frames_; }
  // Stopped from outside, or a fault here or in the picture path.
  bool Stopped() const { return stop_.load(std::memory_order_relaxed) || faults_.Get() != kFaultNone; }
  // Raises the fault when `err` says memory ran out; whether it did.
  bool OutOfMemory(int err) {
    if (err != AVERROR(ENOMEM)) return false;
    faults_.Raise(kFaultNoMemory);
    return true;
  }
  void Decode();

  FormatPtr input_;
  const int a_;
  AVStream* st_ = nullptr;
  const EngineOptions options_;
  const Timeline pictures_;
  const std::int32_t frames_;
  Ring<SoundSlot>& ring_;
  std::atomic<std::int32_t>& damaged_;
  Faults& faults_;
  const std::atomic<bool>& stop_;
  std::int32_t damaged_to_ = 0;  // frames before this are counted

  PacketClock packet_clock_;  // the packets' times mended (convert/movie_clock.h) before decoding
  CodecPtr ctx_;
  PacketPtr packet_;
  FramePtr frame_;
  std::unique_ptr<SwrContext, SwrFree> swr_;
  AVChannelLayout out_layout_{};
  AVSampleFormat out_format_ = AV_SAMPLE_FMT_U8;
  std::uint8_t silence_byte_ = 0x80;
  bool finishing_ = false;  // swr gives floats, and output_ finishes them
  SoundOutput output_;

  // The input as swr takes it now.
  int in_rate_ = 0;
  int in_format_ = -1;
  AVChannelLayout in_layout_{};
  bool configured_ = false;
  bool placed_ = false;           // the first sound has been placed
  // Before that, where the sound dropped before t0 ended (AV_NOPTS_VALUE
  // while none has been).
  std::int64_t dropped_to_ = AV_NOPTS_VALUE;
  std::int64_t next_j_ = 0;       // input samples since t0 accounted for
  std::int64_t out_samples_ = 0;  // output samples produced
  std::int64_t decoded_samples_ = 0;  // input samples decoded
  std::uint8_t* silence_ = nullptr;
  int silence_format_ = -1, silence_channels_ = 0;
  std::vector<std::uint8_t> out_;

  // The block being filled.
  SoundSlot* slot_ = nullptr;
  std::size_t fill_ = 0;
  std::int32_t block_ = 0;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_SOUND_PATH_H_
