/*
 * Does the sector arithmetic for tracks of frame records and packs track sizes onto discs. Record
 * counts become padded sectors through the lead-in and record sizes, and minutes become track
 * sectors left after the pregap. Those capacities bound both the disc plan and the search for
 * frames-per-track values. The plan fills discs in the given order and never goes back to an
 * earlier disc. Nothing is kept between calls.
 */
#include "track/cd_layout.h"

#include <charconv>
#include <algorithm>
#include <cmath>

#include "track/frame_record.h"
#include "track/track_file.h"

namespace track {

std::uint64_t SectorsForBytes(std::uint64_t data_bytes) {
  // Rounds up to whole sectors: 2,353 bytes take 2.
  return (data_bytes + kSectorBytes - 1) / kSectorBytes;
}

std::uint64_t SectorsForRecords(std::uint64_t records) {
  return SectorsForBytes(kLeadInBytes + records * kRecordBytes);
}

std::uint64_t MinRecordsPerTrack() {
  std::uint64_t k = 0;
  while (SectorsForRecords(k) < kMinTrackSectors) ++k;
  return k;
}

std::uint64_t MaxRecordsPerTrack(std::uint64_t capacity) {
  // Returning 0 here also keeps the subtraction below from wrapping when capacity holds fewer
  // bytes than the lead-in.
  if (SectorsForRecords(1) > capacity) return 0;
  // The largest k with 560 + 19,600 k <= capacity sectors' bytes.
  return (capacity * kSectorBytes - kLeadInBytes) / kRecordBytes;
}

std::uint64_t DiscCapacity(double minutes) {
  // A NaN fails minutes > 0, so it returns 0 too.
  if (!(minutes > 0) || !std::isfinite(minutes)) return 0;
  const double sectors = std::floor(minutes * static_cast<double>(kSectorsPerMinute));
  if (sectors <= static_cast<double>(kPregapSectors)) return 0;
  // Values larger than this are clamped so the conversion to an integer stays in range.
  if (sectors > 1e15) return static_cast<std::uint64_t>(1e15);
  // 80 minutes gives 360,000 sectors, minus 150 for the pregap, so 359,850.
  return static_cast<std::uint64_t>(sectors) - kPregapSectors;
}

std::optional<double> ParseMinutes(std::string_view text) {
  double v = 0;
  // The fixed format leaves an exponent unread, so "1e3" fails the end check just as "74min" does.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                   std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // "nan" fails v > 0, and isfinite rejects infinity.
  if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
  return v;
}

DiscPlan PlanDiscs(std::span<const std::uint64_t> track_sectors, std::uint64_t capacity) {
  DiscPlan plan;
  for (std::size_t i = 0; i < track_sectors.size(); ++i) {
    const std::uint64_t s = track_sectors[i];
    if (s > capacity) {
      plan.too_long.push_back(i);
      continue;
    }
    if (s < kMinTrackSectors) plan.too_short.push_back(i);
    // A track starts a new disc when the current one has 99 tracks or would pass capacity. Three
    // tracks of 119,950 fill 359,850 exactly, but a third of 119,951 opens a second disc.
    if (plan.discs.empty() || plan.discs.back().tracks.size() == kMaxTracksPerDisc ||
        plan.discs.back().sectors + s > capacity) {
      plan.discs.emplace_back();
    }
    PlannedDisc& d = plan.discs.back();
    d.tracks.push_back(i);
    d.sectors += s;
  }
  return plan;
}

NearbyChoices NearbyFramesPerTrack(std::uint64_t frames, std::uint64_t used,
                                   std::uint64_t capacity) {
  NearbyChoices c;
  const std::uint64_t lo = MinRecordsPerTrack();
  const std::uint64_t hi = MaxRecordsPerTrack(capacity);
  if (frames < lo || hi < lo) return c;
  // f frames a track: all full but the last, which holds the rest.
  auto fits = [&](std::uint64_t f) {
    if (f >= frames) return frames <= hi;
    // Using frames - 1 makes an even split leave a full last track rather than 0. 1,000 frames at
    // 40 leave 40, and at 36 they leave 1,000 - 27 x 36 = 28.
    const std::uint64_t last = frames - (frames - 1) / f * f;
    return f <= hi && last >= lo;
  };
  // lo is at least 36, so the descending unsigned loop stops before wrapping. A used value of 0 or
  // 1 starts below lo and finds nothing.
  for (std::uint64_t f = std::min(used > 0 ? used - 1 : 0, hi); f >= lo; --f) {
    if (fits(f)) {
      c.below = f;
      break;
    }
  }
  // Values past frames all give the same single track, so the search stops at frames.
  for (std::uint64_t f = std::max(used + 1, lo); f <= std::min(hi, frames); ++f) {
    if (fits(f)) {
      c.above = f;
      break;
    }
  }
  return c;
}

std::string PlayTime(std::uint64_t sectors) {
  // Adding 37 rounds to the nearest second: 359,850 sectors give 4,798 s, shown as "79:58".
  const std::uint64_t seconds = (sectors + kSectorsPerSecond / 2) / kSectorsPerSecond;
  const std::uint64_t s = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace track
