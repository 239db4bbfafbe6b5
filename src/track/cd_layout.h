// How tracks fill audio CDs: the sector arithmetic and the disc plan.
//
// A CD holds audio in sectors of 2,352 bytes (1/75 s). A burner pads each
// track's sample data with zeros to whole sectors, and track 1 follows a
// 150-sector silent pregap; burnt disc-at-once, nothing lies between the
// tracks. A disc holds at most 99 tracks, and a track must last at least
// 4 seconds (300 sectors).
//
// PlanDiscs() puts tracks onto discs in the order given, whole, as many as
// fit. Everything here is plain arithmetic over the caller's numbers: no
// files, no state.
#ifndef KESTRIX_TRACK_CD_LAYOUT_H_
#define KESTRIX_TRACK_CD_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace track {

inline constexpr std::uint64_t kSectorBytes = 2352;
inline constexpr std::uint64_t kSectorsPerSecond = 75;
inline constexpr std::uint64_t kSectorsPerMinute = 60 * kSectorsPerSecond;
inline constexpr std::uint64_t kPregapSectors = 2 * kSectorsPerSecond;
inline constexpr std::uint64_t kMinTrackSectors = 4 * kSectorsPerSecond;
inline constexpr std::size_t kMaxTracksPerDisc = 99;
inline constexpr double kDefaultDiscMinutes = 80;

// Sectors a track of `data_bytes` of sample data takes once padded.
std::uint64_t SectorsForBytes(std::uint64_t data_bytes);

// Sectors of a track of `records` frame records as kestrix writes it.
std::uint64_t SectorsForRecords(std::uint64_t records);

// The fewest records a track may hold to last 4 seconds (36).
std::uint64_t MinRecordsPerTrack();

// The most records a track may hold to fit on a disc of `capacity` sectors
// of tracks (0 when not even one fits).
std::uint64_t MaxRecordsPerTrack(std::uint64_t capacity);

// Sectors of tracks a disc of `minutes` holds: minutes x 4,500 (rounded
// down) less the pregap; 0 when that leaves nothing.
std::uint64_t DiscCapacity(double minutes);

// Reads a number of minutes: a positive decimal ("80", "74", "79.5").
std::optional<double> ParseMinutes(std::string_view text);

struct PlannedDisc {
  std::vector<std::size_t> tracks;  // indices of its tracks, in order
  std::uint64_t sectors = 0;        // sectors of its tracks, pregap not counted
};

struct DiscPlan {
  std::vector<PlannedDisc> discs;
  std::vector<std::size_t> too_short;  // tracks under 300 sectors
  std::vector<std::size_t> too_long;   // tracks over the capacity; left off the discs
  bool ok() const { return too_short.empty() && too_long.empty(); }
};

// Plans discs of `capacity` sectors of tracks for tracks of the given
// sectors, in order. A track too short to burn is still placed (and
// listed); one too long for any disc is listed and left off.
DiscPlan PlanDiscs(std::span<const std::uint64_t> track_sectors, std::uint64_t capacity);

// Frames-per-track values near `used` that cut `frames` frames into tracks
// that all last at least 4 seconds and fit on a disc of `capacity` sectors:
// the nearest below and the nearest above (either may be missing).
struct NearbyChoices {
  std::optional<std::uint64_t> below, above;
};
NearbyChoices NearbyFramesPerTrack(std::uint64_t frames, std::uint64_t used,
                                   std::uint64_t capacity);

// Play time of `sectors` as "M:SS", rounded to the nearest second.
std::string PlayTime(std::uint64_t sectors);

}  // namespace track

#endif  // KESTRIX_TRACK_CD_LAYOUT_H_
