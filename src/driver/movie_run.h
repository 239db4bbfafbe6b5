// The run of one movie into tracks, once the folder is known and locked.
//
// RunMovie probes line.movie and writes its tracks: through the video-file
// library for a movie prepared for the player that the options leave as it
// is, else converted (when this build can). It prints the movie report,
// the progress lines and, for a run of one movie, the "Done in" line and
// the warnings about burning (disc_warnings.h); it answers the exit status
// (0 or 1, run.h).
//
// Given a MovieInSet, the movie is one of a --discs run: its tracks are cut
// by CutTracks (track_cuts.h) at its chapters or the number given, numbered
// on from set->first_track, and leftover tracks of an earlier run are named
// only after the set's last movie. Its standard output ends with one line
// naming its tracks instead of the "Done in" line; set->last_track is the
// last track it finished.
#ifndef KESTRIX_DRIVER_MOVIE_RUN_H_
#define KESTRIX_DRIVER_MOVIE_RUN_H_

#include <cstdint>
#include <ctime>

#include "driver/options.h"
#include "driver/track_cuts.h"

namespace driver {

struct MovieInSet {
  int first_track = 1;
  bool last_movie = true;
  std::int64_t shortest = 0;  // frames of the shortest track a CD takes
  std::int64_t longest = 0;   // frames of the longest track a disc holds
  int last_track = 0;         // out
  CutRule how = CutRule::kMinutes;  // out: how its tracks were cut
};

int RunMovie(const CommandLine& line, std::time_t start, MovieInSet* set = nullptr);

}  // namespace driver

#endif  // KESTRIX_DRIVER_MOVIE_RUN_H_
