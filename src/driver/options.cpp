/*
 * Turns the arguments into a CommandLine: ParseCommandLine reads them once, splits each option
 * into a name and a value, writes the value into the line's fields, and keeps the other arguments
 * aside until the end, when the movie, the movie list of --discs and the frames per track are
 * drawn from them. A bad argument never stops the reading: the first failure is kept in line.error
 * and later ones are dropped, while arguments that still allow a run go into line.warnings.
 * kUsageLine and kHelpText hold the usage line and the help.
 */
#include "driver/options.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string_view>

#include "convert/languages.h"
#include "driver/frames_argument.h"
#include "driver/time_argument.h"
#include "platform/file_names.h"
#include "track/cd_layout.h"

namespace driver {

const char kUsageLine[] = "usage: kestrix [options] MOVIE [framesPerTrack]";

// The figures it states hang together: nine frame records a second make the 540 frames of a
// one-minute track.
const char kHelpText[] =
    "usage: kestrix [options] MOVIE [framesPerTrack]\n"
    "       kestrix --discs [options] MOVIE... [framesPerTrack]\n"
    "\n"
    "Making discs in one step: 'kestrix --discs movie.mp4' cuts the movie into\n"
    "tracks at its chapters (a minute a track without chapters), plans the\n"
    "audio CDs (\"QMT Disc 1.toc\" and \"QMT Disc 1.cue\" beside the tracks),\n"
    "reads the tracks back and says how to burn each disc. Several movies\n"
    "(episodes) share one set of discs, their tracks numbered on.\n"
    "\n"
    "Writes MOVIE as CD-audio tracks \"QMT Track 01.wav\", \"QMT Track 02.wav\", ...\n"
    "for the player that shows a movie from an audio CD: nine frame records a\n"
    "second, each with a 432 x 160 picture mosaic and the frame's own sound.\n"
    "Each track holds framesPerTrack frames (540 make one minute); without the\n"
    "number, or with 0 or less, one track holds every frame.\n"
    "\n"
    "Any movie FFmpeg reads (MP4, MKV, MOV, WebM, AVI, ...) is converted while it\n"
    "is read: pictures to 9 frames a second, sound to 8,820 Hz. An AVI prepared\n"
    "for the player (9 frames a second, 8,820 Hz PCM sound in 8-bit stereo or\n"
    "16-bit mono) is taken as it is.\n"
    "\n"
    "Options:\n"
    "  -C, --directory DIR  write the tracks into DIR instead of the current folder\n"
    "      --discs          cut at the chapters, plan the discs and check the tracks\n"
    "      --disc-minutes M what a blank disc holds, in minutes (default 80;\n"
    "                       decimals allowed), with --discs\n"
    "      --sound FORMAT   sound of a converted movie: u8-stereo (8-bit stereo,\n"
    "                       the default) or s16-mono (16-bit mono)\n"
    "      --fit MODE       picture shape of a converted movie: stretch (the whole\n"
    "                       picture, the default), pad (proportions kept, black\n"
    "                       bars) or crop (proportions kept, edges cut)\n"
    "      --level MODE     sound of a converted movie levelled for 8 bits (dialog\n"
    "                       near -17 dBFS, peaks held under full scale): on (the\n"
    "                       default for u8-stereo) or off (the default for s16-mono)\n"
    "      --bars MODE      black bars at the picture's edges: cut (the default)\n"
    "                       or keep\n"
    "      --deinterlace MODE\n"
    "                       interlaced pictures shown a field at a time: auto\n"
    "                       (the default) or off\n"
    "      --language LANG  the sound in language LANG (ISO 639: fr, fre or fra);\n"
    "                       by default the movie's default sound, leaving out\n"
    "                       audio description and commentary\n"
    "      --sound-stream N the Nth sound stream (from 1, as the report lists them)\n"
    "      --subtitles WHICH\n"
    "                       subtitles burnt into the pictures: auto (the default:\n"
    "                       the movie's forced subtitles in the sound's language),\n"
    "                       off, a subtitle stream's number, a language (ISO 639),\n"
    "                       or a file (.srt, .ass, .ssa, .vtt)\n"
    "      --start TIME     convert from TIME on, in seconds (90.5) or as\n"
    "                       [[hh:]mm:]ss[.fff] (1:30:00)\n"
    "      --end TIME       convert up to TIME (the frame at TIME left out)\n"
    "      --silence        give a movie without sound silent tracks\n"
    "      --full-decode    decode a converted movie's pictures in full, deblocking\n"
    "                       included (slower; by default the deblocking that the\n"
    "                       player's 432 x 160 pictures cannot show is left out)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "  --                   end of options (for a movie whose name starts with -)\n"
    "\n"
    "Exit status: 0 when every frame was processed (frames that cannot be read\n"
    "are skipped and counted on standard error), 1 when the movie or a track\n"
    "fails, 2 for a bad command line.\n"
    "\n"
    "Examples:\n"
    "  kestrix --discs movie.mp4       tracks at the chapters and the discs to burn\n"
    "  kestrix --discs ep1.mkv ep2.mkv two episodes on one set of discs\n"
    "  kestrix movie.mp4 540           one-minute tracks of movie.mp4 in this folder\n";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and one or more digits, nothing else.
bool IsPlainNumber(std::string_view text) {
  // A sign alone is refused, since it leaves nothing; "12", "-3" and "+0" pass, "1.5" and "12a" do
  // not.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Options are "-x", "-xVALUE", "--name" and "--name=VALUE"; "-" alone and
// "-5" (a negative number) are positional.
bool LooksLikeOption(const char* arg) {
  // arg[1] is read only once arg[0] is '-', where at least the terminating null follows; "-" is
  // positional by that null, "-5" by its digit, while "-x" and "--discs" are options.
  return arg[0] == '-' && arg[1] != '\0' && !IsDigit(arg[1]);
}

// --subtitles WHICH: off, auto, a stream number, a language, or a file.
// A name that is a file, or that has a dot or a folder in it, is a file;
// a file that does not exist is named by the converter, which reads it.
template <typename Fail>
void ParseSubtitles(std::string_view v, CommandLine& line, Fail& fail) {
  using convert::SubtitleChoice;
  // Each --subtitles starts again from auto, so the last one given decides the choice, and "auto"
  // needs no branch of its own.
  line.subtitles = SubtitleChoice::kAuto;
  if (v == "off") {
    line.subtitles = SubtitleChoice::kOff;
  } else if (v == "auto") {
  } else if (IsPlainNumber(v) && v[0] != '-' && v[0] != '+' && v.size() <= 6) {
    // Only unsigned runs of at most six digits get here, so the value stays below 1,000,000; a
    // value under 1 is refused just below.
    line.subtitle_stream = ParseFramesPerTrack(std::string(v).c_str());
    if (line.subtitle_stream < 1) {
      fail("--subtitles takes a stream number from 1, not '" + std::string(v) + "'");
    } else {
      line.subtitles = SubtitleChoice::kStream;
    }
  } else if (platform::FileSize(std::string(v)) || v.find_first_of("./\\") != std::string_view::npos) {
    // A name of an existing file, or any name with a dot, slash or backslash, is a file even when
    // missing, so "subs.srt" or "./en" is never read as a language, and a file named "en" in the
    // folder wins over the language.
    line.subtitles = SubtitleChoice::kFile;
    line.subtitle_file = v;
  } else if (convert::LooksLikeLanguage(v)) {
    line.subtitles = SubtitleChoice::kLanguage;
    line.subtitle_language = v;
  } else {
    fail("--subtitles takes off, auto, a stream number, a language (ISO 639: en, eng) or a subtitle file, not '" +
         std::string(v) + "'");
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // Arguments that are not options, in order, kept until every option is read, since what they
  // mean depends on --discs, which may come after them.
  std::vector<char*> positional;
  bool options_ended = false;
  // Set only by a --disc-minutes that was accepted, so that it can be refused after the loop when
  // --discs is missing.
  bool minutes_given = false;

  // Only the first failure is kept; the loop goes on to the end, so a later --help or --version is
  // still recorded.
  auto fail = [&line](std::string text) {
    if (line.error.empty()) line.error = std::move(text);
  };

  for (int k = 1; k < argc; ++k) {
    char* arg = argv[k];
    // After "--", or for an argument that does not look like an option, the argument is
    // positional; "-5" and "-" land here.
    if (options_ended || !LooksLikeOption(arg)) {
      positional.push_back(arg);
      continue;
    }
    // Set for "--" too, which is checked after; without --discs, a missing movie is an error only
    // when this is set.
    line.any_option = true;
    std::string_view text(arg);
    if (text == "--") {
      options_ended = true;
      continue;
    }

    // Split "--name=value" and "-Cvalue".
    std::string_view name = text;
    const char* inline_value = nullptr;
    // Only long options split at '=': "--directory=out" gives "--directory" and "out". A short
    // option longer than two characters keeps its first two as the name, so "-Cout" gives "-C" and
    // "out", and "-hx" gives "-h" with "x", which no_value refuses.
    if (text.starts_with("--")) {
      if (const char* eq = std::strchr(arg, '=')) {
        name = std::string_view(arg, static_cast<std::size_t>(eq - arg));
        inline_value = eq + 1;
      }
    } else if (text.size() > 2) {
      name = text.substr(0, 2);
      inline_value = arg + 2;
    }
    // Answers the inline value, or consumes the next argument and moves k past it, so "-C -x"
    // takes "-x" as the folder; with nothing left it keeps an error and answers null, and each
    // caller then sets nothing.
    auto value = [&]() -> const char* {
      if (inline_value) return inline_value;
      if (k + 1 < argc) return argv[++k];
      fail("option '" + std::string(name) + "' needs a value");
      return nullptr;
    };
    // Flags refuse an inline value: "--silence=yes" is an error rather than a silence.
    auto no_value = [&]() {
      if (inline_value) {
        fail("option '" + std::string(name) + "' takes no value");
      }
    };

    if (name == "-h" || name == "--help") {
      no_value();
      line.help = true;
    } else if (name == "--version") {
      no_value();
      line.version = true;
    } else if (name == "--silence") {
      no_value();
      line.silence = true;
    } else if (name == "--full-decode") {
      no_value();
      line.full_decode = true;
    } else if (name == "-C" || name == "--directory") {
      if (const char* dir = value()) {
        // An empty value, as in "--directory=", is refused.
        if (*dir == '\0') fail("option '" + std::string(name) + "' needs a folder name");
        line.directory = dir;
      }
    } else if (name == "--discs") {
      no_value();
      line.discs = true;
    } else if (name == "--disc-minutes") {
      if (const char* v = value()) {
        // The minutes must parse and DiscCapacity must give more than zero for them; the text is
        // kept as given beside its parsed value.
        const std::optional<double> minutes = track::ParseMinutes(v);
        if (minutes && track::DiscCapacity(*minutes) > 0) {
          line.disc_minutes = v;
          line.disc_minutes_value = *minutes;
          minutes_given = true;
        } else {
          fail("--disc-minutes takes a number of minutes a disc holds, such as 80 or 74.5, not '" +
               std::string(v) + "'");
        }
      }
    } else if (name == "--sound") {
      if (const char* v = value()) {
        const std::string_view s(v);
        if (s == "u8-stereo") {
          line.sound = SoundChoice::kU8Stereo;
        } else if (s == "s16-mono") {
          line.sound = SoundChoice::kS16Mono;
        } else {
          fail("--sound takes u8-stereo or s16-mono, not '" + std::string(s) + "'");
        }
      }
    } else if (name == "--fit") {
      if (const char* v = value()) {
        const std::string_view s(v);
        // Records that --fit appeared, whatever value followed.
        line.fit_given = true;
        if (s == "stretch") {
          line.fit = FitChoice::kStretch;
        } else if (s == "pad") {
          line.fit = FitChoice::kPad;
        } else if (s == "crop") {
          line.fit = FitChoice::kCrop;
        } else {
          fail("--fit takes stretch, pad or crop, not '" + std::string(s) + "'");
        }
      }
    } else if (name == "--level") {
      if (const char* v = value()) {
        const std::string_view s(v);
        if (s == "on") {
          line.level = LevelChoice::kOn;
        } else if (s == "off") {
          line.level = LevelChoice::kOff;
        } else {
          fail("--level takes on or off, not '" + std::string(s) + "'");
        }
      }
    } else if (name == "--bars") {
      if (const char* v = value()) {
        const std::string_view s(v);
        if (s == "cut" || s == "keep") {
          // bars_given lets a chosen value tell apart from the default: the movie run cuts a
          // prepared movie's bars only when --bars was given.
          line.cut_bars = s == "cut";
          line.bars_given = true;
        } else {
          fail("--bars takes cut or keep, not '" + std::string(s) + "'");
        }
      }
    } else if (name == "--deinterlace") {
      if (const char* v = value()) {
        const std::string_view s(v);
        if (s == "auto" || s == "off") {
          // auto is kept as true and off as false.
          line.deinterlace = s == "auto";
        } else {
          fail("--deinterlace takes auto or off, not '" + std::string(s) + "'");
        }
      }
    } else if (name == "--language") {
      if (const char* v = value()) {
        if (!convert::LooksLikeLanguage(v))
          fail("--language takes an ISO 639 code (fr, fre or fra), not '" + std::string(v) + "'");
        line.language = v;
      }
    } else if (name == "--sound-stream") {
      if (const char* v = value()) {
        const std::string_view s(v);
        // Only unsigned runs of one to six digits worth at least 1 pass, so "+2", "-1", "2.5" and
        // "1234567" are refused.
        if (!IsPlainNumber(s) || s[0] == '-' || s[0] == '+' || s.size() > 6 || ParseFramesPerTrack(v) < 1) {
          fail("--sound-stream takes a stream number from 1, not '" + std::string(s) + "'");
        } else {
          line.sound_stream = ParseFramesPerTrack(v);
        }
      }
    } else if (name == "--subtitles") {
      if (const char* v = value()) ParseSubtitles(v, line, fail);
    } else if (name == "--start" || name == "--end") {
      if (const char* v = value()) {
        const std::optional<double> t = ParseTime(v);
        // The parsed seconds, or nothing when they do not parse, go to start or end as the
        // option's name says.
        if (!t) fail(std::string(name) + " takes seconds (90.5) or [[hh:]mm:]ss[.fff] (1:30:00), not '" + v + "'");
        (name == "--start" ? line.start : line.end) = t;
      }
    } else {
      fail("unknown option '" + std::string(name) + "'");
    }
  }

  // These checks need the whole line, so they come after the loop; "--disc-minutes 74 --discs
  // a.mp4" passes, as the order of the options does not matter.
  if (minutes_given && !line.discs) fail("--disc-minutes goes with --discs");
  if (line.sound_stream > 0 && !line.language.empty()) fail("give --sound-stream or --language, not both");
  // Equal times are refused too: --start 60 --end 60 would leave no frame, as the frame at the end
  // time is left out.
  if (line.start && line.end && *line.start >= *line.end) fail("--start must be before --end");
  if (line.discs) {
    // A last plain number is frames per track only when something comes before it: "--discs 12 34"
    // makes 12 the movie and 34 the count, while "--discs 12" takes 12 as a movie.
    if (positional.size() > 1 && IsPlainNumber(positional.back())) {
      line.frames_per_track = ParseFramesPerTrack(positional.back());
      line.frames_given = true;
      positional.pop_back();
    }
    // Every positional left is a movie, in the order given; line.movie is the first.
    line.movies = positional;
    if (!positional.empty()) line.movie = positional[0];
    if (!line.movie && !line.help && !line.version) fail("no movie given");
    // (A file's subtitles are timed for one movie.)
    if (positional.size() > 1 && line.subtitles == convert::SubtitleChoice::kFile)
      fail("a subtitle file goes with one movie, not the " + std::to_string(positional.size()) + " given with --discs");
    // A --discs line ends here, so its extra arguments draw none of the warnings below.
    return line;
  }
  if (!positional.empty()) line.movie = positional[0];
  // The second positional is taken as frames per track in every case; text that is not a plain
  // number, such as "1.5", is still read by ParseFramesPerTrack and a warning says what number it
  // gave.
  if (positional.size() > 1) {
    line.frames_given = true;
    const char* text = positional[1];
    line.frames_per_track = ParseFramesPerTrack(text);
    if (!IsPlainNumber(text)) {
      line.warnings.push_back("'" + std::string(text) + "' is read as " +
                              std::to_string(line.frames_per_track) +
                              (line.frames_per_track == 1 ? " frame per track" : " frames per track"));
    }
  }
  // Arguments past the second are named and dropped: without --discs only one movie is run.
  for (std::size_t k = 2; k < positional.size(); ++k) {
    line.warnings.push_back("ignoring the extra argument '" + std::string(positional[k]) + "'");
  }
  // A bare "kestrix" with no argument keeps no error and leaves the movie null, while an option
  // with no movie, such as "kestrix --silence", is an error.
  if (!line.movie && line.any_option && !line.help && !line.version) fail("no movie given");
  return line;
}

}  // namespace driver
