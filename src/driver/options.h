// The kestrix command line: options, the movie and the frames-per-track
// number.
//
//   kestrix [options] MOVIE [framesPerTrack]
//   kestrix --discs [options] MOVIE... [framesPerTrack]
//
// Options may stand before or after the movie; "--" ends them, so a movie
// whose name starts with '-' is given after it. An argument of '-' followed
// by a digit is a (negative) number, not an option, and "-" alone is a name.
// The frames-per-track text is read as atoi reads it (ParseFramesPerTrack);
// a text that is not a plain number gets a warning saying how it was read.
// Positional arguments after the second are ignored, with a warning.
// With --discs every positional argument is a movie, but a last one that is
// a plain number (after at least one movie) is the frames per track.
// --disc-minutes belongs to --discs alone.
//
// ParseCommandLine never prints. A bad command line (an unknown option, a
// missing or bad value, options without a movie) leaves `error` set to the
// one line that names the problem; the caller prints it with the usage and
// ends with status 2.
#ifndef KESTRIX_DRIVER_OPTIONS_H_
#define KESTRIX_DRIVER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/engine_api.h"

namespace driver {

enum class SoundChoice { kMovieOwn, kU8Stereo, kS16Mono };
enum class FitChoice { kStretch, kPad, kCrop };
// --level: unset takes the sound format's default (on for 8-bit stereo, off
// for 16-bit mono).
enum class LevelChoice { kDefault, kOn, kOff };

struct CommandLine {
  bool help = false;
  bool version = false;
  bool any_option = false;       // anything but the two positional arguments
  char* movie = nullptr;         // the argv entry itself; null when not given
  std::int32_t frames_per_track = 0;
  SoundChoice sound = SoundChoice::kMovieOwn;  // no --sound given
  FitChoice fit = FitChoice::kStretch;
  bool fit_given = false;
  bool silence = false;
  bool full_decode = false;      // no decoding shortcuts that change pictures
  LevelChoice level = LevelChoice::kDefault;
  bool cut_bars = true;          // --bars cut (keep: false)
  bool bars_given = false;
  bool deinterlace = true;       // --deinterlace auto (off: false)
  // Which sound: --sound-stream N (from 1; 0 not given) or --language LANG.
  int sound_stream = 0;
  std::string language;
  // --subtitles: off, auto (the default), a stream number, a language or a
  // file.
  convert::SubtitleChoice subtitles = convert::SubtitleChoice::kAuto;
  int subtitle_stream = 0;
  std::string subtitle_language;
  std::string subtitle_file;
  // --start and --end, in seconds.
  std::optional<double> start, end;
  std::string directory;         // -C DIR; empty for the current folder
  // --discs: the movies (the first is also `movie`), cut, planned and
  // checked in one run.
  bool discs = false;
  std::vector<char*> movies;
  bool frames_given = false;     // a frames-per-track number came
  std::string disc_minutes = "80";  // --disc-minutes, as given
  double disc_minutes_value = 80;
  std::vector<std::string> warnings;
  std::string error;             // set for a bad command line
};

CommandLine ParseCommandLine(int argc, char** argv);

// "usage: kestrix [options] MOVIE [framesPerTrack]"
extern const char kUsageLine[];
// The text --help prints.
extern const char kHelpText[];

}  // namespace driver

#endif  // KESTRIX_DRIVER_OPTIONS_H_
