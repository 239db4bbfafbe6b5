#include "driver/track_cuts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace driver {
namespace {

// A CD track lasts at least 4 seconds: 300 sectors of 2,352 bytes. A track
// of n frame records has 560 + 19,600 n bytes of sample data, so 35 records
// (292 sectors) are too few and 36 (301 sectors) enough.
constexpr std::int64_t kShortest = 36;
// An 80-minute disc: 80 x 4,500 sectors less the 150 of the pregap, each of
// 2,352 bytes, hold (359,850 x 2,352 - 560) / 19,600 whole records.
constexpr std::int64_t kEightyMinutes = 43181;

struct CutCase {
  const char* what;
  std::int32_t frames;
  std::vector<std::int32_t> chapters;
  std::optional<std::int32_t> per_track;
  std::int64_t longest;
  std::vector<std::int32_t> starts;
  CutRule how;
};

TEST(CutTracksTest, TracksBeginWhereTheRulesSay) {
  const std::vector<CutCase> cases = {
      {"no chapters: minutes", 1200, {}, {}, kEightyMinutes, {0, 540, 1080}, CutRule::kMinutes},
      {"no chapters, a short rest joins", 1100, {}, {}, kEightyMinutes, {0, 540}, CutRule::kMinutes},
      {"no chapters, a rest of 36 stays", 1116, {}, {}, kEightyMinutes, {0, 540, 1080}, CutRule::kMinutes},
      {"shorter than a track can be", 30, {}, {}, kEightyMinutes, {0}, CutRule::kMinutes},
      {"one chapter is no chapters", 1200, {0}, {}, kEightyMinutes, {0, 540, 1080}, CutRule::kMinutes},
      {"chapters", 1000, {0, 300, 700}, {}, kEightyMinutes, {0, 300, 700}, CutRule::kChapters},
      {"a short chapter joins the next", 600, {0, 100, 120, 300}, {}, kEightyMinutes, {0, 100, 300},
       CutRule::kChapters},
      {"short chapters join until long enough", 600, {0, 100, 110, 120, 130, 300}, {}, kEightyMinutes,
       {0, 100, 300}, CutRule::kChapters},
      {"a chapter of 36 stands", 600, {0, 100, 136}, {}, kEightyMinutes, {0, 100, 136}, CutRule::kChapters},
      {"the short last chapter joins the one before", 600, {0, 200, 590}, {}, kEightyMinutes, {0, 200},
       CutRule::kChapters},
      {"frames before the first chapter", 600, {100, 400}, {}, kEightyMinutes, {0, 100, 400},
       CutRule::kChapters},
      {"a short start before the first chapter", 600, {20, 400}, {}, kEightyMinutes, {0, 400},
       CutRule::kChapters},
      {"every chapter short", 40, {0, 10, 20, 30}, {}, kEightyMinutes, {0}, CutRule::kChapters},
      // 1,000 frames over discs of 400: three parts of 333 or 334.
      {"a chapter longer than a disc", 1100, {0, 100}, {}, 400, {0, 100, 433, 766}, CutRule::kChapters},
      {"a minute longer than a disc", 1200, {}, {}, 400, {0, 270, 540, 810, 1080}, CutRule::kMinutes},
      {"a number overrides chapters", 1000, {0, 500}, 300, kEightyMinutes, {0, 300, 600, 900},
       CutRule::kNumberGiven},
      {"a number is not cut to the disc", 1000, {}, 600, 400, {0, 600}, CutRule::kNumberGiven},
      {"a number of 0", 1000, {0, 500}, 0, kEightyMinutes, {0}, CutRule::kNumberGiven},
      {"a negative number", 1000, {}, -5, kEightyMinutes, {0}, CutRule::kNumberGiven},
      {"no frames", 0, {}, {}, kEightyMinutes, {0}, CutRule::kMinutes},
  };
  for (const CutCase& c : cases) {
    const TrackCuts cuts = CutTracks(c.frames, c.chapters, c.per_track, kShortest, c.longest);
    EXPECT_EQ(cuts.starts, c.starts) << c.what;
    EXPECT_EQ(cuts.how, c.how) << c.what;
  }
}

// Whatever the chapters, tracks cut without a number last at least 4
// seconds (when the movie does) and fit the disc.
TEST(CutTracksTest, EveryTrackBurnsAndFits) {
  const std::int64_t longest = 700;
  for (std::int32_t frames : {36, 100, 701, 1399, 1400, 5000, 12345}) {
    for (std::int32_t step : {1, 7, 35, 36, 37, 200, 699, 701, 3000}) {
      std::vector<std::int32_t> chapters;
      for (std::int32_t c = 0; c < frames; c += step) chapters.push_back(c);
      for (const auto& marks : {chapters, std::vector<std::int32_t>{}}) {
        const TrackCuts cuts = CutTracks(frames, marks, std::nullopt, kShortest, longest);
        ASSERT_FALSE(cuts.starts.empty());
        EXPECT_EQ(cuts.starts.front(), 0);
        for (std::size_t k = 0; k < cuts.starts.size(); ++k) {
          const std::int64_t end = k + 1 < cuts.starts.size() ? cuts.starts[k + 1] : frames;
          EXPECT_GE(end - cuts.starts[k], kShortest) << frames << " frames, chapters every " << step;
          EXPECT_LE(end - cuts.starts[k], longest) << frames << " frames, chapters every " << step;
        }
      }
    }
  }
}

}  // namespace
}  // namespace driver
