// The run of kestrix --discs (and of movies dropped on kestrix.exe): the
// movies made into tracks, the discs planned, the tracks read back.
//
// RunDiscSet runs the movies of line.movies in order, in the folder that is
// already checked and locked (run.h), through RunMovie (movie_run.h): their
// tracks numbered on from one movie to the next, each movie starting a
// track of its own. Then, as kestrix-inspect does it (src/disc), it reads
// every track back and plans the discs of line.disc_minutes, writing "QMT
// Disc N.toc" and "QMT Disc N.cue" beside the tracks, and ends with the
// summary on standard output: each disc's tracks, playing time and files,
// how to burn it (disc-at-once), and that the tracks were read back whole.
//
// Status 0 when every movie, the check and the plan went well. A movie that
// fails ends the run there, status 1, before anything is planned: the
// tracks finished so far stay and are named. Tracks that do not read back
// whole, or that no disc can take, are named and nothing is planned;
// status 1.
#ifndef KESTRIX_DRIVER_DISCS_RUN_H_
#define KESTRIX_DRIVER_DISCS_RUN_H_

#include <ctime>

#include "driver/options.h"

namespace driver {

int RunDiscSet(const CommandLine& line, std::time_t start);

}  // namespace driver

#endif  // KESTRIX_DRIVER_DISCS_RUN_H_
