/*
 * Runs the disc-set command. It turns each movie in turn into tracks whose numbers carry on from
 * the previous movie, reads all the tracks back, plans them onto discs of the chosen length,
 * writes each disc's files and prints the plan. It stops with status 1 at the first movie that
 * fails, when the read-back is not whole, when planning reports errors, or when writing a disc's
 * files fails, and says which tracks stay on disk. MovieInSet carries the track-length bounds and
 * the numbering between the RunMovie calls.
 */
#include "driver/discs_run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/burn_advice.h"
#include "disc/check.h"
#include "disc/plan.h"
#include "driver/movie_run.h"
#include "driver/track_loop.h"
#include "movie/movie_source.h"
#include "platform/console_text.h"
#include "platform/file_names.h"
#include "track/cd_layout.h"
#include "track/track_file.h"

namespace driver {
namespace {

void PrintLine(const std::string& text) { platform::PrintF(stdout, "%s\n", text.c_str()); }

// "\"QMT Track 01.wav\" to \"QMT Track 17.wav\"" for tracks 1 to `last`.
std::string TracksNamed(const std::string& directory, int last) {
  // A single track is named alone instead of "1 to 1".
  if (last == 1) return "\"" + TrackPath(directory, 1) + "\"";
  return "\"" + TrackPath(directory, 1) + "\" to \"" + TrackPath(directory, last) + "\"";
}

// Plans of an earlier run for discs after the last of this plan stay, and
// are named: they are not this set's.
void NameLeftoverPlans(const std::string& directory, std::size_t discs) {
  std::size_t end = discs;
  // Probes disc numbers upward from `discs` while either a TOC or a CUE file still exists under
  // that number. Each one found counts as a leftover.
  while (platform::FileSize(disc::InFolder(directory, disc::TocName(end))) ||
         platform::FileSize(disc::InFolder(directory, disc::CueName(end))))
    ++end;
  if (end == discs) return;
  const std::string first = "\"" + disc::InFolder(directory, disc::TocName(discs)) + "\"";
  // The wording changes between one leftover disc and several.
  if (end == discs + 1) {
    Complain(first + " (and its CUE sheet) is left from an earlier run and does not belong to these discs");
  } else {
    Complain(first + " to \"" + disc::InFolder(directory, disc::TocName(end - 1)) +
             "\" (and their CUE sheets) are left from an earlier run and do not belong to these discs");
  }
}

}  // namespace

int RunDiscSet(const CommandLine& line, std::time_t start) {
  const std::uint64_t capacity = track::DiscCapacity(line.disc_minutes_value);
  MovieInSet set;
  set.shortest = static_cast<std::int64_t>(track::MinRecordsPerTrack());
  // The longest track is the smaller of what one disc holds and the overall record limit per
  // track.
  set.longest = std::min<std::int64_t>(static_cast<std::int64_t>(track::MaxRecordsPerTrack(capacity)),
                                       track::kMaxRecordsPerTrack);
  int last = 0;
  for (std::size_t k = 0; k < line.movies.size(); ++k) {
    // Each movie runs on a copy of the command line that names only that movie.
    CommandLine one = line;
    one.movie = line.movies[k];
    // Numbering continues after the last track written so far; `last_track` starts at that value
    // for RunMovie to update.
    set.first_track = last + 1;
    set.last_movie = k + 1 == line.movies.size();
    set.last_track = last;
    const int status = RunMovie(one, start, &set);
    // `max` keeps the highest track number even if RunMovie leaves `last_track` lower.
    last = std::max(last, set.last_track);
    if (status != 0) {
      std::string text = "\"" + movie::CleanMovieName(one.movie) + "\" could not be made into tracks";
      // The movie's position is added only when the set has more than one movie.
      if (line.movies.size() > 1)
        text += " (movie " + std::to_string(k + 1) + " of " + std::to_string(line.movies.size()) + ")";
      text += "; no disc was planned; ";
      // Names every track written so far, from earlier movies too, since none are removed.
      text += last > 0 ? "the tracks written stay: " + TracksNamed(line.directory, last)
                       : "no track was written";
      Complain(text);
      return 1;
    }
  }

  std::vector<std::string> paths;
  for (int t = 1; t <= last; ++t) paths.push_back(TrackPath(line.directory, t));

  // Read back first: tracks that are not whole are not worth a plan.
  disc::CheckReport check;
  const disc::Status read = disc::CheckTracks(paths, &check);
  // A read failure and a track that is not whole both stop the run before any plan is made.
  if (!read.ok || !check.all_whole()) {
    if (!read.ok) Complain(read.message);
    for (const std::string& problem : check.problems) Complain(problem);
    std::fflush(stdout);
    for (const std::string& text : check.lines) PrintLine(text);
    Complain("the tracks did not read back whole (" + check.Summary() + "); no disc was planned");
    return 1;
  }

  disc::DiscSize size;
  size.minutes = line.disc_minutes_value;
  size.text = line.disc_minutes;
  const disc::DiscSet discs = disc::PlanDiscSet(paths, size, line.directory);
  if (!discs.ok()) {
    for (const std::string& error : discs.errors) Complain(error);
    Complain("no disc was planned; the tracks stay: " + TracksNamed(line.directory, last));
    return 1;
  }
  // Discs are written in order, and the run stops at the first failure; files already written for
  // earlier discs stay.
  for (std::size_t d = 0; d < discs.plan.discs.size(); ++d) {
    const disc::Status written = disc::WriteDiscFiles(discs, d);
    if (!written.ok) {
      Complain(written.message);
      return 1;
    }
  }

  std::fflush(stdout);
  PrintLine("\n" + disc::PlanHeading(discs));
  for (std::size_t d = 0; d < discs.plan.discs.size(); ++d) {
    for (const std::string& text : disc::DiscLines(discs, d)) PrintLine(text);
  }
  PrintLine(disc::BurnClosingLine());
  PrintLine("The tracks were read back: " + check.Summary() + ".");
  // Runs after the plan is printed and starts counting at the number of discs planned.
  NameLeftoverPlans(line.directory, discs.plan.discs.size());
  // Elapsed time is measured from `start`, which the caller passes in.
  std::printf("\nDone in %lld seconds\n", static_cast<long long>(std::time(nullptr) - start));
  std::fflush(stdout);
  return 0;
}

}  // namespace driver
