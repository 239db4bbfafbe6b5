// The disc arithmetic, checked against numbers worked out by hand from the
// CD's own figures: 2,352-byte sectors, 75 a second, a 150-sector pregap,
// 4,500 sectors a minute, at most 99 tracks, at least 300 sectors a track.
#include "track/cd_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace track {
namespace {

TEST(CdLayout, SectorsOfATrack) {
  // 560 + 19,600 k bytes, padded to whole sectors of 2,352.
  EXPECT_EQ(SectorsForRecords(0), 1u);        // 560 bytes
  EXPECT_EQ(SectorsForRecords(35), 292u);     // 686,560 / 2,352 = 291.9
  EXPECT_EQ(SectorsForRecords(36), 301u);     // 706,160 / 2,352 = 300.2
  EXPECT_EQ(SectorsForRecords(540), 4501u);   // 10,584,560 / 2,352 = 4,500.2
  EXPECT_EQ(SectorsForBytes(2352), 1u);
  EXPECT_EQ(SectorsForBytes(2353), 2u);
  EXPECT_EQ(MinRecordsPerTrack(), 36u);
}

TEST(CdLayout, DiscCapacity) {
  EXPECT_EQ(DiscCapacity(80), 359850u);
  EXPECT_EQ(DiscCapacity(74), 332850u);
  EXPECT_EQ(DiscCapacity(79.5), 357600u);  // 357,750 - 150
  EXPECT_EQ(DiscCapacity(0), 0u);
  EXPECT_EQ(DiscCapacity(0.02), 0u);  // 90 sectors: less than the pregap
  // 359,850 sectors hold 846,367,200 bytes: the 560-byte lead-in and
  // 43,181 records take 846,348,160; 43,182 records would take 846,367,760.
  EXPECT_EQ(MaxRecordsPerTrack(359850), 43181u);
  EXPECT_EQ(MaxRecordsPerTrack(0), 0u);
}

TEST(CdLayout, ParseMinutes) {
  EXPECT_EQ(ParseMinutes("80"), 80.0);
  EXPECT_EQ(ParseMinutes("79.5"), 79.5);
  for (const char* bad : {"", "0", "-74", "74min", "abc", "1e3", "nan"}) {
    EXPECT_FALSE(ParseMinutes(bad)) << bad;
  }
}

struct PlanCase {
  const char* name;
  std::vector<std::uint64_t> sectors;
  std::vector<std::size_t> disc_sizes;  // tracks on each disc
  std::vector<std::size_t> too_short = {};
  std::vector<std::size_t> too_long = {};
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint64_t> Repeat(std::size_t n, std::uint64_t sectors) {
  return std::vector<std::uint64_t>(n, sectors);
}

const PlanCase kPlanCases[] = {
    // 3 x 119,950 = 359,850: exactly one 80-minute disc.
    {"DiscFilledExactly", {119950, 119950, 119950}, {3}},
    {"OneSectorOver", {119950, 119950, 119951}, {2, 1}},
    {"NinetyNineTracksOnOneDisc", Repeat(99, 300), {99}},
    {"HundredthTrackStartsASecondDisc", Repeat(100, 300), {99, 1}},
    {"ShortLastTrack", {4501, 4501, 299}, {3}, {2}},
    {"TrackLongerThanADisc", {4501, 359851, 4501}, {2}, {}, {1}},
    // 84 one-minute tracks: 79 fill 355,579 sectors; an 80th would pass 359,850.
    {"EightyFourMinutes", Repeat(84, 4501), {79, 5}},
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, PutsTracksOntoDiscsInOrder) {
  const PlanCase& c = GetParam();
  const DiscPlan plan = PlanDiscs(c.sectors, 359850);
  ASSERT_EQ(plan.discs.size(), c.disc_sizes.size());
  std::size_t next = 0;
  for (std::size_t d = 0; d < plan.discs.size(); ++d) {
    const PlannedDisc& disc = plan.discs[d];
    ASSERT_EQ(disc.tracks.size(), c.disc_sizes[d]) << "disc " << d + 1;
    std::uint64_t sectors = 0;
    for (std::size_t t : disc.tracks) {
      while (std::count(c.too_long.begin(), c.too_long.end(), next)) ++next;
      EXPECT_EQ(t, next++) << "disc " << d + 1;
      sectors += c.sectors[t];
    }
    EXPECT_EQ(disc.sectors, sectors);
    EXPECT_LE(disc.sectors, 359850u);
  }
  EXPECT_EQ(plan.too_short, c.too_short);
  EXPECT_EQ(plan.too_long, c.too_long);
  EXPECT_EQ(plan.ok(), c.too_short.empty() && c.too_long.empty());
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanTest, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CdLayout, FramesPerTrackThatAvoidShortTracks) {
  // 1,000 frames. 2 a track is far too short; upward, 36 to 39 leave a
  // last track of 28, 1, 12 and 25 frames; 40 makes 25 tracks of 40.
  NearbyChoices c = NearbyFramesPerTrack(1000, 2, 359850);
  EXPECT_FALSE(c.below);
  EXPECT_EQ(c.above, 40u);
  // 540 leaves 1000 - 540 = 460: fine; the nearest others are 539 and 541.
  c = NearbyFramesPerTrack(1000, 540, 359850);
  EXPECT_EQ(c.below, 539u);
  EXPECT_EQ(c.above, 541u);
  // 100 frames at 90 a track leave 10. Below, 65 leaves 35 and 64 leaves
  // 36; above, 91 to 99 leave 9 to 1, and 100 makes one track.
  c = NearbyFramesPerTrack(100, 90, 359850);
  EXPECT_EQ(c.below, 64u);
  EXPECT_EQ(c.above, 100u);
  // Fewer than 36 frames can never make a track long enough.
  c = NearbyFramesPerTrack(20, 2, 359850);
  EXPECT_FALSE(c.below);
  EXPECT_FALSE(c.above);
}

TEST(CdLayout, PlayTime) {
  EXPECT_EQ(PlayTime(359850), "79:58");  // 4,798 s
  EXPECT_EQ(PlayTime(4501), "1:00");
  EXPECT_EQ(PlayTime(300), "0:04");
  EXPECT_EQ(PlayTime(0), "0:00");
}

}  // namespace
}  // namespace track
