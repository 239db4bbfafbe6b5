// The decoding shortcuts of the converting path against a full decode
// (--full-decode): at the player's size and depth the tracks stay as good,
// and what differs does not grow over a long stretch between key pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// The share of frame f's 4-bit picture samples (160 lines of 216) that are
// the same in a and b.
double SameShare(const Frames& a, const Frames& b, std::size_t f) {
  int same = 0;
  for (int line = 0; line < 160; ++line)
    for (int j = 0; j < 216; ++j) same += a.Sample(f, line, j) == b.Sample(f, line, j);
  return same / (160.0 * 216.0);
}

struct Shares {
  double all = 0, worst = 1;
  std::vector<double> frames;
};

Shares Compare(const Frames& a, const Frames& b) {
  Shares s;
  for (std::size_t f = 0; f < a.count(); ++f) {
    s.frames.push_back(SameShare(a, b, f));
    s.all += s.frames.back();
    s.worst = std::min(s.worst, s.frames.back());
  }
  if (!s.frames.empty()) s.all /= static_cast<double>(s.frames.size());
  return s;
}

// 30 seconds of H.264 at 960 x 540 (over twice the player's size each way)
// in one stretch between key pictures, as screen recordings and some
// cameras have them: 98 % of the samples as a full decode's, 90 % in the
// worst frame, and the last ten seconds no worse than the first.
TEST_F(ConvertTest, DecodingShortcutsKeepThePicturesAndDoNotDrift) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=960x540:rate=24 -f lavfi -i sine=sample_rate=48000 -t 30 "
                   "-c:v libx264 -preset veryfast -bf 3 -crf 26 -g 1000 -keyint_min 1000 -sc_threshold 0 "
                   "-c:a aac " + In("long.mp4")));
  ASSERT_EQ(Capture("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " + In("long.mp4") +
                    " | grep -c K"),
            "1\n")
      << "one key picture";
  const Frames full = Run("long.mp4", "--full-decode");
  ASSERT_EQ(status_, 0) << errors_;
  const Frames fast = Run("long.mp4");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(full.count(), 270u);
  ASSERT_EQ(fast.count(), full.count());
  EXPECT_FALSE(fast.track == full.track) << "the shortcuts were not taken";
  const Shares s = Compare(full, fast);
  EXPECT_GE(s.all, 0.98);
  EXPECT_GE(s.worst, 0.90);
  const auto first = std::min_element(s.frames.begin(), s.frames.begin() + 90);
  const auto last = std::min_element(s.frames.end() - 90, s.frames.end());
  EXPECT_GE(*last, *first - 0.02) << "worst of the first ten seconds " << *first << ", of the last " << *last;
}

// Pictures near the player's size are decoded in full: the tracks are a
// full decode's, byte for byte.
TEST_F(ConvertTest, PicturesNearThePlayersSizeAreDecodedInFull) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=640x360:rate=24 -f lavfi -i sine=sample_rate=48000 -t 5 "
                   "-c:v libx264 -preset veryfast -bf 3 -crf 30 -c:a aac " + In("small.mp4")));
  const Frames full = Run("small.mp4", "--full-decode");
  ASSERT_EQ(status_, 0) << errors_;
  const Frames fast = Run("small.mp4");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(fast.count(), 45u);
  EXPECT_TRUE(fast.track == full.track);
}

}  // namespace
