// The pictures of converted movies: black bars cut before the fit, end to
// end over movies the ffmpeg program makes at test time.
#include <string>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// A picture that is nowhere black and changes from picture to picture.
struct BarsCase {
  const char* name;
  const char* source;  // the lavfi picture source, 9 pictures a second
  const char* said;    // what the conversion line says was cut ("" nothing)
  int black_lines;     // of 160, at the top and bottom when the bars are kept
};

class BarsTest : public ConvertTest, public testing::WithParamInterface<BarsCase> {};

// Bars are found from pictures sampled over the movie and cut; a fade from
// black or a dark scene is not taken for one.
TEST_P(BarsTest, BlackBarsAreCutAndNothingElse) {
  const BarsCase& c = GetParam();
  ASSERT_TRUE(Make("-f lavfi -i \"" + std::string(c.source) + "\" -t 10 -c:v libx264 -g 9 -pix_fmt yuv420p " +
                   In("bars.mp4")));
  Frames out = Run("bars.mp4", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  const std::string line = errors_.substr(0, errors_.find('\n'));
  if (*c.said) {
    EXPECT_NE(line.find(std::string("(black bars cut: ") + c.said + ")"), std::string::npos) << line;
  } else {
    EXPECT_EQ(line.find("black bars"), std::string::npos) << line;
  }
  // Frame 72 (8 s): lit from edge to edge once the bars are cut.
  for (int y : {0, 1, 80, 158, 159})
    for (int j : {0, 1, 108, 214, 215}) EXPECT_GE(out.Sample(72, y, j), 3) << "line " << y << " sample " << j;
  out = Run("bars.mp4", "--silence --bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("black bars"), std::string::npos) << errors_;
  for (int y = 0; y < c.black_lines; ++y) {
    EXPECT_EQ(out.Sample(72, y, 108), 0) << "kept, line " << y;
    EXPECT_EQ(out.Sample(72, 159 - y, 108), 0) << "kept, line " << 159 - y;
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
        // A 4:3 picture in a 16:9 frame.
        BarsCase{"Pillarbox", "color=gray:s=480x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,pad=640:360:80:0",
                 "80 columns left and right", 0},
        BarsCase{"FadeInFromBlack", "color=gray:s=640x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,fade=in:0:27",
                 "", 0},
        // The top half black for two seconds.
        BarsCase{"DarkScene",
                 "color=gray:s=640x360:r=9,geq=lum='128+50*sin(X/20+T)':cb=128:cr=128,"
                 "drawbox=enable='between(t,4,6)':x=0:y=0:w=640:h=180:c=black:t=fill",
                 "", 0}),
    [](const testing::TestParamInfo<BarsCase>& info) { return std::string(info.param.name); });

}  // namespace
