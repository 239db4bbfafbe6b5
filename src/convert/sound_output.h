// SoundOutput: the last steps of a movie's sound, from 8,820 Hz float
// samples (interleaved, one or two channels) to the bytes of the tracks.
//
//  - Levelled (for 8-bit tracks by default): LevelRider brings the active
//    stretches to about -17 dBFS RMS, then FFmpeg's look-ahead limiter
//    (alimiter) holds every peak under -1 dBFS, so loud effects never reach
//    full scale. Both keep the samples in step: nothing is delayed or lost.
//  - 8-bit: rounded to 8 bits with triangular (TPDF) dither of one step each
//    way, from a fixed seed, so what rounding leaves is a steady faint hiss
//    rather than distortion that follows the sound. A sample that lies
//    exactly on an 8-bit step (digital silence, the sound of a movie whose
//    sound is 8-bit already) has nothing to round and is written exactly.
//  - 16-bit: rounded to the nearest step.
//
// Push() any number of samples; the bytes come out through the sink in
// order (unsigned bytes, or little-endian 16-bit), Flush() at the end sends
// what is held. Output depends only on the samples pushed, on every
// platform. Memory is set aside in Open(); the per-frame work allocates
// nothing of its own.
#ifndef KESTRIX_CONVERT_SOUND_OUTPUT_H_
#define KESTRIX_CONVERT_SOUND_OUTPUT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "convert/filter_graph.h"
#include "convert/level_rider.h"
#include "ffmpeg/owners.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace convert {

class SoundOutput {
 public:
  using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

  // `channels` 1 or 2; `eight_bit` for unsigned 8-bit output, else 16-bit.
  bool Open(int channels, bool eight_bit, bool level, Sink sink, std::string* why);
  void Push(const float* interleaved, int frames);
  void Flush();

 private:
  void ToLimiter(std::span<const float> samples, int frames);
  void SendToLimiter();
  void PullLimited();
  void Quantize(const float* interleaved, int frames);
  void EndBlock(int frames);

  struct PoolFree {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
  };

  int channels_ = 2;
  bool eight_bit_ = true;
  Sink sink_;
  std::unique_ptr<LevelRider> rider_;
  FilterGraph limiter_;
  std::unique_ptr<AVBufferPool, PoolFree> pool_;
  ffmpeg::FramePtr to_limiter_, from_limiter_;
  int to_limiter_fill_ = 0;
  std::int64_t to_limiter_pts_ = 0;
  // The quantizer's block and its bytes.
  std::vector<float> block_;
  int block_fill_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t written_ = 0;  // samples written, for the dither
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_SOUND_OUTPUT_H_
