// Warnings, after a run, about burning the tracks just written.
//
// The tracks are meant for audio CDs, which take at most 99 tracks of at
// least 4 seconds and 80 minutes in all. DiscWarnings() says, one line
// each, what stands in the way: tracks too short to burn, a track longer
// than a disc, more than one disc's worth, more than 99 tracks. It only
// reads the numbers it is given; WarnAboutDiscs() measures the track files
// a run wrote and prints the lines on standard error. Nothing is printed
// when the tracks fit one disc.
#ifndef KESTRIX_DRIVER_DISC_WARNINGS_H_
#define KESTRIX_DRIVER_DISC_WARNINGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/track_loop.h"

namespace driver {

// `track_records[t]` is the number of records of track t + 1; the tracks
// were cut at `frames_per_track` (0 or less: one track) from `frames`.
std::vector<std::string> DiscWarnings(std::span<const std::uint64_t> track_records,
                                      std::int64_t frames, std::int64_t frames_per_track);

// Reads the sizes of the tracks `run` wrote and complains about each
// warning. A track that cannot be measured is left out of the reckoning.
void WarnAboutDiscs(const TrackRun& run);

}  // namespace driver

#endif  // KESTRIX_DRIVER_DISC_WARNINGS_H_
