#include "convert/subtitle_drawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace convert {
namespace {

// A bitmap of `lines` lines of text, each `line` rows of opaque white with
// `gap` clear rows between, at (x, y) on its canvas.
SubtitleBitmap Text(int x, int y, int width, int lines, int line, int gap) {
  SubtitleBitmap b;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = lines * line + (lines - 1) * gap;
  b.argb.assign(static_cast<std::size_t>(b.width) * b.height, 0);
  for (int l = 0; l < lines; ++l)
    for (int r = 0; r < line; ++r)
      for (int c = 0; c < width; ++c) b.argb[static_cast<std::size_t>(l * (line + gap) + r) * width + c] = 0xFFFFFFFF;
  return b;
}

Placement Whole() { return Placement{}; }

TEST(SubtitleBitmap, TallestLineIsTheTallestBandOfRows) {
  EXPECT_EQ(TallestLine(Text(0, 0, 10, 2, 30, 6)), 30);
  EXPECT_EQ(TallestLine(Text(0, 0, 10, 1, 7, 0)), 7);
  SubtitleBitmap clear = Text(0, 0, 10, 1, 5, 0);
  for (auto& p : clear.argb) p = 0x10FFFFFF;  // nearly transparent
  EXPECT_EQ(TallestLine(clear), 0);
}

struct PlaceCase {
  const char* what;
  int canvas_width, canvas_height;
  SubtitleBitmap bitmap;
  Placement placement;
};

class PlaceBitmapTest : public testing::TestWithParam<PlaceCase> {};

// Wherever the movie puts it and however the picture is fitted, a bitmap
// lands inside the part of the player's picture the movie fills, its lines
// at least a text line tall (unless the picture is too narrow for that).
TEST_P(PlaceBitmapTest, InsideThePictureAndTallEnough) {
  const PlaceCase& c = GetParam();
  const Placement& p = c.placement;
  const PictureRect r = PlaceBitmap(c.bitmap, c.canvas_width, c.canvas_height, p);
  ASSERT_GT(r.width, 0) << c.what;
  EXPECT_GE(r.left, p.out_left) << c.what;
  EXPECT_GE(r.top, p.out_top) << c.what;
  EXPECT_LE(r.left + r.width, p.out_left + p.out_width) << c.what;
  EXPECT_LE(r.top + r.height, p.out_top + p.out_height) << c.what;
  const double line = double(TallestLine(c.bitmap)) * r.height / c.bitmap.height;
  if (r.width < p.out_width) {
    EXPECT_GE(line, kSubtitleLineRows - 1) << c.what;
  }
  // In proportion.
  EXPECT_NEAR(double(r.width) / r.height,
              (double(c.bitmap.width) / c.bitmap.height) *
                  (p.out_width / ((p.right - p.left) * c.canvas_width)) /
                  (p.out_height / ((p.bottom - p.top) * c.canvas_height)),
              0.1 * r.width / r.height)
      << c.what;
}

Placement Padded() {
  Placement p;
  p.out_left = 106;
  p.out_width = 220;
  return p;
}

// A 1920 x 1080 picture whose letterbox bars (138 lines each) were cut off.
Placement BarsCut() {
  Placement p;
  p.top = 138.0 / 1080;
  p.bottom = 942.0 / 1080;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceBitmapTest,
    testing::Values(PlaceCase{"DVD, two lines at the bottom", 720, 480, Text(160, 400, 400, 2, 30, 6), Whole()},
                    PlaceCase{"DVD, one line at the top", 720, 480, Text(200, 20, 300, 1, 30, 0), Whole()},
                    PlaceCase{"DVD into a padded picture", 720, 576, Text(100, 500, 520, 2, 34, 4), Padded()},
                    PlaceCase{"PGS in a bar that was cut", 1920, 1080, Text(500, 960, 900, 1, 60, 0), BarsCut()},
                    PlaceCase{"PGS wider than the picture once enlarged", 1920, 1080,
                              Text(60, 900, 1800, 2, 50, 10), Whole()},
                    PlaceCase{"a bitmap far larger than its canvas", 16, 16, Text(-5, 3, 4000, 3, 900, 20), Whole()}));

TEST(SubtitleBitmap, KeepsItsBottomCentreWhenEnlarged) {
  // Line 30 of 480 is 10 of 160: enlarged 1.9 times about its bottom centre.
  const SubtitleBitmap b = Text(160, 400, 400, 1, 30, 0);
  const PictureRect r = PlaceBitmap(b, 720, 480, Whole());
  EXPECT_NEAR(r.left + r.width / 2.0, (160 + 200) * 432.0 / 720, 1.0);
  EXPECT_NEAR(r.top + r.height, 430 / 3.0, 1.0);
  EXPECT_NEAR(r.height, kSubtitleLineRows, 1.0);
}

TEST(SubtitleBitmap, BlendsOverThePictureOnlyWhereItIsOpaque) {
  std::vector<std::uint8_t> rows(std::size_t{kPlayerWidth} * 3 * kPlayerHeight, 0);
  SubtitleBitmap b = Text(0, 0, 4, 1, 4, 0);
  b.argb[0] = 0;  // the top left pixel clear
  const PictureRect where{10, 20, 4, 4};
  BlendPixels(ResampleBitmap(b, where), where, rows.data());
  auto pixel = [&rows](int x, int y) { return rows[(std::size_t(kPlayerHeight - 1 - y) * kPlayerWidth + x) * 3]; };
  EXPECT_EQ(pixel(10, 20), 0);
  EXPECT_EQ(pixel(13, 23), 255);
  EXPECT_EQ(pixel(14, 23), 0);
  EXPECT_EQ(pixel(13, 24), 0);
}

TEST(SubtitleBitmap, PictureCopyLeavesTheScaledPictureAsItWas) {
  std::vector<std::uint8_t> scaled(std::size_t{kPlayerWidth} * 3 * kPlayerHeight, 7);
  std::vector<std::uint8_t> drawn(scaled.size(), 0);
  PictureCopy copy(scaled.data(), drawn.data());
  EXPECT_FALSE(copy.copied());
  const std::uint8_t mask[1] = {255};
  BlendMask(mask, 1, 1, 1, 0, 0, 0xFFFFFF, 255, copy.Rows());
  EXPECT_TRUE(copy.copied());
  EXPECT_EQ(scaled[std::size_t(kPlayerHeight - 1) * kPlayerWidth * 3], 7);
  EXPECT_EQ(drawn[std::size_t(kPlayerHeight - 1) * kPlayerWidth * 3], 255);
  EXPECT_EQ(drawn[0], 7);
}

}  // namespace
}  // namespace convert
