/*
 * Checks ParseTime against a table of texts, each with its expected seconds, or with a negative
 * value meaning the text must be refused.
 */
#include "driver/time_argument.h"

#include <gtest/gtest.h>

namespace driver {
namespace {

struct TimeCase {
  const char* text;
  double seconds;  // < 0: refused
};

class ParseTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(ParseTimeTest, Reads) {
  const TimeCase& c = GetParam();
  const std::optional<double> t = ParseTime(c.text);
  if (c.seconds < 0) {
    // value_or(0) shows the value that a wrongly accepted text was read as.
    EXPECT_FALSE(t.has_value()) << c.text << " read as " << t.value_or(0);
  } else {
    // ASSERT stops this case before *t is read when nothing came back.
    ASSERT_TRUE(t.has_value()) << c.text;
    // The tolerance absorbs rounding in the fraction sum: 0.125 is built as 0.1 + 0.02 + 0.005.
    EXPECT_NEAR(*t, c.seconds, 1e-9) << c.text;
  }
}

// The refused cases cover empty parts, a dot with no digits on one side, signs, exponents, later
// parts of 60 or more, four parts, spaces, suffixes, and a number far past the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTimeTest,
    testing::Values(TimeCase{"0", 0}, TimeCase{"5", 5}, TimeCase{"90.5", 90.5}, TimeCase{"0.25", 0.25},
                    TimeCase{"7200", 7200}, TimeCase{"0:05", 5}, TimeCase{"1:30", 90},
                    TimeCase{"1:30:00", 5400}, TimeCase{"01:02:03.5", 3723.5}, TimeCase{"0:00:00.125", 0.125},
                    TimeCase{"90:00", 5400}, TimeCase{"5.", -1}, TimeCase{"", -1}, TimeCase{".5", -1},
                    TimeCase{"-1", -1}, TimeCase{"+1", -1}, TimeCase{"1e3", -1}, TimeCase{"1:60", -1},
                    TimeCase{"1:00:60", -1}, TimeCase{"1:75:00", -1}, TimeCase{"1:2:3:4", -1},
                    TimeCase{"1.5:00", -1}, TimeCase{":30", -1}, TimeCase{"1:", -1}, TimeCase{" 5", -1},
                    TimeCase{"5s", -1}, TimeCase{"99999999999999999999", -1}));

}  // namespace
}  // namespace driver
