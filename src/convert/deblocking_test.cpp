#include "convert/deblocking.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

struct DeblockCase {
  const char* name;
  AVCodecID codec;
  int width, height;
  bool full;
  double since_key;
  AVDiscard skip;
};

class DeblockingTest : public testing::TestWithParam<DeblockCase> {};

TEST_P(DeblockingTest, SkipsOnlyWhatThePlayerCannotShow) {
  const DeblockCase& c = GetParam();
  EXPECT_EQ(DeblockingToSkip(c.codec, c.width, c.height, c.full, c.since_key), c.skip);
}

// The player's pictures are 432 x 160; twice that is 864 x 320.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeblockingTest,
    testing::Values(
        DeblockCase{"H264FullHdAfterAKey", AV_CODEC_ID_H264, 1920, 1080, false, 0.0, AVDISCARD_NONINTRA},
        DeblockCase{"H264FullHdLateInAKeyInterval", AV_CODEC_ID_H264, 1920, 1080, false, 9.9, AVDISCARD_NONINTRA},
        DeblockCase{"H264FullHdPastTheWindow", AV_CODEC_ID_H264, 1920, 1080, false, 10.0, AVDISCARD_NONREF},
        DeblockCase{"H264BeforeAnyKey", AV_CODEC_ID_H264, 1920, 1080, false, -1.0, AVDISCARD_NONREF},
        DeblockCase{"H264TwiceThePlayer", AV_CODEC_ID_H264, 864, 320, false, 1.0, AVDISCARD_NONINTRA},
        DeblockCase{"H264JustUnderTwiceWide", AV_CODEC_ID_H264, 854, 480, false, 1.0, AVDISCARD_DEFAULT},
        DeblockCase{"H264JustUnderTwiceHigh", AV_CODEC_ID_H264, 1280, 318, false, 1.0, AVDISCARD_DEFAULT},
        DeblockCase{"H264FullDecode", AV_CODEC_ID_H264, 1920, 1080, true, 1.0, AVDISCARD_DEFAULT},
        DeblockCase{"HevcUhd", AV_CODEC_ID_HEVC, 3840, 2160, false, 1.0, AVDISCARD_NONREF},
        DeblockCase{"HevcFullDecode", AV_CODEC_ID_HEVC, 3840, 2160, true, 1.0, AVDISCARD_DEFAULT},
        DeblockCase{"Vp9", AV_CODEC_ID_VP9, 1920, 1080, false, 1.0, AVDISCARD_NONREF},
        DeblockCase{"PlayerSize", AV_CODEC_ID_H264, 432, 160, false, 1.0, AVDISCARD_DEFAULT}),
    [](const testing::TestParamInfo<DeblockCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convert
