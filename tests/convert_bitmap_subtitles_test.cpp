// DVD bitmap subtitles burnt into the pictures (--subtitles), end to end:
// shown during their time, where the movie places them, mapped through the
// fit and the bars cut, enlarged to a line of text's height and kept
// inside the picture. The ffmpeg program cannot make DVD subtitles from
// text, so the test writes them (vobsub_writer.h) and ffmpeg muxes them
// into a movie it makes, a dark grey picture (samples near 4 of 15) with
// the white letters and their black edge standing out from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_subtitles.h"
#include "vobsub_writer.h"

namespace {

using namespace convert_e2e;
using namespace subtitle_ink;

// Four letters of 24 x 30 pixels of white ink, 8 apart, edged in black
// 3 pixels wide: ink 120 x 30 of a 720 x 480 picture, which the 432 x 160
// shows 72 x 10, so 7.2 times as wide as tall however much it is enlarged.
constexpr double kDvdInkShape = (120 * 432.0 / 720) / (30 * 160.0 / 480);

class DvdTest : public SubtitlesTest {
 protected:
  // The movie `picture` (720 x 480, 5 s) with the subpictures muxed in.
  bool MakeDvdMovie(const std::string& picture, const std::vector<vobsub::Subpicture>& subpictures) {
    if (!vobsub::Write(dir_ / "dvd", 720, 480, "en", subpictures)) return false;
    if (!Make("-f lavfi -i \"" + picture + "\" -t 5 -g 25 -c:v libx264 -pix_fmt yuv420p " + In("picture.mkv")))
      return false;
    if (!Make("-i " + In("picture.mkv") + " -i " + In("dvd.idx") + " -map 0 -map 1 -c copy " + In("dvd.mkv")))
      return false;
    return Capture("ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 " +
                   In("dvd.mkv")) == "dvd_subtitle\n";
  }
  static vobsub::Subpicture At(vobsub::Subpicture s, int x, int y, double start, double end) {
    s.x = x;
    s.y = y;
    s.start = start;
    s.end = end;
    return s;
  }
};

// Three subpictures: at the bottom centre (1 s to 2.05 s: frames 9 to 18),
// at the top left (2.5 s to 3.05 s: frames 23 to 27), in the bottom right
// corner (3.5 s to 4.05 s: frames 32 to 36). Each shows where the movie
// places it, enlarged to a line of text's height in proportion, and whole.
TEST_F(DvdTest, BitmapsShowWhereTheMoviePlacesThemEnlargedAndWhole) {
  const vobsub::Subpicture four = vobsub::Letters(4, 24, 30, 8, 3);  // 126 x 36
  const vobsub::Subpicture two = vobsub::Letters(2, 24, 30, 8, 3);   // 62 x 36
  ASSERT_TRUE(MakeDvdMovie("color=c=0x404040:s=720x480:r=25",
                           {At(four, 297, 400, 1.0, 2.05), At(two, 100, 40, 2.5, 3.05),
                            At(four, 720 - 126, 480 - 36, 3.5, 4.05)}));
  const Frames out = Run("dvd.mkv", "--silence --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 45u);
  EXPECT_EQ(InkedFrames(out, 45), Span(9, 18) + Span(23, 27) + Span(32, 36));
  // A line of the bitmap (36 pixels, 30 of ink) about 19 lines tall.
  const Ink bottom = Measure(out, 13, kInk);
  EXPECT_GE(bottom.height(), 14);
  EXPECT_LE(bottom.height(), 40);
  EXPECT_NEAR(bottom.width() / static_cast<double>(bottom.height()), kDvdInkShape, kDvdInkShape * 0.2);
  EXPECT_NEAR(bottom.middle_x(), 216, 12);
  EXPECT_GT(bottom.middle_y(), 110);
  EXPECT_GT(bottom.of_colour[kBlue] * 2, bottom.of_colour[kRed]);
  const Ink top = Measure(out, 25, kInk);
  EXPECT_NEAR(top.height(), bottom.height(), 2);
  EXPECT_LT(top.middle_y(), 50);
  EXPECT_LT(top.middle_x(), 180);
  // In the corner, enlarged as much and kept whole inside the picture.
  const Ink corner = Measure(out, 34, kInk);
  EXPECT_NEAR(corner.height(), bottom.height(), 2);
  EXPECT_NEAR(corner.width(), bottom.width(), 4);
  EXPECT_GT(corner.left, 216);
  EXPECT_GT(corner.top, 100);
}

// A letterboxed DVD (a 720 x 360 picture, bars of 60 lines) with its
// subtitle in the bottom bar: once the bars are cut, the subtitle is
// still shown whole, on the picture's lower part.
TEST_F(DvdTest, ABitmapInACutBarIsKeptInsideThePicture) {
  const vobsub::Subpicture four = vobsub::Letters(4, 24, 30, 8, 3);
  ASSERT_TRUE(MakeDvdMovie("color=black:s=720x360:r=25,geq=lum='70+20*sin(X/20+T)':cb=128:cr=128,"
                           "pad=720:480:0:60:black",
                           {At(four, 297, 436, 1.0, 2.05)}));
  const Frames out = Run("dvd.mkv", "--silence --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_NE(errors_.find("black bars cut"), std::string::npos) << errors_;
  ASSERT_EQ(out.count(), 45u);
  EXPECT_EQ(InkedFrames(out, 45), Span(9, 18));
  const Ink ink = Measure(out, 13, kInk);
  EXPECT_GE(ink.height(), 14);
  // The 720 x 360 picture shown in 432 x 160: the ink 72 x 13.3.
  const double shape = (120 * 432.0 / 720) / (30 * 160.0 / 360);
  EXPECT_NEAR(ink.width() / static_cast<double>(ink.height()), shape, shape * 0.2);
  EXPECT_GT(ink.top, 80);
  EXPECT_NEAR(ink.middle_x(), 216, 12);
}

// With --start 2: a subpicture from 1.5 s to 2.55 s, under way at the
// start, on frames 0 to 4; one from 3 s to 4.05 s on frames 9 to 18.
TEST_F(DvdTest, BitmapsKeepInStepWithTheStart) {
  const vobsub::Subpicture four = vobsub::Letters(4, 24, 30, 8, 3);
  ASSERT_TRUE(MakeDvdMovie("color=c=0x404040:s=720x480:r=25",
                           {At(four, 297, 400, 1.5, 2.55), At(four, 297, 400, 3.0, 4.05)}));
  const Frames out = Run("dvd.mkv", "--silence --subtitles 1 --start 2");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 27u);
  EXPECT_EQ(InkedFrames(out, 27), Span(0, 4) + Span(9, 18));
}

// A 4:3 DVD (720 x 480, pixels 8:9) with --fit pad fills columns 109 to
// 322 of the 432; its subtitle in the bottom right corner, enlarged, stays
// on that picture and leaves the black padding black.
TEST_F(DvdTest, ABitmapStaysInsideThePaddedPicture) {
  const vobsub::Subpicture four = vobsub::Letters(4, 24, 30, 8, 3);
  ASSERT_TRUE(MakeDvdMovie("color=c=0x404040:s=720x480:r=25,setsar=8/9", {At(four, 720 - 126, 480 - 36, 1.0, 2.05)}));
  const Frames out = Run("dvd.mkv", "--silence --fit pad --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 45u);
  EXPECT_EQ(InkedFrames(out, 45), Span(9, 18));
  // The picture where it belongs (pixels 113 and 319 grey), black beside it.
  EXPECT_GE(out.Sample(4, 80, 56), 3);
  EXPECT_GE(out.Sample(4, 80, 159), 3);
  EXPECT_EQ(out.Sample(4, 80, 52), 0);
  EXPECT_EQ(out.Sample(4, 80, 163), 0);
  const Ink ink = Measure(out, 13, kInk);
  EXPECT_GE(ink.height(), 14);
  EXPECT_LE(ink.right, 322);
  EXPECT_GT(ink.left, 160);
  EXPECT_GT(ink.top, 100);
  int lit = 0;
  for (int line = 0; line < 160; ++line)
    for (int j = 0; j < 216; ++j) {
      const int x = ColumnOf(line, j);
      lit += (x < 107 || x > 324) && out.Sample(13, line, j) >= 2;
    }
  EXPECT_EQ(lit, 0) << "the subtitle reaches into the padding";
}

}  // namespace
