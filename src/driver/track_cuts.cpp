#include "driver/track_cuts.h"

#include <algorithm>

namespace driver {
namespace {

// Each track of `starts` longer than `longest` cut into equal parts.
std::vector<std::int32_t> SplitLong(const std::vector<std::int32_t>& starts, std::int32_t frames,
                                    std::int64_t longest) {
  if (longest <= 0) return starts;
  std::vector<std::int32_t> cut;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::int64_t begin = starts[k];
    const std::int64_t length = (k + 1 < starts.size() ? starts[k + 1] : frames) - begin;
    const std::int64_t parts = std::max<std::int64_t>(1, (length + longest - 1) / longest);
    for (std::int64_t p = 0; p < parts; ++p) cut.push_back(static_cast<std::int32_t>(begin + length * p / parts));
  }
  return cut;
}

}  // namespace

TrackCuts CutTracks(std::int32_t frames, std::span<const std::int32_t> chapters, std::optional<std::int32_t> frames_per_track,
                    std::int64_t shortest, std::int64_t longest) {
  TrackCuts cuts;
  if (frames_per_track) {
    // The number given, cut as a run without --discs cuts it (0 or less:
    // one track).
    cuts.how = CutRule::kNumberGiven;
    cuts.starts.push_back(0);
    if (*frames_per_track > 0) {
      for (std::int64_t f = *frames_per_track; f < frames; f += *frames_per_track)
        cuts.starts.push_back(static_cast<std::int32_t>(f));
    }
    return cuts;
  }
  if (frames <= 0) {
    cuts.starts.push_back(0);
    return cuts;
  }

  std::vector<std::int32_t> marks;
  for (std::int32_t c : chapters) {
    if (c > 0 && c < frames && (marks.empty() || c > marks.back())) marks.push_back(c);
  }
  std::vector<std::int32_t> starts;
  if (chapters.size() >= 2 && !marks.empty()) {
    cuts.how = CutRule::kChapters;
    marks.insert(marks.begin(), 0);
    // A short chapter takes in the ones after it until it is long enough.
    for (std::size_t k = 0; k < marks.size();) {
      std::size_t next = k + 1;
      while (next < marks.size() && marks[next] - marks[k] < shortest) ++next;
      starts.push_back(marks[k]);
      k = next;
    }
  } else {
    cuts.how = CutRule::kMinutes;
    for (std::int64_t f = 0; f < frames; f += kMinuteOfFrames) starts.push_back(static_cast<std::int32_t>(f));
  }
  // A short last track joins the one before.
  if (starts.size() > 1 && frames - starts.back() < shortest) starts.pop_back();
  cuts.starts = SplitLong(starts, frames, longest);
  return cuts;
}

}  // namespace driver
