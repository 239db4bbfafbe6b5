// Where the picture lands for each fit, worked out by hand for a 4:3, a
// portrait, an anamorphic and a turned picture.
#include "convert/picture_fit.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

struct FitCase {
  const char* name;
  FitInput in;
  FitPlan want;
};

class PlanFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(PlanFitTest, PlacesThePicture) {
  FitPlan plan;
  ASSERT_TRUE(PlanFit(GetParam().in, plan));
  const FitPlan& w = GetParam().want;
  EXPECT_EQ(plan.crop_left, w.crop_left);
  EXPECT_EQ(plan.crop_top, w.crop_top);
  EXPECT_EQ(plan.crop_width, w.crop_width);
  EXPECT_EQ(plan.crop_height, w.crop_height);
  EXPECT_EQ(plan.scaled_width, w.scaled_width);
  EXPECT_EQ(plan.scaled_height, w.scaled_height);
  EXPECT_EQ(plan.out_left, w.out_left);
  EXPECT_EQ(plan.out_top, w.out_top);
  EXPECT_EQ(plan.out_width, w.out_width);
  EXPECT_EQ(plan.out_height, w.out_height);
}

// FitPlan fields: crop l, t, w, h; scaled w, h; out l, t, w, h; turns.
INSTANTIATE_TEST_SUITE_P(
    Fits, PlanFitTest,
    testing::Values(
        // 640 x 480 stretched: all of it into all of the player's picture.
        FitCase{"Stretch4x3", {640, 480, 1, 1, 0, 0}, {0, 0, 640, 480, 432, 160, 0, 0, 432, 160, 0}},
        // 4:3 padded: 160 high, 160 * 4/3 = 213.3 -> 213 wide, centred (109 each side, 110 right).
        FitCase{"Pad4x3", {640, 480, 1, 1, 0, 1}, {0, 0, 640, 480, 213, 160, 109, 0, 213, 160, 0}},
        // 4:3 cropped: full width, 640 / 2.7 = 237.04 -> 237 lines of 480, from line 121.
        FitCase{"Crop4x3", {640, 480, 1, 1, 0, 2}, {0, 121, 640, 237, 432, 160, 0, 0, 432, 160, 0}},
        // Portrait 720 x 1280 padded: 160 * 0.5625 = 90 wide.
        FitCase{"PadPortrait", {720, 1280, 1, 1, 0, 1}, {0, 0, 720, 1280, 90, 160, 171, 0, 90, 160, 0}},
        // Portrait cropped: 720 / 2.7 = 266.67 -> 267 lines from line 506.
        FitCase{"CropPortrait", {720, 1280, 1, 1, 0, 2}, {0, 506, 720, 267, 432, 160, 0, 0, 432, 160, 0}},
        // 720 x 576 with 64:45 pixels shows 1024 x 576 (16:9): padded 432 x 243 -> too tall,
        // so 160 high and 160 * 16/9 = 284.4 -> 284 wide.
        FitCase{"PadAnamorphic", {720, 576, 64, 45, 0, 1}, {0, 0, 720, 576, 284, 160, 74, 0, 284, 160, 0}},
        // 21:9 cinema (2560 x 1080) padded: 432 wide, 432 / 2.370 = 182.25 -> too tall? no:
        // 2.370 < 2.7, so 160 high and 160 * 2.370 = 379.3 -> 379 wide.
        FitCase{"PadCinema", {2560, 1080, 1, 1, 0, 1}, {0, 0, 2560, 1080, 379, 160, 26, 0, 379, 160, 0}},
        // 1000 x 100 (10:1) padded: 432 wide, 43.2 -> 43 high, from line 58.
        FitCase{"PadVeryWide", {1000, 100, 1, 1, 0, 1}, {0, 0, 1000, 100, 432, 43, 0, 58, 432, 43, 0}},
        // 1920 x 1080 stored, turned a quarter: shown 1080 x 1920 (portrait). Padded: shown
        // 90 x 160, scaled before turning to 160 x 90.
        FitCase{"PadTurned", {1920, 1080, 1, 1, 1, 1}, {0, 0, 1920, 1080, 160, 90, 171, 0, 90, 160, 1}},
        // Turned and cropped: shown 1080 x 1920, keeps 1080 x 400 (1080 / 2.7), which is
        // 400 x 1080 of the stored picture, from column 760.
        FitCase{"CropTurned", {1920, 1080, 1, 1, 1, 2}, {760, 0, 400, 1080, 160, 432, 0, 0, 432, 160, 1}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(QuarterTurnsTest, RoundsToQuarterTurnsOnlyNearThem) {
  EXPECT_EQ(QuarterTurns(0), 0);
  EXPECT_EQ(QuarterTurns(90), 1);
  EXPECT_EQ(QuarterTurns(-90), 3);
  EXPECT_EQ(QuarterTurns(180.4), 2);
  EXPECT_EQ(QuarterTurns(270), 3);
  EXPECT_EQ(QuarterTurns(450), 1);
  EXPECT_EQ(QuarterTurns(45), 0);
}

TEST(PlanFitTest, RefusesAnEmptyPicture) {
  FitPlan plan;
  EXPECT_FALSE(PlanFit(FitInput{0, 100, 1, 1, 0, 0}, plan));
}

}  // namespace
}  // namespace convert
