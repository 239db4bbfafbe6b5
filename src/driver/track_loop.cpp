/*
 * Cuts a movie's frames into numbered track files, one open file at a time, and says on standard
 * error how any run that does not finish ended. WriteTracks gets its encoder and one output buffer
 * first, then for each track number opens the file and writes records until the track's end, the
 * last frame, a stop signal, a write failure or a source fault. The frame counter runs on across
 * tracks, and every exit once the loop has begun reports which tracks are complete.
 */
#include "driver/track_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "driver/progress.h"
#include "driver/stop_signals.h"
#include "driver/track_folder.h"
#include "platform/console_text.h"
#include "platform/file_names.h"
#include "track/track_encoder.h"
#include "track/track_file.h"

namespace driver {
namespace {

// This one buffer is handed to each track file in turn as its stdio buffer.
constexpr std::size_t kTrackBufferBytes = 1024 * 1024;

// What the tracks before track t are.
std::string CompleteTracks(int t) {
  // Tracks are counted from 1: t of 4 gives "tracks 1 to 3 are complete".
  if (t == 1) return "no track is complete";
  if (t == 2) return "track 1 is complete";
  return "tracks 1 to " + std::to_string(t - 1) + " are complete";
}

}  // namespace

void Complain(const std::string& text) {
  std::fflush(stdout);
  platform::PrintF(stderr, "kestrix: %s\n", text.c_str());
}

std::string TrackName(int t) {
  char name[32];
  // Thirty-two bytes hold the name for any int; %02d pads only to two digits, so 7 gives "07" and
  // 100 gives "100".
  std::snprintf(name, sizeof name, "QMT Track %02d.wav", t);
  return name;
}

std::string TrackPath(const std::string& directory, int t) {
  if (directory.empty()) return TrackName(t);
  return platform::JoinName(directory, TrackName(t));
}

bool WriteTracks(const TrackRun& run, SkipCounts& skips, int* last_track) {
  // Everything the loop needs is had before the first track is begun.
  std::unique_ptr<track::TrackEncoder> encoder(new (std::nothrow) track::TrackEncoder(run.source));
  std::unique_ptr<char[]> track_buffer(new (std::nothrow) char[kTrackBufferBytes]);
  if (!encoder || !track_buffer) {
    Complain("not enough memory to write the tracks; no track was begun");
    return false;
  }
  ProgressPrinter progress(stdout);
  const std::int32_t frames = run.frames;
  // Zero or less never ends a track early: one track holds every frame.
  const std::int64_t per_track = run.frames_per_track > 0 && run.starts.empty()
                                     ? std::int64_t{run.frames_per_track}
                                     : std::numeric_limits<std::int64_t>::max();

  StopSignals stop;
  // The frame number is not reset per track: track 2 begins at the frame where track 1 stopped.
  std::int32_t i = 0;
  for (int t = run.first_track;; ++t) {
    const std::string name = TrackPath(run.directory, t);
    // This is set before each track is tried, so a failure on track t leaves *last_track at the
    // track before it.
    if (last_track) *last_track = t - 1;
    // Where this track ends when the tracks are cut at given frames.
    const std::size_t k = static_cast<std::size_t>(t - run.first_track);
    // With starts {0, 100, 250} and first_track 1, track 1 ends before frame 100 and track 2
    // before frame 250, while track 3, having no next start, runs to the last frame.
    const std::int64_t track_end =
        k + 1 < run.starts.size() ? std::int64_t{run.starts[k + 1]} : std::numeric_limits<std::int64_t>::max();
    if (stop.Requested() != 0) {
      Complain("stopped by " + StopSignalName(stop.Requested()) + " before \"" + name +
               "\" was begun; " + CompleteTracks(t));
      NameLeftoverTracks(run.directory, t - 1);
      stop.EndAsAsked();
      return false;
    }
    std::FILE* file = platform::OpenFile(name, "wb");
    if (!file) {
      // errno is saved before PrintF can change it.
      const int error = errno;
      platform::PrintF(stdout, "\nCould Not open output file: --%s--\n\n", name.c_str());
      Complain("cannot create \"" + name + "\": " + std::strerror(error));
      NameLeftoverTracks(run.directory, t);
      return false;
    }
    // The buffer lives as long as the function, so it outlasts every file it is given to.
    std::setvbuf(file, track_buffer.get(), _IOFBF, kTrackBufferBytes);

    bool written = track::BeginTrackFile(file);
    std::int64_t in_track = 0;
    bool stopped = false;
    const char* fault = nullptr;  // the source cannot go on
    while (written) {
      if (stop.Requested() != 0) {
        stopped = true;
        break;
      }
      progress.Frame(i, frames);
      switch (track::WriteFrameRecord(*encoder, i, file)) {
        case track::RecordResult::kWritten: break;
        // A record past the last frame, which is the one record a movie of no frames gets, is not
        // counted as a skip.
        case track::RecordResult::kNoPicture: skips.no_picture += i < frames; break;
        case track::RecordResult::kNoSound: skips.no_sound += i < frames; break;
        case track::RecordResult::kWriteFailed: written = false; break;
      }
      // The source is asked after each record; a non-null answer is its reason for stopping and
      // leaves the track unwritten.
      if (run.source.fault && (fault = run.source.fault(run.source.context)) != nullptr) {
        written = false;
        break;
      }
      ++i;
      // The counters move on before the checks, so the frame just written belongs to this track,
      // and any one of the three conditions ends it.
      if (++in_track == per_track || i >= frames || i >= track_end) break;
    }
    // errno is taken here, before fclose or the removal can change it.
    int error = errno;
    if (stopped) {
      std::fclose(file);
      const bool removed = platform::RemoveFile(name) == 0;
      Complain("stopped by " + StopSignalName(stop.Requested()) + " before frame " +
               std::to_string(i + 1) + " of " + std::to_string(frames) +
               "; the unfinished track \"" + name + "\" " +
               (removed ? "was removed" : "is incomplete") + "; " + CompleteTracks(t));
      NameLeftoverTracks(run.directory, t);
      stop.EndAsAsked();
      return false;
    }
    if (written) {
      written = track::FinishTrackFile(file);
      error = errno;
    } else {
      std::fclose(file);
    }
    // A source fault is reported with its own text instead of errno's.
    if (!written && fault) {
      const bool removed = std::remove(name.c_str()) == 0;
      Complain(std::string(fault) + " at frame " + std::to_string(i + 1) + " of " + std::to_string(frames) +
               "; the unfinished track \"" + name + "\" " + (removed ? "was removed" : "is incomplete") + "; " +
               CompleteTracks(t));
      NameLeftoverTracks(run.directory, t);
      return false;
    }
    if (!written) {
      const bool removed = platform::RemoveFile(name) == 0;
      std::string text = "cannot write \"" + name + "\": " + std::strerror(error) + "; ";
      text += removed ? "the unfinished track was removed" : "the unfinished track is incomplete";
      if (t > 1) text += "; " + CompleteTracks(t);
      Complain(text);
      NameLeftoverTracks(run.directory, t);
      return false;
    }
    // The run ends well only once the last frame is written; otherwise the loop goes on with track
    // t + 1, starting at frame i.
    if (i >= frames) {
      if (stop.Requested() != 0) {
        Complain("stopped by " + StopSignalName(stop.Requested()) +
                 " as the last track was finished; " + CompleteTracks(t + 1));
      }
      if (run.name_leftovers) NameLeftoverTracks(run.directory, t);
      stop.EndAsAsked();
      if (last_track) *last_track = t;
      return true;
    }
  }
}

}  // namespace driver
