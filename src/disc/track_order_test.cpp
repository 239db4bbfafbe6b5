/*
 * Checks OrderTracks against a table of cases, each a list of paths and the exact list the
 * function must return. The one parameterized test compares the whole result with the expected
 * list. The cases cover numbers that a shell's text order puts out of place, tracks grouped by
 * folder in the order the folders first appear, one folder written with "./" or "d/..", names
 * outside the track pattern, numbers with letters or no digits, a repeated track and an empty
 * list.
 */
#include "disc/track_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace disc {
namespace {

using Paths = std::vector<std::string>;

// One case: `name` becomes the generated test's name through the lambda at the end, so each must
// be unique and made of letters, digits or underscores.
struct OrderCase {
  const char* name;
  Paths given;
  Paths read;
};

class TrackOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(TrackOrderTest, KestrixTracksByNumberOtherNamesInPlace) {
  // The whole vector is compared, so both order and count must match; a repeated path must come
  // back as often as it went in.
  EXPECT_EQ(OrderTracks(GetParam().given), GetParam().read);
}

// In "Mixed" the track names sit at positions 1 and 3 and get 11 then 100 there, while "intro.wav"
// and "notes.wav" keep positions 0 and 3; in "NotANumber", "2b" and an empty number stay where
// they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackOrderTest,
    testing::Values(
        // As a shell lists them.
        OrderCase{"ShellOrder",
                  {"QMT Track 01.wav", "QMT Track 02.wav", "QMT Track 100.wav", "QMT Track 101.wav",
                   "QMT Track 11.wav", "QMT Track 99.wav"},
                  {"QMT Track 01.wav", "QMT Track 02.wav", "QMT Track 11.wav", "QMT Track 99.wav",
                   "QMT Track 100.wav", "QMT Track 101.wav"}},
        OrderCase{"AlreadyInOrder", {"QMT Track 09.wav", "QMT Track 10.wav"}, {"QMT Track 09.wav", "QMT Track 10.wav"}},
        // Each folder's tracks together, the folders as they first appear.
        OrderCase{"Folders",
                  {"b/QMT Track 02.wav", "a/QMT Track 10.wav", "b/QMT Track 01.wav", "a/QMT Track 9.wav"},
                  {"b/QMT Track 01.wav", "b/QMT Track 02.wav", "a/QMT Track 9.wav", "a/QMT Track 10.wav"}},
        OrderCase{"SameFolderWrittenTwoWays",
                  {"./QMT Track 02.wav", "QMT Track 01.wav", "d/../QMT Track 03.wav"},
                  {"QMT Track 01.wav", "./QMT Track 02.wav", "d/../QMT Track 03.wav"}},
        // Other names keep their places.
        OrderCase{"RippedNames",
                  {"track02.cdda.wav", "track01.cdda.wav", "disc.cue"},
                  {"track02.cdda.wav", "track01.cdda.wav", "disc.cue"}},
        OrderCase{"Mixed",
                  {"intro.wav", "QMT Track 100.wav", "notes.wav", "QMT Track 11.wav"},
                  {"intro.wav", "QMT Track 11.wav", "QMT Track 100.wav", "notes.wav"}},
        OrderCase{"NotANumber",
                  {"QMT Track 2b.wav", "QMT Track 10.wav", "QMT Track 02.wav", "QMT Track .wav"},
                  {"QMT Track 2b.wav", "QMT Track 02.wav", "QMT Track 10.wav", "QMT Track .wav"}},
        OrderCase{"TheSameTrackTwice",
                  {"QMT Track 02.wav", "QMT Track 01.wav", "QMT Track 02.wav"},
                  {"QMT Track 01.wav", "QMT Track 02.wav", "QMT Track 02.wav"}},
        OrderCase{"Nothing", {}, {}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace disc
