/*
 * Checks DeblockingToSkip against a table of cases run by one parameterised test, each named in
 * the output by its name field. The cases sit on the boundary: 864 x 320 exactly still skips,
 * while 854 wide or 318 high keeps all filtering. A full decode never skips, at any size, and
 * neither does the player's own size.
 */
#include "convert/deblocking.h"

#include <gtest/gtest.h>

#include <string>

namespace convert {
namespace {

struct DeblockCase {
  const char* name;
  int width, height;
  bool full;
  AVDiscard skip;
};

class DeblockingTest : public testing::TestWithParam<DeblockCase> {};

TEST_P(DeblockingTest, SkipsOnlyWhatThePlayerCannotShow) {
  const DeblockCase& c = GetParam();
  // For example, 854 x 480 fails the width test (854 < 2 x 432 = 864), so the expected answer is
  // AVDISCARD_DEFAULT.
  EXPECT_EQ(DeblockingToSkip(c.width, c.height, c.full), c.skip);
}

// The player's pictures are 432 x 160; twice that is 864 x 320. Reference
// pictures are filtered at every size.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeblockingTest,
    testing::Values(DeblockCase{"FullHd", 1920, 1080, false, AVDISCARD_NONREF},
                    DeblockCase{"Uhd", 3840, 2160, false, AVDISCARD_NONREF},
                    DeblockCase{"TwiceThePlayer", 864, 320, false, AVDISCARD_NONREF},
                    DeblockCase{"JustUnderTwiceWide", 854, 480, false, AVDISCARD_DEFAULT},
                    DeblockCase{"JustUnderTwiceHigh", 1280, 318, false, AVDISCARD_DEFAULT},
                    DeblockCase{"FullDecode", 1920, 1080, true, AVDISCARD_DEFAULT},
                    DeblockCase{"PlayerSize", 432, 160, false, AVDISCARD_DEFAULT}),
    [](const testing::TestParamInfo<DeblockCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convert
