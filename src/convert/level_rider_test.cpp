// LevelRider over synthetic sound: speech-like sentences (a buzz of 140 Hz
// pulses under a syllable envelope, 2.5 s on, 1.5 s off) at a chosen level,
// measured as RMS over the sentences (0 dBFS: a full-scale square wave).
#include "convert/level_rider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace convert {
namespace {

constexpr int kRate = 8820;

double Db(double rms) { return 20.0 * std::log10(rms); }

double Rms(const std::vector<float>& s, double from, double to) {
  double sum = 0;
  const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
  for (std::size_t k = a; k < b; ++k) sum += double{s[k]} * s[k];
  return std::sqrt(sum / static_cast<double>(b - a));
}

// Sentences from 0 to `until` s every 4 s; `quiet`: the RMS of a steady
// noise from `until` on.
std::vector<float> Dialog(double rms_db, double seconds, double until, double quiet_db) {
  std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
  std::uint32_t noise = 12345;
  auto random = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return (noise >> 8) / double(1 << 24) * 2.0 - 1.0;
  };
  for (std::size_t k = 0; k < s.size(); ++k) {
    const double t = double(k) / kRate;
    double v = 0;
    if (t < until && std::fmod(t, 4.0) < 2.5) {
      const double envelope = std::pow(std::sin(std::numbers::pi * 4 * t), 2);
      v = envelope * (std::pow(std::sin(std::numbers::pi * 140 * t), 60) - 0.1026);
    }
    s[k] = static_cast<float>(v);
  }
  // To the level asked for, over the sentences.
  const double scale = std::pow(10.0, rms_db / 20.0) / Rms(s, 0, 2.5);
  for (std::size_t k = 0; k < s.size(); ++k) {
    s[k] = static_cast<float>(s[k] * scale);
    if (double(k) / kRate >= until) s[k] = static_cast<float>(std::pow(10.0, quiet_db / 20.0) * std::sqrt(3.0) * random());
  }
  return s;
}

std::vector<float> Ride(const std::vector<float>& in) {
  std::vector<float> out;
  LevelRider rider(1, [&out](std::span<const float> s, int) { out.insert(out.end(), s.begin(), s.end()); });
  for (std::size_t k = 0; k < in.size(); k += 1000)
    rider.Push(&in[k], static_cast<int>(std::min<std::size_t>(1000, in.size() - k)));
  rider.Flush();
  return out;
}

class LevelRiderTest : public testing::TestWithParam<double> {};

// Dialog anywhere from -40 to -12 dBFS comes out within 3 dB of -17 in
// every sentence, the first one included; its gain moves by less than a dB
// within a sentence.
TEST_P(LevelRiderTest, BringsDialogNearTheTarget) {
  const std::vector<float> in = Dialog(GetParam(), 24, 24, -90);
  const std::vector<float> out = Ride(in);
  ASSERT_EQ(out.size(), in.size());
  for (double start = 0; start < 24; start += 4) {
    EXPECT_NEAR(Db(Rms(out, start, start + 2.5)), -17.0, 3.0) << "sentence at " << start << " s";
    // The gain over each tenth of a second of the sentence.
    double low = 1e9, high = -1e9;
    for (double t = start + 0.1; t + 0.1 < start + 2.4; t += 0.1) {
      const double g = Db(Rms(out, t, t + 0.1)) - Db(Rms(in, t, t + 0.1));
      low = std::min(low, g);
      high = std::max(high, g);
    }
    EXPECT_LT(high - low, 1.0) << "sentence at " << start << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRiderTest, testing::Values(-40.0, -30.0, -20.0, -12.0));

// After loud dialog, a long quiet passage keeps the dialog's gain instead of
// being raised to the ceiling; after quiet dialog, the gain stops at the
// ceiling.
TEST(LevelRiderHoldTest, QuietPassagesHoldTheGain) {
  std::vector<float> out = Ride(Dialog(-14, 60, 12, -60));
  EXPECT_LT(Db(Rms(out, 20, 60)), -55.0);
  out = Ride(Dialog(-45, 60, 12, -80));
  EXPECT_NEAR(Db(Rms(out, 20, 60)), -80.0 + LevelRider::kMaxGainDb, 0.5);
  EXPECT_GT(Db(Rms(out, 20, 60)), -80.0 + 23.5);
}

// A loud opening (three seconds at -8 dBFS) does not hold the gain down for
// good: quieter dialog after it is brought near the target within half a
// minute.
TEST(LevelRiderHoldTest, ALoudOpeningDoesNotHoldTheGainDown) {
  std::vector<float> in = Dialog(-40, 60, 60, -90);
  for (std::size_t k = 0; k < 3 * kRate; ++k)
    in[k] = static_cast<float>(0.56 * std::sin(2 * std::numbers::pi * 200 * double(k) / kRate));
  const std::vector<float> out = Ride(in);
  EXPECT_NEAR(Db(Rms(out, 48, 50.5)), -17.0, 3.0);
}

// Digital silence stays exactly silent.
TEST(LevelRiderHoldTest, SilenceStaysSilent) {
  const std::vector<float> out = Ride(std::vector<float>(kRate * 5, 0.0f));
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace convert
