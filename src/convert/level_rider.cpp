#include "convert/level_rider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace convert {
namespace {

// Blocks whose short-term level (the last 0.4 s) lies under this take no
// part in the followed level: near-silence, room tone, the tail of a fade.
constexpr double kGateDb = -50.0;
// Nor do those this far under the followed level: the pauses and quiet
// ambience between the lines of a movie whose dialog is loud.
constexpr double kRelativeGateDb = 20.0;
// The followed level rests on the power average of the first second of
// active sound, then follows the short-term level with this time constant,
// each block's pull on it held to kMaxPullDb (so it moves kMaxPullDb /
// kFollowSeconds dB a second at most, and a burst of 0.4 s moves it by
// about a dB).
constexpr int kSettleBlocks = 90;
constexpr double kFollowSeconds = 3.0;
constexpr double kMaxPullDb = 9.0;
constexpr double kBlocksPerSecond = 90.0;
// Blocks over the absolute gate but under the relative one pull the level
// down this slowly, so a loud opening (music, an explosion) cannot hold the
// gain down for good when quieter dialog follows it.
constexpr double kSlowFallDbPerSecond = 1.0;
constexpr double kTinyPower = 1e-20;

// Logarithms and powers from + - * / and the exact frexp and ldexp only:
// libm's log10 and pow may differ in the last bit from one C library to
// another, and the tracks must come out the same on every platform. Both
// are good to about 1e-12, far finer than the gain needs.
constexpr double kLn2 = 0.693147180559945309417;
constexpr double kLog10Of2 = 0.301029995663981195214;

double Log2(double x) {
  int e = 0;
  const double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  // ln m = 2 atanh(z), z = (m - 1) / (m + 1) in (-1/3, 0].
  const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
  double term = z, sum = 0;
  for (int k = 1; k < 40; k += 2) {
    sum += term / k;
    term *= z2;
  }
  return e + 2.0 * sum / kLn2;
}

double Exp2(double y) {
  const double n = std::floor(y), f = (y - n) * kLn2;  // 2^y = 2^n e^f, f in [0, ln 2)
  double term = 1, sum = 1;
  for (int k = 1; k < 24; ++k) {
    term *= f / k;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(n));
}

double PowerToDb(double power) { return 10.0 * kLog10Of2 * Log2(power); }
double DbToGain(double db) { return Exp2(db / (20.0 * kLog10Of2)); }

}  // namespace

LevelRider::LevelRider(int channels, Output out)
    : channels_(channels), out_(std::move(out)),
      block_(static_cast<std::size_t>(kBlockSamples) * channels),
      delay_(static_cast<std::size_t>(kBlockSamples) * channels * kLookAheadBlocks),
      gained_(static_cast<std::size_t>(kBlockSamples) * channels) {}

void LevelRider::Push(const float* in, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, kBlockSamples - fill_);
    std::memcpy(&block_[static_cast<std::size_t>(fill_) * channels_], in,
                sizeof(float) * static_cast<std::size_t>(n) * channels_);
    in += static_cast<std::size_t>(n) * channels_;
    frames -= n;
    fill_ += n;
    if (fill_ == kBlockSamples) {
      EndBlock();
      fill_ = 0;
    }
  }
}

void LevelRider::EndBlock() {
  const std::size_t count = static_cast<std::size_t>(kBlockSamples) * channels_;
  double power = 0;
  for (std::size_t k = 0; k < count; ++k) power += double{block_[k]} * block_[k];
  power /= static_cast<double>(count);
  power_sum_ += power - powers_[power_at_];
  powers_[power_at_] = power;
  power_at_ = (power_at_ + 1) % kShortBlocks;
  power_count_ = std::min(power_count_ + 1, kShortBlocks);
  const double short_power = std::max(power_sum_ / power_count_, kTinyPower);
  const double short_db = PowerToDb(short_power);
  const bool active = short_db > kGateDb && (active_ == 0 || short_db > level_db_ - kRelativeGateDb);
  if (active) {
    ++active_;
    if (active_ <= kSettleBlocks) {
      first_power_sum_ += short_power;
      level_db_ = PowerToDb(first_power_sum_ / static_cast<double>(active_));
    } else {
      const double pull = std::clamp(short_db - level_db_, -kMaxPullDb, kMaxPullDb);
      level_db_ += pull / (kFollowSeconds * kBlocksPerSecond);
    }
    gain_db_ = std::clamp(kTargetDb - level_db_, kMinGainDb, kMaxGainDb);
  } else if (active_ > 0 && short_db > kGateDb) {
    level_db_ -= kSlowFallDbPerSecond / kBlocksPerSecond;
    gain_db_ = std::clamp(kTargetDb - level_db_, kMinGainDb, kMaxGainDb);
  }
  // Into the look-ahead; the oldest block comes out with the gain known now.
  if (held_ == kLookAheadBlocks) {
    Emit(&delay_[static_cast<std::size_t>(head_) * count], kBlockSamples, applied_db_, gain_db_);
    head_ = (head_ + 1) % kLookAheadBlocks;
    --held_;
  }
  float* slot = &delay_[static_cast<std::size_t>((head_ + held_) % kLookAheadBlocks) * count];
  std::memcpy(slot, block_.data(), sizeof(float) * count);
  ++held_;
}

void LevelRider::Emit(const float* block, int frames, double from_db, double to_db) {
  const double from = DbToGain(from_db), to = DbToGain(to_db);
  // The gain moves in a straight line across the block.
  const double step = (to - from) / kBlockSamples;
  for (int i = 0; i < frames; ++i) {
    const double g = from + step * (i + 1);
    for (int c = 0; c < channels_; ++c) {
      const std::size_t k = static_cast<std::size_t>(i) * channels_ + c;
      gained_[k] = static_cast<float>(block[k] * g);
    }
  }
  applied_db_ = to_db;
  out_(std::span<const float>(gained_.data(), static_cast<std::size_t>(frames) * channels_), frames);
}

void LevelRider::Flush() {
  const std::size_t count = static_cast<std::size_t>(kBlockSamples) * channels_;
  while (held_ > 0) {
    Emit(&delay_[static_cast<std::size_t>(head_) * count], kBlockSamples, applied_db_, gain_db_);
    head_ = (head_ + 1) % kLookAheadBlocks;
    --held_;
  }
  if (fill_ > 0) Emit(block_.data(), fill_, applied_db_, gain_db_);
  fill_ = 0;
}

}  // namespace convert
