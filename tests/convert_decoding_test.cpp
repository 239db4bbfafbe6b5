// The decoding shortcuts of the converting path against a full decode
// (--full-decode): at the player's size and depth the tracks stay as good,
// over fades, dissolves, flashes, grain and pans as over still pictures, and
// what differs does not grow over a long stretch between key pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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

// A movie of the content set: ffmpeg's inputs for it ("SIZE" standing for
// its size) and its filters.
struct Content {
  const char* name;
  const char* size;
  const char* inputs;
  const char* filters;  // with "[1]", a filter graph of two inputs
};

void PrintTo(const Content& c, std::ostream* out) { *out << c.name; }

class ShortcutOverContent : public ConvertTest, public testing::WithParamInterface<Content> {};

std::string WithSize(std::string text, const std::string& size) {
  for (std::size_t at; (at = text.find("SIZE")) != std::string::npos;) text.replace(at, 4, size);
  return text;
}

// Stands for the input of a still to pan over, with fine detail everywhere
// as a photograph has it.
const char kStill[] = "a still";

// Scenes where every block of a picture is coded anew, so that whatever a
// reference picture lacks spreads to the pictures after it: fades in and
// out, a cross-dissolve, flashes, a dark scene of gradients, film grain and
// pans over a still. Four seconds of each, made by x264 at its defaults
// (preset medium, CRF 23, weighted prediction on): 98 % of the 4-bit picture
// samples as a full decode's, 90 % in the worst frame.
TEST_P(ShortcutOverContent, KeepsThePicturesOfAFullDecode) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  const Content& c = GetParam();
  std::string inputs = c.inputs;
  if (inputs == kStill) {
    ASSERT_TRUE(Make("-f lavfi -i mandelbrot=size=1920x1080 -frames:v 1 " + In("still.bmp")));
    inputs = "-loop 1 -framerate 24 -i " + In("still.bmp");
  }
  const std::string filters = WithSize(c.filters, c.size);
  const bool two = filters.find("[1]") != std::string::npos;
  ASSERT_TRUE(Make(WithSize(inputs, c.size) + (two ? " -filter_complex \"" : " -vf \"") + filters +
                   "\" -t 4 -c:v libx264 -pix_fmt yuv420p -an " + In("movie.mp4")));
  const Frames full = Run("movie.mp4", "--silence --full-decode");
  ASSERT_EQ(status_, 0) << errors_;
  const Frames fast = Run("movie.mp4", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(full.count(), 36u);
  ASSERT_EQ(fast.count(), full.count());
  const Shares s = Compare(full, fast);
  const auto worst = std::min_element(s.frames.begin(), s.frames.end()) - s.frames.begin();
  EXPECT_GE(s.all, 0.98);
  EXPECT_GE(s.worst, 0.90) << "in frame " << worst;
}

INSTANTIATE_TEST_SUITE_P(
    ContentSet, ShortcutOverContent,
    testing::Values(
        Content{"FadeInFromBlack", "1280x720", "-f lavfi -i testsrc2=size=SIZE:rate=24", "fade=in:st=0:d=2.5"},
        Content{"BarsFadingIn", "1280x720", "-f lavfi -i smptehdbars=size=SIZE:rate=24", "fade=in:st=0:d=3"},
        Content{"FadeOutToBlack", "1280x720", "-f lavfi -i testsrc2=size=SIZE:rate=24", "fade=out:st=0:d=4"},
        Content{"CrossDissolve", "1280x720",
                "-f lavfi -i testsrc2=size=SIZE:rate=24 -f lavfi -i smptehdbars=size=SIZE:rate=24",
                "[0][1]xfade=transition=fade:duration=2.5:offset=1"},
        Content{"Flashes", "1280x720", "-f lavfi -i testsrc2=size=SIZE:rate=24",
                "eq=brightness='if(lt(mod(t,1.5),0.15),0.4,0)':eval=frame"},
        Content{"DarkGradients", "1280x720",
                "-f lavfi -i gradients=size=SIZE:rate=24:speed=0.01:c0=0x101828:c1=0x302010:c2=0x081018:nb_colors=3",
                "fade=in:st=0:d=2"},
        Content{"FilmGrain", "960x540", "-f lavfi -i gradients=size=SIZE:rate=24:speed=0.02",
                "noise=alls=8:allf=t,fade=in:st=0:d=1.5,fade=out:st=2.5:d=1.5"},
        Content{"PanOverAStill", "1280x720", kStill,
                "crop=1280:720:x='t*96':y='t*36',fade=in:st=0:d=1.5,fade=out:st=2.5:d=1.5"},
        Content{"SlowZoom", "1280x720", kStill,
                "zoompan=z='1+0.002*on':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=SIZE:fps=24,fade=in:st=0:d=2"}),
    [](const testing::TestParamInfo<Content>& info) { return std::string(info.param.name); });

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
