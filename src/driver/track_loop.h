// The track loop: a movie's frames cut into numbered track files.
//
// WriteTracks writes frames 0 to frames - 1 of `source` into "QMT Track
// 01.wav", "QMT Track 02.wav", ... (in `directory`, or the current folder
// when it is empty), at most `frames_per_track` frames a track; zero or
// less puts every frame into one track. It prints the progress line of each
// frame to standard output as it goes. A movie of no frames still gets one
// track holding the header and lead-in, after one progress line and one
// attempted (skipped) record, as the track loop has always done.
//
// A frame whose picture or sound cannot be fetched is skipped (its progress
// line printed, its place in the track's count used) and counted in
// `skips`. A track that cannot be created or written, or a source that
// cannot go on (its fault()), ends the loop: the unfinished file is removed,
// one line on standard error says which file failed or why the source
// stopped, and which tracks are complete; the result is then false.
//
// An interrupt, termination or hang-up signal (see stop_signals.h) stops
// the loop before the next record: the unfinished track is removed, one
// line says which tracks are complete, and the process ends as the signal
// asks; WriteTracks does not return then.
//
// However the loop ends, tracks numbered after the last one it wrote that
// an earlier run left are named on standard error (track_folder.h), unless
// it ends well and run.name_leftovers is false. *last_track, when given, is
// set to the number of the last track finished (however the loop ends; the
// one before run.first_track when none was).
#ifndef KESTRIX_DRIVER_TRACK_LOOP_H_
#define KESTRIX_DRIVER_TRACK_LOOP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "track/frame_source.h"

namespace driver {

struct SkipCounts {
  std::int64_t no_picture = 0;
  std::int64_t no_sound = 0;
};

struct TrackRun {
  track::FrameSource source;
  std::int32_t frames = 0;
  std::int32_t frames_per_track = 0;
  std::string directory;
  // Set: the first frame of each track (from 0, increasing), in place of
  // frames_per_track.
  std::vector<std::int32_t> starts;
  // The number of the run's first track: a movie that follows another in
  // the same folder goes on from the tracks before it.
  int first_track = 1;
  // Whether leftover tracks of an earlier run are named when the loop ends
  // well (a movie that others follow leaves that to the last).
  bool name_leftovers = true;
};

// The file name of track t (counted from 1): "QMT Track 01.wav", and from
// 100 on three digits.
std::string TrackName(int t);

// The path track t is written to in `directory`.
std::string TrackPath(const std::string& directory, int t);

bool WriteTracks(const TrackRun& run, SkipCounts& skips, int* last_track = nullptr);

// Writes "kestrix: <text>" to standard error, after what standard output
// holds so far, so the line follows the progress lines it explains.
void Complain(const std::string& text);

}  // namespace driver

#endif  // KESTRIX_DRIVER_TRACK_LOOP_H_
