// The kestrix run: command line, track loop, exit status.
//
// RunKestrix does a whole run as the program's entry point would and returns
// the exit status. Standard output carries the movie report, the usage line,
// the per-frame progress lines, the "Could Not open output file" line and the
// "Done in" line, and nothing else; everything that explains a failure or a
// loss goes to standard error, one line each, naming the file.
//
// With --discs (discs_run.h), or for movies dropped on the program in
// Explorer (taken in natural name order, natural_order.h, into a folder
// beside the first), the movies are made into one set of tracks, the discs
// planned and the tracks read back; standard output then also carries a
// line per movie naming its tracks and the summary of the discs.
//
// Status 0: the usage line, or every frame processed. Status 1: the movie
// could not be opened or lacks a stream or format; a track could not be
// created or written; a track would exceed what a WAV file can hold;
// another run is writing tracks in the same folder; a track name is the
// movie itself. A run stopped by a signal ends as that signal asks.
#ifndef KESTRIX_DRIVER_RUN_H_
#define KESTRIX_DRIVER_RUN_H_

namespace driver {

int RunKestrix(int argc, char** argv);

}  // namespace driver

#endif  // KESTRIX_DRIVER_RUN_H_
