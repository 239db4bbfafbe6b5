// Where a --discs run cuts a movie into tracks.
//
// CutTracks answers the first frame of every track, the first being 0, for
// a movie of `frames` frames:
//  - With a number of frames per track given, tracks of that many frames,
//    the last holding the rest, exactly as a run without --discs cuts: the
//    number overrides the chapters and is not cut further (0 or less: one
//    track).
//  - Else at the movie's chapters (`chapters`: the frames they begin at,
//    increasing), when it has two or more: a chapter shorter than the
//    shortest track a CD takes (`shortest` frames, 4 seconds) joins the
//    next, the last joins the one before; frames before the first chapter
//    count as a chapter of their own.
//  - Else tracks of a minute (540 frames), the last holding the rest; a last
//    part shorter than `shortest` joins the track before it.
// Without a number, any track that would hold more than `longest` frames (what a disc holds)
// is then cut into the fewest equal parts that fit, which differ by at most
// one frame. A movie of no frames has one track.
//
// Plain arithmetic over the caller's numbers; `how` says which rule cut.
#ifndef KESTRIX_DRIVER_TRACK_CUTS_H_
#define KESTRIX_DRIVER_TRACK_CUTS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace driver {

enum class CutRule { kNumberGiven, kChapters, kMinutes };

inline constexpr std::int32_t kMinuteOfFrames = 540;

struct TrackCuts {
  std::vector<std::int32_t> starts;  // first frame of each track, from 0
  CutRule how = CutRule::kMinutes;
};

TrackCuts CutTracks(std::int32_t frames, std::span<const std::int32_t> chapters, std::optional<std::int32_t> frames_per_track,
                    std::int64_t shortest, std::int64_t longest);

}  // namespace driver

#endif  // KESTRIX_DRIVER_TRACK_CUTS_H_
