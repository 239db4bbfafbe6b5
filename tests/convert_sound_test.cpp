// The sound of converted movies levelled for 8-bit tracks, and the dither
// of 8-bit sound, end to end. Levels are RMS in dBFS, a full-scale square
// wave being 0 dBFS (8-bit: 128 steps from the middle).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

constexpr int kRate = 8820;

// Speech-like stereo sentences (the same on both sides) (a buzz of 140 Hz pulses under a syllable envelope,
// with a plosive click, so peaks stand about 19 dB over the RMS) from 0 s to
// 20 s, 2.5 s on and 1.5 s off; a loud burst of noise (peaks at -3 dBFS)
// from 10.8 s to 11.2 s, between two sentences; near-silence (noise at
// -70 dBFS) from 20 s to 28 s. `scale` sets the dialog's level.
std::string DialogSource(double scale) {
  const std::string channel =
      std::to_string(scale) +
      "*lt(t\\,20)*lt(mod(t\\,4)\\,2.5)*(pow(sin(PI*4*t)\\,2)*(pow(sin(PI*140*t)\\,60)-0.1026)"
      "+between(mod(t\\,4)\\,0.3\\,0.312)*(2*random(2)-1))"
      "+between(t\\,10.8\\,11.2)*0.7*(2*random(0)-1)"
      "+gte(t\\,20)*0.000548*(2*random(1)-1)";
  return "aevalsrc='" + channel + "|" + channel + "':s=44100:d=28";
}

double Db(double rms) { return 20.0 * std::log10(std::max(rms, 1e-9)); }

// RMS of 8-bit stereo bytes from `from` to `to` seconds.
double TrackRms(const Bytes& sound, double from, double to) {
  double sum = 0;
  const auto a = static_cast<std::size_t>(from * kRate) * 2, b = static_cast<std::size_t>(to * kRate) * 2;
  for (std::size_t k = a; k < b && k < sound.size(); ++k) sum += (sound[k] - 128.0) * (sound[k] - 128.0);
  return std::sqrt(sum / static_cast<double>(b - a)) / 128.0;
}

// RMS of float samples (one channel) from `from` to `to` seconds.
double Rms(const std::vector<float>& s, double from, double to) {
  double sum = 0;
  const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
  for (std::size_t k = a; k < b && k < s.size(); ++k) sum += double{s[k]} * s[k];
  return std::sqrt(sum / static_cast<double>(b - a));
}

class LevelTest : public ConvertTest, public testing::WithParamInterface<double> {
 protected:
  // The left channel of the movie's sound at 8,820 Hz as ffmpeg decodes it.
  std::vector<float> Decoded(const std::string& movie) {
    if (Shell("ffmpeg -v error -y -i " + In(movie) + " -map 0:a -af 'pan=mono|c0=c0' -ar 8820 -f f32le " + In("in.f32")) != 0)
      return {};
    const Bytes raw = ReadFile(dir_ / "in.f32");
    std::vector<float> s(raw.size() / 4);
    std::memcpy(s.data(), raw.data(), s.size() * 4);
    return s;
  }
};

// Dialog from -40 to -12 dBFS lies between -20 and -14 dBFS in every
// sentence of the tracks (the first and those around the burst included);
// the burst is held below full scale (fewer than 1 in 10,000 bytes at 0 or
// 255); the near-silence after the dialog stays under -42 dBFS. Off, the
// sound keeps the movie's level (the dither aside).
TEST_P(LevelTest, DialogComesOutNearMinus17) {
  const double wanted = GetParam();
  // The dialog expression's own RMS over a sentence is 0.1585.
  const double scale = std::pow(10.0, wanted / 20.0) / 0.1585;
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=64x64:r=9 -f lavfi -i \"" + DialogSource(scale) +
                   "\" -t 28 -c:v libx264 -c:a pcm_f32le " + In("dialog.mkv")));
  const std::vector<float> in = Decoded("dialog.mkv");
  ASSERT_GT(in.size(), 27u * kRate);
  const double sentences[] = {0, 4, 8, 12, 16};
  for (double t : sentences) ASSERT_NEAR(Db(Rms(in, t, t + 2.5)), wanted, 1.0) << "the movie, at " << t << " s";

  Frames out = Run("dialog.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("-> 8,820 Hz 8-bit stereo, levelled\n"), std::string::npos) << errors_;
  Bytes sound = out.Sound();
  ASSERT_EQ(sound.size(), 252u * 1960);
  for (double t : sentences) {
    const double db = Db(TrackRms(sound, t, t + 2.5));
    EXPECT_GE(db, -20.0) << "sentence at " << t << " s";
    EXPECT_LE(db, -14.0) << "sentence at " << t << " s";
  }
  std::size_t extreme = 0;
  for (std::uint8_t b : sound) extreme += b == 0 || b == 255;
  EXPECT_LT(extreme, sound.size() / 10000) << "bytes at full scale";
  EXPECT_LT(Db(TrackRms(sound, 21, 28)), -42.0) << "near-silence";

  out = Run("dialog.mkv", "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("levelled"), std::string::npos) << errors_;
  sound = out.Sound();
  // (At -12 dBFS the movie's peaks pass full scale, and 8 bits clip them.)
  if (wanted <= -20.0) {
    for (double t : sentences) EXPECT_NEAR(Db(TrackRms(sound, t, t + 2.5)), wanted, 1.0) << "off, at " << t << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelTest, testing::Values(-40.0, -30.0, -20.0, -12.0));

// Loud dialog, then a long quiet passage of room noise at -60 dBFS: the
// gain holds at the dialog's instead of climbing to its ceiling, so the
// passage is not raised into hiss; digital silence after it stays exactly
// silent.
TEST_F(ConvertTest, QuietPassagesAreNotRaised) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=64x64:r=9 -f lavfi -i \"aevalsrc='lt(t\\,10)*0.3*sin(2*PI*300*t)*"
                   "pow(sin(PI*3*t)\\,2)+between(t\\,10\\,30)*0.00173*(2*random(0)-1)':s=44100:d=34\" -t 34 "
                   "-c:v libx264 -c:a pcm_f32le " + In("quiet.mkv")));
  const Frames out = Run("quiet.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  const Bytes sound = out.Sound();
  ASSERT_EQ(sound.size(), 306u * 1960);
  EXPECT_LT(Db(TrackRms(sound, 11, 30)), -45.0);
  for (std::size_t k = static_cast<std::size_t>(30.1 * kRate) * 2; k < sound.size(); ++k)
    ASSERT_EQ(sound[k], 0x80) << "byte " << k;
}

// 16-bit mono is not levelled unless asked.
TEST_F(ConvertTest, SixteenBitSoundIsLevelledOnlyWhenAsked) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=64x64:r=9 -f lavfi -i \"aevalsrc='0.01*sin(2*PI*300*t)':s=44100:d=6\""
                   " -t 6 -c:v libx264 -c:a pcm_s16le " + In("quiet16.mkv")));
  auto level = [](const Bytes& sound) {
    double sum = 0;
    for (std::size_t k = 2 * kRate; k + 1 < sound.size(); k += 2) {
      const double v = static_cast<std::int16_t>(sound[k] | sound[k + 1] << 8) / 32768.0;
      sum += v * v;
    }
    return Db(std::sqrt(sum / static_cast<double>(sound.size() / 2 - kRate)));
  };
  Frames out = Run("quiet16.mkv", "--sound s16-mono");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("levelled"), std::string::npos) << errors_;
  EXPECT_NEAR(level(out.Sound()), Db(0.01 / std::sqrt(2.0)), 0.2);
  out = Run("quiet16.mkv", "--sound s16-mono --level on");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("-> 8,820 Hz 16-bit mono, levelled\n"), std::string::npos) << errors_;
  EXPECT_NEAR(level(out.Sound()), -17.0, 3.0);
}

// 5.1 sound at the movie's own level is FFmpeg's standard downmix, as
// `ffmpeg -ac 2` (or `-ac 1`) mixes it: the same level on each side, and
// nothing clipped. Every channel carries a tone at half of full scale, so
// the mix, not normalised, would pass full scale on each side.
struct DownmixCase {
  const char* name;
  const char* options;
  int channels;  // of the track's sound
};

class DownmixTest : public ConvertTest, public testing::WithParamInterface<DownmixCase> {};

TEST_P(DownmixTest, FiveOneKeepsFfmpegsLevelUnclipped) {
  const DownmixCase& c = GetParam();
  if (!Have("ac3")) GTEST_SKIP() << "no AC-3 encoder";
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=64x64:r=9 -f lavfi -i \"aevalsrc='0.5*sin(2*PI*300*t)|"
                   "0.5*sin(2*PI*350*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*60*t)|0.5*sin(2*PI*520*t)|"
                   "0.5*sin(2*PI*610*t)':c=5.1(side):s=48000:d=4\" -t 4 -c:v libx264 -c:a ac3 -b:a 448k " +
                   In("five-one.mkv")));
  // FFmpeg's own mix, at the track's rate, from 16-bit samples.
  ASSERT_EQ(Shell("ffmpeg -v error -y -i " + In("five-one.mkv") + " -map 0:a -ac " + std::to_string(c.channels) +
                  " -ar 8820 -f s16le " + In("mix.s16")),
            0);
  const Bytes mix = ReadFile(dir_ / "mix.s16");
  auto ffmpeg_rms = [&](int channel) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t k = (static_cast<std::size_t>(kRate) * c.channels + channel) * 2; k + 1 < mix.size() &&
                                                                                       n < 2u * kRate;
         k += 2u * c.channels, ++n) {
      const double v = static_cast<std::int16_t>(mix[k] | mix[k + 1] << 8) / 32768.0;
      sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
  };
  const Frames out = Run("five-one.mkv", c.options);
  ASSERT_EQ(status_, 0) << errors_;
  const Bytes sound = out.Sound();
  ASSERT_EQ(sound.size(), 36u * 1960);
  // Seconds 1 to 3 of the track, each side.
  for (int channel = 0; channel < c.channels; ++channel) {
    double sum = 0;
    std::size_t n = 0, clipped = 0;
    if (c.channels == 2) {
      for (std::size_t k = kRate * 2 + channel; k < 3u * kRate * 2; k += 2, ++n) {
        sum += (sound[k] - 128.0) * (sound[k] - 128.0) / (128.0 * 128.0);
        clipped += sound[k] == 0 || sound[k] == 255;
      }
    } else {
      for (std::size_t k = kRate * 2; k + 1 < 3u * kRate * 2; k += 2, ++n) {
        const int v = static_cast<std::int16_t>(sound[k] | sound[k + 1] << 8);
        sum += v / 32768.0 * (v / 32768.0);
        clipped += v == -32768 || v == 32767;
      }
    }
    EXPECT_EQ(clipped, 0u) << "channel " << channel;
    EXPECT_NEAR(Db(std::sqrt(sum / static_cast<double>(n))), Db(ffmpeg_rms(channel)), 0.5) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DownmixTest,
                         testing::Values(DownmixCase{"EightBitStereo", "--level off", 2},
                                         DownmixCase{"SixteenBitMono", "--sound s16-mono", 1}),
                         [](const testing::TestParamInfo<DownmixCase>& info) { return std::string(info.param.name); });

// A tone of 0.4 of an 8-bit step: rounded plainly it would vanish (every
// sample 0x80); dithered, the bytes carry it on average (their regression
// on the tone is 0.4 steps) under a steady hiss of about half a step RMS.
TEST_F(ConvertTest, EightBitSoundIsDithered) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=64x64:r=9 -f lavfi -i \"aevalsrc='0.003125*sin(2*PI*441*t)|0.003125*sin(2*PI*441*t)'"
                   ":s=44100:d=4\" -t 4 -c:v libx264 -c:a pcm_f32le " + In("faint.mkv")));
  const Frames out = Run("faint.mkv", "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  const Bytes sound = out.Sound();
  double along = 0, norm = 0, error = 0;
  std::size_t n = 0;
  for (std::size_t k = 2 * kRate; k + 1 < 3 * 2 * kRate; k += 2) {
    const double tone = std::sin(2 * M_PI * 441 * static_cast<double>(k / 2) / kRate);
    for (int c = 0; c < 2; ++c) {
      const double v = sound[k + c] - 128.0;
      along += v * tone;
      norm += tone * tone;
      error += (v - 0.4 * tone) * (v - 0.4 * tone);
      ++n;
    }
  }
  EXPECT_NEAR(along / norm, 0.4, 0.05);
  EXPECT_NEAR(std::sqrt(error / static_cast<double>(n)), 0.5, 0.1);
}

}  // namespace
