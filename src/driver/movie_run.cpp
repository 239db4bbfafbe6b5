#include "driver/movie_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/converted_movie.h"
#include "convert/report.h"
#include "driver/disc_warnings.h"
#include "driver/track_cuts.h"
#include "driver/track_loop.h"
#include "movie/movie_source.h"
#include "platform/console_text.h"
#include "track/track_file.h"

namespace driver {
namespace {

void ReportSkips(const SkipCounts& skips, std::int32_t frames) {
  const std::int64_t skipped = skips.no_picture + skips.no_sound;
  if (skipped == 0) return;
  std::string text = std::to_string(skipped) + " of " + std::to_string(frames) +
                     " frames were skipped (" + std::to_string(skips.no_picture) +
                     " without a picture, " + std::to_string(skips.no_sound) +
                     " without sound); the tracks hold only the others";
  Complain(text);
}

// A track holds at most what a WAV file's 32-bit sizes can say.
bool TracksFit(const CommandLine& line, std::int32_t frames, const std::string& movie) {
  const std::int64_t largest_track =
      line.frames_per_track > 0 ? std::min<std::int64_t>(line.frames_per_track, frames) : frames;
  if (largest_track <= track::kMaxRecordsPerTrack) return true;
  Complain("a track of " + std::to_string(largest_track) + " frames would pass the 4 GiB " +
           "a WAV file can hold; give at most " + std::to_string(track::kMaxRecordsPerTrack) +
           " frames per track, for example: kestrix \"" + movie + "\" " +
           std::to_string(track::kMaxRecordsPerTrack));
  return false;
}

// The tracks of a movie of a --discs set: cut at its chapters or the
// number given, numbered on from the tracks before.
void CutForSet(TrackRun& run, const CommandLine& line, const std::vector<std::int32_t>& chapters,
               MovieInSet& set) {
  const std::optional<std::int32_t> given =
      line.frames_given ? std::optional<std::int32_t>(line.frames_per_track) : std::nullopt;
  TrackCuts cuts = CutTracks(run.frames, chapters, given, set.shortest, set.longest);
  run.starts = std::move(cuts.starts);
  set.how = cuts.how;
  run.first_track = set.first_track;
  run.name_leftovers = set.last_movie;
}

// Writes the tracks of `run` (its source and frames set): cut as a set's
// movie is, or by the number given. A set's own cuts fit a disc, and so a
// WAV file; a number given is refused where a track would not fit one.
bool WriteMovieTracks(TrackRun& run, const CommandLine& line, const std::vector<std::int32_t>& chapters,
                      MovieInSet* set, SkipCounts& skips) {
  run.frames_per_track = line.frames_per_track;
  run.directory = line.directory;
  if (set) CutForSet(run, line, chapters, *set);
  if ((!set || line.frames_given) && !TracksFit(line, run.frames, line.movie)) return false;
  return WriteTracks(run, skips, set ? &set->last_track : nullptr);
}

// What a run says once a movie's tracks are all written.
void Finished(const TrackRun& run, std::time_t start, const MovieInSet* set, const std::string& name) {
  if (!set) {
    std::printf("\nDone in %lld seconds\n", static_cast<long long>(std::time(nullptr) - start));
    std::fflush(stdout);
    WarnAboutDiscs(run);
    return;
  }
  const int first = run.first_track, last = set->last_track;
  std::string text = first == last ? "track " + std::to_string(first)
                                   : "tracks " + std::to_string(first) + " to " + std::to_string(last);
  switch (set->how) {
    case CutRule::kChapters: text += ", at its chapters"; break;
    case CutRule::kMinutes: text += first == last ? "" : ", a minute each (it has no chapters)"; break;
    case CutRule::kNumberGiven: text += first == last ? "" : ", " + std::to_string(run.frames_per_track) + " frames each"; break;
  }
  // A blank line before the next movie's report.
  platform::PrintF(stdout, "\n\"%s\": %s\n%s", name.c_str(), text.c_str(), set->last_movie ? "" : "\n");
  std::fflush(stdout);
}

// Whether a movie prepared for the player is to be converted all the same,
// because an option asks for what it is not, or for a part or another
// sound of it. --level, --bars and --deinterlace are about converting and
// do not: a prepared movie is taken as it is.
bool OptionsAskConversion(const CommandLine& line, const movie::MovieProbe& probe) {
  if (line.fit != FitChoice::kStretch) return true;
  // A stretch, or a sound stream asked for, is cut or chosen by the
  // converter (it gives a prepared movie's frames unchanged).
  if (line.start || line.end || line.sound_stream > 0 || !line.language.empty()) return true;
  // Subtitles asked for are burnt in by the converter; a prepared movie
  // (an AVI file) has none of its own for `auto` to find.
  if (line.subtitles != convert::SubtitleChoice::kOff && line.subtitles != convert::SubtitleChoice::kAuto)
    return true;
  switch (line.sound) {
    case SoundChoice::kMovieOwn: return false;
    case SoundChoice::kU8Stereo: return !(probe.sound_channels == 2 && probe.sound_bits == 8);
    case SoundChoice::kS16Mono: return !(probe.sound_channels == 1 && probe.sound_bits == 16);
  }
  return false;
}

// A movie that is not prepared for the player, or one that is (`prepared`)
// whose fit or sound format an option changes: converted while it is read,
// when this build can. A prepared movie's own sound level and picture edges
// are kept unless --level or --bars ask otherwise: whoever prepared it by
// hand chose them.
int RunConverted(const CommandLine& line, bool prepared, std::time_t start, MovieInSet* set) {
  const std::string name = movie::CleanMovieName(line.movie);
  if (!convert::ConversionAvailable()) {
    Complain("\"" + name + "\" is not an AVI movie prepared for the player (9 frames a second, " +
             "8,820 Hz PCM sound in 8-bit stereo or 16-bit mono), and this build cannot " +
             "convert it; prepare it first, for example: ffmpeg -i \"" + name +
             "\" -vf \"scale=432:160,fps=9\" -c:v rawvideo -pix_fmt bgr24 -ar 8820 -ac 2 " +
             "-c:a pcm_u8 movie.avi");
    return 1;
  }
  convert::Options options;
  options.fit = line.fit == FitChoice::kPad    ? convert::Fit::kPad
                : line.fit == FitChoice::kCrop ? convert::Fit::kCrop
                                               : convert::Fit::kStretch;
  options.sound = line.sound == SoundChoice::kS16Mono ? convert::SoundFormat::kS16Mono
                                                      : convert::SoundFormat::kU8Stereo;
  options.silence = line.silence;
  options.full_decode = line.full_decode;
  options.level = line.level == LevelChoice::kDefault
                      ? options.sound == convert::SoundFormat::kU8Stereo && !prepared
                      : line.level == LevelChoice::kOn;
  options.cut_bars = line.bars_given || !prepared ? line.cut_bars : false;
  options.deinterlace = line.deinterlace;
  options.sound_stream = line.sound_stream;
  options.language = line.language;
  options.start = line.start.value_or(0);
  options.end = line.end.value_or(-1);
  options.subtitles = line.subtitles;
  options.subtitle_stream = line.subtitle_stream;
  options.subtitle_language = line.subtitle_language;
  options.subtitle_file = line.subtitle_file;
  convert::ConvertedMovie movie;
  if (!convert::OpenConverted(movie, name, options)) {
    Complain(movie.problem);
    return 1;
  }
  convert::PrintReport(movie, name);
  Complain(convert::ConversionLine(movie));
  if (!movie.facts.subtitles_left_out.empty())
    Complain("the forced subtitles of \"" + name + "\" are not burnt in: " + movie.facts.subtitles_left_out);
  if (const std::string cut = convert::StopsShortText(movie.facts, name); !cut.empty()) Complain(cut);
  convert::PrintStreams(movie);

  TrackRun run;
  run.source = convert::AsFrameSource(movie);
  run.frames = convert::FrameCount(movie);
  SkipCounts skips;
  const bool done = WriteMovieTracks(run, line, movie.facts.chapters, set, skips);
  const std::int32_t damaged_sound = convert::FramesWithDamagedSound(movie);
  convert::CloseConverted(movie);
  if (!done) return 1;
  ReportSkips(skips, run.frames);
  // Silence keeps the frames and the sound after them in step, so these
  // frames are written; the user hears the hole and should know why.
  if (damaged_sound > 0)
    Complain("the sound of " + std::to_string(damaged_sound) + " of " + std::to_string(run.frames) +
             " frames could not be decoded (\"" + name + "\" is damaged there); those frames hold silence");
  Finished(run, start, set, name);
  return 0;
}

// A movie prepared for the player, read through the video-file library.
int RunPrepared(const CommandLine& line, const movie::MovieProbe& probe, std::time_t start, MovieInSet* set) {
  AVIFileInit();
  movie::MovieSource movie;
  if (!movie::OpenMovie(movie, line.movie)) {
    std::string text = movie.problem;
    if (probe.kind == movie::MovieKind::kNoSound) text += "; --silence gives it silent tracks";
    Complain(text);
    movie::CloseMovie(movie);
    AVIFileExit();
    return 1;
  }
  if (!movie.problem.empty()) Complain(movie.problem + "; every frame will be skipped");

  TrackRun run;
  run.source = movie::AsFrameSource(movie);
  run.frames = movie::FrameCount(movie);
  SkipCounts skips;
  const bool done = WriteMovieTracks(run, line, {}, set, skips);
  movie::CloseMovie(movie);
  if (!done) {
    AVIFileExit();
    return 1;
  }
  ReportSkips(skips, run.frames);
  Finished(run, start, set, movie::CleanMovieName(line.movie));
  AVIFileExit();
  return 0;
}
}  // namespace

int RunMovie(const CommandLine& line, std::time_t start, MovieInSet* set) {
  const movie::MovieProbe probe = movie::ProbeMovie(line.movie);
  const bool convert = probe.kind == movie::MovieKind::kToConvert ||
                       (probe.kind == movie::MovieKind::kNoSound && line.silence) ||
                       (probe.kind == movie::MovieKind::kPrepared && OptionsAskConversion(line, probe));
  return convert ? RunConverted(line, probe.kind == movie::MovieKind::kPrepared, start, set)
                 : RunPrepared(line, probe, start, set);
}

}  // namespace driver
