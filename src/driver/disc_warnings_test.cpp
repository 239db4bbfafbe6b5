#include "driver/disc_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver {
namespace {

struct WarningCase {
  const char* name;
  std::vector<std::uint64_t> records;  // of each track
  std::int64_t frames;
  std::int64_t frames_per_track;
  std::vector<std::string> lines;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint64_t> Repeat(std::size_t n, std::uint64_t records) {
  return std::vector<std::uint64_t>(n, records);
}

// A track of k records takes ceil((560 + 19,600 k) / 2,352) sectors: 540
// records take 4,501, 2 records 17; an 80-minute disc takes 359,850
// sectors of tracks, and at most 99 tracks; a track lasts at least 300
// sectors (36 records).
const WarningCase kCases[] = {
    {"OneDiscOfMinuteTracks", Repeat(79, 540), 79 * 540, 540, {}},
    {"EightyThreeMinutes",  // 83 x 4,501 = 373,583 sectors, 4,981 s
     Repeat(83, 540), 83 * 540, 540,
     {"the tracks play 83:01 and need 2 discs of 80 minutes ('kestrix-inspect disc' plans them "
      "and writes what burns them)"}},
    {"TwoFramesATrack",  // "2min": 500 tracks of 17 sectors, 99 a disc
     Repeat(500, 2), 1000, 2,
     {"\"QMT Track 01.wav\" to \"QMT Track 500.wav\" are shorter than 4 seconds (36 frames), too "
      "short to burn on an audio CD; 40 frames per track would avoid it (540 is a minute a track)",
      "500 tracks were written; an audio CD holds at most 99",
      "the tracks play 1:53 and need 6 discs of 80 minutes ('kestrix-inspect disc' plans them and "
      "writes what burns them)"}},
    {"ShortLastTrack",  // 130 frames: 47 leaves 36 for the last track, 65 makes two of 65
     {60, 60, 10}, 130, 60,
     {"\"QMT Track 03.wav\" is shorter than 4 seconds (36 frames), too short to burn on an audio "
      "CD; 47 or 65 frames per track would avoid it (540 is a minute a track)"}},
    {"MovieShorterThanFourSeconds", {5, 5, 2}, 12, 5,
     {"\"QMT Track 01.wav\" to \"QMT Track 03.wav\" are shorter than 4 seconds (36 frames), too "
      "short to burn on an audio CD"}},
    {"OneTrackLongerThanADisc",  // 43,181 records fill 80 minutes
     {48600}, 48600, 0,
     {"\"QMT Track 01.wav\" is longer than an 80-minute disc holds (43181 frames); 43181 frames "
      "per track would avoid it (540 is a minute a track)"}},
};

class DiscWarningsTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(DiscWarningsTest, SaysWhatStandsInTheWayOfBurning) {
  const WarningCase& c = GetParam();
  EXPECT_EQ(DiscWarnings(c.records, c.frames, c.frames_per_track), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Runs, DiscWarningsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace driver
