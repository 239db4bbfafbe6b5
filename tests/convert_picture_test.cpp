// The pictures of converted movies: black bars cut before the fit,
// interlaced movies a field at a time, pictures that state no colour matrix
// read as players read them, HDR movies in SDR colours, end to end over
// movies the ffmpeg program makes at test time.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// A picture that is nowhere black and changes from picture to picture.
struct BarsCase {
  const char* name;
  const char* source;  // the lavfi picture source, 9 pictures a second
  const char* said;    // what the conversion line says was cut ("" nothing)
  int black_lines;     // of 160, at the top and bottom when the bars are kept
  int gop = 9;         // pictures from one keyframe to the next
  // The movie's file: MP4, or an MPEG transport or program stream, which
  // state neither their span nor (a program stream) their streams before
  // they are read.
  const char* file = "bars.mp4";
  // Frame 72 is lit to its edges (not so where they are dark).
  bool lit_edges = true;
  // Two such recordings joined end to end, the second's times 40 s on
  // (where seeking to a time finds nothing).
  bool joined = false;
};

class BarsTest : public ConvertTest, public testing::WithParamInterface<BarsCase> {};

// Bars are found from pictures sampled over the movie and cut; a fade from
// black or a dark scene is not taken for one, nor is one keyframe that every
// sample lands on.
TEST_P(BarsTest, BlackBarsAreCutAndNothingElse) {
  const BarsCase& c = GetParam();
  const std::string file = c.file;
  const std::string codec = file.ends_with(".vob") ? "mpeg2video -q:v 3" : "libx264";
  const std::string make = "-f lavfi -i \"" + std::string(c.source) + "\" -t 10 -c:v " + codec + " -g " +
                           std::to_string(c.gop) + " -pix_fmt yuv420p ";
  if (c.joined) {
    ASSERT_TRUE(Make(make + In("part1.ts")));
    ASSERT_TRUE(Make(make + "-output_ts_offset 40 " + In("part2.ts")));
    ASSERT_EQ(Shell("cat " + In("part1.ts") + " " + In("part2.ts") + " > " + In(file)), 0);
  } else {
    ASSERT_TRUE(Make(make + In(file)));
  }
  // Frame 72 (8 s): lit from edge to edge, or, with bars left in it, black
  // for `black` lines at the top and bottom.
  auto expect_lit = [](const Frames& out) {
    for (int y : {0, 1, 80, 158, 159})
      for (int j : {0, 1, 108, 214, 215}) EXPECT_GE(out.Sample(72, y, j), 3) << "line " << y << " sample " << j;
  };
  auto expect_bars = [](const Frames& out, int black, const char* run) {
    for (int y = 0; y < black; ++y) {
      EXPECT_EQ(out.Sample(72, y, 108), 0) << run << ", line " << y;
      EXPECT_EQ(out.Sample(72, 159 - y, 108), 0) << run << ", line " << 159 - y;
    }
  };
  Frames out = Run(file, "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  const std::string line = errors_.substr(0, errors_.find('\n'));
  if (*c.said) {
    EXPECT_NE(line.find(std::string("(black bars cut: ") + c.said + ")"), std::string::npos) << line;
  } else {
    EXPECT_EQ(line.find("black bars"), std::string::npos) << line;
  }
  if (c.lit_edges && (*c.said || c.black_lines == 0)) {
    expect_lit(out);
  } else if (c.lit_edges) {
    expect_bars(out, c.black_lines, "found none");
  }
  const Frames found = out;
  out = Run(file, "--silence --bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("black bars"), std::string::npos) << errors_;
  expect_bars(out, c.black_lines, "kept");
  // Nothing cut: the same pictures as with the bars kept.
  if (!*c.said) {
    EXPECT_TRUE(found.track == out.track) << "the pictures differ from those with the bars kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Movies, BarsTest,
    testing::Values(
        // A 2.42:1 picture in 640 x 360, with a stretch black all over.
        BarsCase{"Letterbox",
                 "color=gray:s=640x264:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:0:48:black,"
                 "drawbox=enable='between(t,4,6)':c=black:t=fill",
                 "48 lines top and bottom", 20},
        // The same in an MPEG transport stream and an MPEG program stream.
        BarsCase{"LetterboxInTransportStream",
                 "color=gray:s=640x264:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:0:48:black",
                 "48 lines top and bottom", 20, 9, "bars.ts"},
        BarsCase{"LetterboxInProgramStream",
                 "color=gray:s=640x264:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:0:48:black",
                 "48 lines top and bottom", 20, 9, "bars.vob"},
        BarsCase{"LetterboxInJoinedTransportStream",
                 "color=gray:s=640x264:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:0:48:black",
                 "48 lines top and bottom", 20, 9, "bars.ts", true, true},
        // The same in one stretch from a single keyframe: one picture,
        // however many samples land on it, is too few to tell bars by.
        BarsCase{"OneKeyframe", "color=gray:s=640x264:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:0:48:black",
                 "", 20, 1000},
        // A 4:3 picture in a 16:9 frame.
        BarsCase{"Pillarbox", "color=gray:s=480x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:80:0",
                 "80 columns left and right", 0},
        BarsCase{"FadeInFromBlack", "color=gray:s=640x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,fade=in:0:27",
                 "", 0},
        // The top half black for two seconds.
        BarsCase{"DarkScene",
                 "color=gray:s=640x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,"
                 "drawbox=enable='between(t,4,6)':x=0:y=0:w=640:h=180:c=black:t=fill",
                 "", 0},
        // A night scene's vignette: 48 lines at the top and bottom dark but
        // not black in every picture, luma 30 to 60 of 255 (black is 16).
        BarsCase{"DarkEdges",
                 "color=gray:s=640x360:r=9,geq=lum='if(between(Y\\,48\\,311)\\,128+50*sin(X/20+T)\\,"
                 "45+15*sin(X/9+Y/5+T))':cb=128:cr=128",
                 "", 0, 20, "bars.mp4", false}),
    [](const testing::TestParamInfo<BarsCase>& info) { return std::string(info.param.name); });

// --- Interlaced movies --------------------------------------------------------

// An interlaced MPEG-2 movie (720 x 576, 25 pictures a second) made from a
// 50 pictures a second one: a white bar 32 pixels wide, 64 pixels further
// right in each (x = 64 n mod 640), so each field holds its own moment.
// Frame i shows the field on screen at i/9 s, that is source picture n =
// floor(50 i / 9): its bar, and nothing of the other field's.
class FieldsTest : public ConvertTest, public testing::WithParamInterface<bool> {
 protected:
  // The samples of line 80 of frame f from the bar of source picture n, the
  // pixels [x, x + 32) of 720 placed on 432.
  static std::vector<int> BarSamples(int n) {
    const double from = (64 * n % 640) * 432.0 / 720, to = (64 * n % 640 + 32) * 432.0 / 720;
    std::vector<int> j;
    for (int k = 0; k < 216; ++k)
      if (2 * k >= from + 1 && 2 * k + 1 <= to - 1) j.push_back(k);
    return j;
  }
};

TEST_P(FieldsTest, EachFrameShowsOneField) {
  const bool top_first = GetParam();
  const std::string order = top_first ? "top" : "bottom";
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=720x576:r=50,geq=lum='if(between(X-mod(64*N\\,640)\\,0\\,31)"
                   "\\,235\\,16)':cb=128:cr=128\" -vf tinterlace=interleave_" + order +
                   ",setfield=" + (top_first ? "tff" : "bff") +
                   " -t 4 -c:v mpeg2video -flags +ilme+ildct -q:v 2 -g 12 " + In("fields.mpg")));
  ASSERT_NE(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 " +
                    In("fields.mpg")).find(top_first ? "tt" : "bb"),
            std::string::npos);
  // Black but for the bar, which the sampled pictures show only in part of
  // the width: the edges they leave black are no bars here.
  Frames out = Run("fields.mpg", "--silence --bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("(interlaced, a field at a time)"), std::string::npos) << errors_;
  ASSERT_EQ(out.count(), 36u);
  for (int i = 0; i < 36; ++i) {
    const int n = 50 * i / 9;
    for (int j : BarSamples(n)) EXPECT_GE(out.Sample(i, 80, j), 13) << "frame " << i << " sample " << j;
    // The other field of the same picture: black.
    const std::vector<int> own = BarSamples(n);
    for (int j : BarSamples(n ^ 1)) {
      if (j + 2 < own.front() || j > own.back() + 2) {
        EXPECT_LE(out.Sample(i, 80, j), 1) << "frame " << i << " sample " << j;
      }
    }
  }
  // Off, both fields blend: the other field's bar shows at half brightness.
  out = Run("fields.mpg", "--silence --bars keep --deinterlace off");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("interlaced"), std::string::npos) << errors_;
  int ghosts = 0;
  for (int i = 0; i < 36; ++i) {
    const int j = BarSamples((50 * i / 9) ^ 1)[2];
    ghosts += out.Sample(i, 80, j) >= 4 && out.Sample(i, 80, j) <= 11;
  }
  EXPECT_GT(ghosts, 30);
}

INSTANTIATE_TEST_SUITE_P(FieldOrders, FieldsTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TopFirst" : "BottomFirst");
                         });

// --- Pictures that state no colour matrix -------------------------------------

// The share of picture samples two runs' tracks have alike.
double SameSamples(const Frames& a, const Frames& b) {
  std::size_t same = 0, n = 0;
  for (std::size_t f = 0; f < std::min(a.count(), b.count()); ++f)
    for (int y = 0; y < 160; ++y)
      for (int j = 0; j < 216; ++j, ++n) same += a.Sample(f, y, j) == b.Sample(f, y, j);
  return n ? static_cast<double>(same) / static_cast<double>(n) : 0;
}

struct MatrixCase {
  const char* name;
  const char* size;
  const char* alike;   // the matrix an untagged picture of this size is read with
  const char* unlike;  // another, which gives other samples
};

class UntaggedMatrixTest : public ConvertTest, public testing::WithParamInterface<MatrixCase> {};

// Colour bars, losslessly coded, without a stated matrix and with either
// one stated: the untagged movie's tracks are those of the movie tagged
// as players read it, BT.709 for HD and BT.601 for smaller pictures.
TEST_P(UntaggedMatrixTest, IsReadAsPlayersReadIt) {
  const MatrixCase& c = GetParam();
  // The same samples each time, only the stated matrix differs. FFmpeg 7's
  // sources state one of their own, so the frames are given theirs (or
  // none) before the encoder, which FFmpeg 5 takes from -colorspace.
  const auto bars = [&](const std::string& matrix) {
    return std::string("-f lavfi -i smptehdbars=s=") + c.size + ":r=9 -t 1 -vf setparams=colorspace=" + matrix +
           " -c:v libx264 -qp 0 -pix_fmt yuv420p " + (matrix == "unknown" ? "" : "-colorspace " + matrix + " ");
  };
  ASSERT_TRUE(Make(bars("unknown") + In("untagged.mkv")));
  ASSERT_TRUE(Make(bars(c.alike) + In("alike.mkv")));
  ASSERT_TRUE(Make(bars(c.unlike) + In("unlike.mkv")));
  ASSERT_EQ(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=color_space -of csv=p=0 " +
                    In("untagged.mkv")),
            "unknown\n");
  const Frames untagged = Run("untagged.mkv", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  const Frames alike = Run("alike.mkv", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  const Frames unlike = Run("unlike.mkv", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(untagged.count(), 9u);
  ASSERT_EQ(alike.count(), 9u);
  EXPECT_EQ(SameSamples(untagged, alike), 1.0);
  EXPECT_LT(SameSamples(untagged, unlike), 0.97);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UntaggedMatrixTest,
    testing::Values(MatrixCase{"FullHd", "1920x1080", "bt709", "smpte170m"},
                    MatrixCase{"Small", "640x360", "smpte170m", "bt709"}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

// --- HDR movies -----------------------------------------------------------------

// The mean difference, in steps of 15, of the picture samples of two runs'
// tracks.
double MeanStepError(const Frames& a, const Frames& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t f = 0; f < std::min(a.count(), b.count()); ++f)
    for (int y = 0; y < 160; ++y)
      for (int j = 0; j < 216; ++j, ++n) sum += std::abs(a.Sample(f, y, j) - b.Sample(f, y, j));
  return n ? sum / static_cast<double>(n) : 99;
}

struct HdrCase {
  const char* name;
  const char* zscale;  // how zscale makes the movie from the SDR one
  const char* tags;    // the colour fields the movie states
  const char* said;
  const char* matrix = "-colorspace bt2020nc";  // the matrix it states ("unknown": none)
};

class HdrTest : public ConvertTest, public testing::WithParamInterface<HdrCase> {};

// An HLG or PQ movie made from an SDR one (10-bit, BT.2020 primaries)
// converts to within a step of 15, on average, of the SDR movie's tracks.
TEST_P(HdrTest, ComesOutInTheSdrMoviesColours) {
  const HdrCase& c = GetParam();
  ASSERT_TRUE(Make("-f lavfi -i smptehdbars=s=1920x1080:r=9 -t 2 -c:v libx264 -qp 0 -pix_fmt yuv420p " + In("sdr.mkv")));
  // A movie that states no matrix: its frames state none either (FFmpeg 7's
  // encoders take the frames' own over an unset -colorspace).
  const bool no_matrix = std::string(c.matrix).ends_with("unknown");
  ASSERT_TRUE(Make("-i " + In("sdr.mkv") + " -vf zscale=tin=bt709:pin=bt709:min=bt709:" + c.zscale +
                   ":p=bt2020:m=bt2020nc,format=yuv420p10le" + (no_matrix ? ",setparams=colorspace=unknown" : "") +
                   " -c:v libx264 -qp 0 " + c.tags + " -color_primaries bt2020 " + c.matrix + " " + In("hdr.mkv")));
  const Frames sdr = Run("sdr.mkv", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("HDR"), std::string::npos) << errors_;
  const Frames hdr = Run("hdr.mkv", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find(std::string("(HDR (") + c.said + ") -> SDR)"), std::string::npos) << errors_;
  ASSERT_EQ(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=color_space -of csv=p=0 " +
                    In("hdr.mkv")),
            no_matrix ? "unknown\n" : "bt2020nc\n");
  ASSERT_EQ(hdr.count(), sdr.count());
  EXPECT_LT(MeanStepError(hdr, sdr), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, HdrTest,
    testing::Values(HdrCase{"Hlg", "t=arib-std-b67", "-color_trc arib-std-b67", "HLG"},
                    HdrCase{"Pq", "t=smpte2084:npl=100", "-color_trc smpte2084", "PQ"},
                    // No matrix stated: BT.2020's is taken, as players take it.
                    HdrCase{"HlgWithoutMatrix", "t=arib-std-b67", "-color_trc arib-std-b67", "HLG",
                            "-colorspace unknown"}),
    [](const testing::TestParamInfo<HdrCase>& info) { return std::string(info.param.name); });

}  // namespace
