// LevelRider: the slow part of levelling a movie's sound for 8-bit tracks.
// It follows the level of the sound's active stretches (dialog, mostly) and
// rides a gain that brings them to about kTargetDb, the way an engineer rides
// a fader: slowly (a few dB a second at most, so a sentence keeps its shape),
// deaf to short loud bursts (a door slam moves it by a dB or two; the peak
// limiter after it catches the burst itself), never above kMaxGainDb, and
// holding its gain through pauses and quiet passages (stretches under an
// absolute gate do not move it, nor, but for a slow fall of a dB a second,
// those far under the level it follows), so near-silence is not raised into
// hiss.
//
// The sound passes through a look-ahead of kLookAheadBlocks blocks: the gain
// applied to a block is the one known half a second later, so the gain is
// already right when a stretch begins. Plain arithmetic on doubles, no
// FFmpeg, no allocation after construction; the same samples give the same
// output on every platform.
//
// Use: Push() interleaved float samples (any count); every whole block of
// kBlockSamples comes out, gained, through the `out` callback (interleaved,
// kBlockSamples frames, except the last one of Flush()). Flush() at the end
// sends out what the look-ahead still holds.
#ifndef KESTRIX_CONVERT_LEVEL_RIDER_H_
#define KESTRIX_CONVERT_LEVEL_RIDER_H_

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace convert {

class LevelRider {
 public:
  // The level the active stretches are brought to, in dBFS RMS (a full-scale
  // square wave is 0 dBFS).
  static constexpr double kTargetDb = -17.0;
  // The gain's bounds.
  static constexpr double kMaxGainDb = 24.0;
  static constexpr double kMinGainDb = -24.0;
  // 8,820 Hz: a block is a ninetieth of a second.
  static constexpr int kBlockSamples = 98;
  static constexpr int kLookAheadBlocks = 45;

  using Output = std::function<void(std::span<const float> interleaved, int frames)>;

  // `channels`: 1 or 2.
  LevelRider(int channels, Output out);

  void Push(const float* interleaved, int frames);
  void Flush();

 private:
  void EndBlock();
  void Emit(const float* block, int frames, double from_db, double to_db);

  const int channels_;
  Output out_;
  // The block being filled.
  std::vector<float> block_;
  int fill_ = 0;
  // The look-ahead: kLookAheadBlocks whole blocks, oldest at head_, and the
  // gain each is to get.
  std::vector<float> delay_;
  int head_ = 0, held_ = 0;
  // The short-term level: the powers of the last kShortBlocks blocks.
  static constexpr int kShortBlocks = 36;
  double powers_[kShortBlocks] = {};
  double power_sum_ = 0;
  int power_at_ = 0, power_count_ = 0;
  // The followed level (dB) and how many active blocks it rests on.
  double level_db_ = 0;
  double first_power_sum_ = 0;
  long active_ = 0;
  double gain_db_ = 0;     // the gain the followed level asks for
  double applied_db_ = 0;  // the gain at the end of the last block sent out
  std::vector<float> gained_;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_LEVEL_RIDER_H_
