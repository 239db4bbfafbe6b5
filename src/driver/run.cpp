#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "convert/converted_movie.h"
#include "convert/report.h"
#include "driver/address_space.h"
#include "driver/disc_warnings.h"
#include "driver/folder_lock.h"
#include "driver/options.h"
#include "driver/own_console.h"
#include "driver/stop_signals.h"
#include "driver/track_folder.h"
#include "driver/track_loop.h"
#include "movie/movie_source.h"
#include "platform/console_text.h"
#include "platform/file_names.h"
#include "track/track_file.h"

namespace driver {
namespace {

constexpr std::size_t kConsoleBufferBytes = 64 * 1024;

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

// The folder named by -C must be there to take the tracks.
bool DirectoryUsable(const std::string& directory) {
  if (directory.empty()) return true;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(platform::PathOf(directory), error);
  if (error) {
    Complain("cannot write tracks into \"" + directory + "\": " + error.message());
    return false;
  }
  if (!std::filesystem::is_directory(status)) {
    Complain("cannot write tracks into \"" + directory + "\": it is not a folder");
    return false;
  }
  return true;
}

// The folder as a message names it.
std::string FolderName(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path path =
      directory.empty() ? std::filesystem::current_path(error) : platform::PathOf(directory);
  return "\"" + (error ? std::string(".") : platform::NameOf(path)) + "\"";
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
int RunConverted(const CommandLine& line, bool prepared, std::time_t start) {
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
  convert::ConvertedMovie movie;
  if (!convert::OpenConverted(movie, name, options)) {
    Complain(movie.problem);
    return 1;
  }
  convert::PrintReport(movie, name);
  Complain(convert::ConversionLine(movie));
  if (const std::string cut = convert::StopsShortText(movie.facts, name); !cut.empty()) Complain(cut);
  convert::PrintStreams(movie);

  TrackRun run;
  run.source = convert::AsFrameSource(movie);
  run.frames = convert::FrameCount(movie);
  run.frames_per_track = line.frames_per_track;
  run.directory = line.directory;
  SkipCounts skips;
  const bool done = TracksFit(line, run.frames, line.movie) && WriteTracks(run, skips);
  const std::int32_t damaged_sound = convert::FramesWithDamagedSound(movie);
  convert::CloseConverted(movie);
  if (!done) return 1;
  ReportSkips(skips, run.frames);
  // Silence keeps the frames and the sound after them in step, so these
  // frames are written; the user hears the hole and should know why.
  if (damaged_sound > 0)
    Complain("the sound of " + std::to_string(damaged_sound) + " of " + std::to_string(run.frames) +
             " frames could not be decoded (\"" + name + "\" is damaged there); those frames hold silence");
  std::printf("\nDone in %lld seconds\n", static_cast<long long>(std::time(nullptr) - start));
  std::fflush(stdout);
  WarnAboutDiscs(run);
  return 0;
}

// A movie prepared for the player, read through the video-file library.
int RunPrepared(const CommandLine& line, const movie::MovieProbe& probe, std::time_t start) {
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
  run.frames_per_track = line.frames_per_track;
  run.directory = line.directory;
  SkipCounts skips;
  const bool done = TracksFit(line, run.frames, line.movie) && WriteTracks(run, skips);
  movie::CloseMovie(movie);
  if (!done) {
    AVIFileExit();
    return 1;
  }
  ReportSkips(skips, run.frames);
  std::printf("\nDone in %lld seconds\n", static_cast<long long>(std::time(nullptr) - start));
  std::fflush(stdout);
  WarnAboutDiscs(run);
  AVIFileExit();
  return 0;
}

// A run from Explorer (a movie dropped on kestrix.exe): the tracks go into
// a folder of their own beside the movie, made when it is not there
// (*made then says so).
bool UseFolderBesideMovie(CommandLine& line, bool* made) {
  const std::string folder = TracksFolderBeside(movie::CleanMovieName(line.movie));
  std::error_code error;
  const std::filesystem::path path = platform::PathOf(folder);
  // False, and no error, for a folder already there.
  *made = std::filesystem::create_directory(path, error);
  if (error) {
    Complain("cannot make the folder \"" + folder + "\" for the tracks: " + error.message());
    return false;
  }
  line.directory = folder;
  return true;
}

// Whether the arguments are two or more files and nothing else: movies
// dropped together on the program.
bool DroppedSeveralMovies(int argc, char** argv) {
  if (argc < 3) return false;
  for (int k = 1; k < argc; ++k) {
    if (argv[k][0] == '-' || !platform::FileSize(movie::CleanMovieName(argv[k]))) return false;
  }
  return true;
}

// The run proper, once the folder for the tracks is known.
int RunInFolder(const CommandLine& line, bool beside_movie, std::time_t start) {
  if (!DirectoryUsable(line.directory)) return 1;
  // Held until the run ends, before anything in the folder is looked at.
  FolderLock lock;
  if (lock.Take(line.directory) == LockResult::kBusy) {
    Complain("another run is writing tracks in " + FolderName(line.directory));
    return 1;
  }
  const std::string own_track = TrackThatIsMovie(movie::CleanMovieName(line.movie), line.directory);
  if (!own_track.empty()) {
    Complain("\"" + own_track +
             "\" is the movie itself, and writing the tracks would overwrite it; " +
             "rename the movie or write the tracks into another folder with -C");
    return 1;
  }

  const movie::MovieProbe probe = movie::ProbeMovie(line.movie);
  const bool convert = probe.kind == movie::MovieKind::kToConvert ||
                       (probe.kind == movie::MovieKind::kNoSound && line.silence) ||
                       (probe.kind == movie::MovieKind::kPrepared && OptionsAskConversion(line, probe));
  const int status = convert ? RunConverted(line, probe.kind == movie::MovieKind::kPrepared, start)
                             : RunPrepared(line, probe, start);
  if (beside_movie && status == 0) {
    std::fflush(stdout);
    platform::PrintF(stdout, "\nThe tracks are in \"%s\".\n", line.directory.c_str());
  }
  return status;
}

int RunCommandLine(int argc, char** argv, bool own_console) {
  const std::time_t start = std::time(nullptr);
  if (argc < 2 && own_console) {
    std::printf("kestrix writes a movie as CD-audio tracks for the player.\n\n"
                "To convert a movie, drop it on kestrix.exe: its tracks go into a folder\n"
                "beside it, named after it (\"Holiday.mp4\" gives \"Holiday tracks\").\n\n"
                "Or run it in a console (Command Prompt or PowerShell), in the folder that\n"
                "is to receive the tracks:\n\n"
                "  kestrix.exe [options] MOVIE [framesPerTrack]\n\n"
                "540 frames make a one-minute track. 'kestrix.exe --help' lists the options.\n");
    return 0;
  }
  if (argc < 2) {
    std::printf("usage: kestrix.exe <inFilename> <framesPerFile>\n");
    return 0;
  }
  CommandLine line = ParseCommandLine(argc, argv);
  if (!line.error.empty()) {
    platform::PrintF(stderr, "kestrix: %s\n%s\nTry 'kestrix --help' for more information.\n",
                     line.error.c_str(), kUsageLine);
    return 2;
  }
  if (line.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("kestrix %s\n", KESTRIX_VERSION);
    return 0;
  }
  if (!line.movie) {
    std::printf("usage: kestrix.exe <inFilename> <framesPerFile>\n");
    return 0;
  }
  for (const std::string& warning : line.warnings) Complain(warning);
  const bool beside_movie = own_console && line.directory.empty();
  bool made_folder = false;
  if (beside_movie && !UseFolderBesideMovie(line, &made_folder)) return 1;
  const int status = RunInFolder(line, beside_movie, start);
  // A folder made for tracks that did not come is not left behind empty
  // (removing a folder that holds anything fails, and leaves it be).
  if (made_folder && status != 0) {
    std::error_code error;
    std::filesystem::remove(platform::PathOf(line.directory), error);
  }
  return status;
}

// The run of a whole command line: one movie, or several dropped together.
int RunWhole(int argc, char** argv) {
  FitToAddressLimit();
  platform::PrepareConsole();
  IgnoreClosedOutput();
  static char console_buffer[kConsoleBufferBytes];
  std::setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
  // Explorer's window closes when the run ends: it waits to be read.
  const bool own_console = StartedOnOwnConsole();
  int status = 0;
  if (own_console && DroppedSeveralMovies(argc, argv)) {
    // Explorer passes every movie dropped at once: each gets its own run
    // and its own folder of tracks, rather than the second being taken for
    // a number of frames.
    for (int k = 1; k < argc; ++k) {
      if (k > 1) std::printf("\n");
      char* one[] = {argv[0], argv[k], nullptr};
      status = std::max(status, RunCommandLine(2, one, own_console));
    }
  } else {
    status = RunCommandLine(argc, argv, own_console);
  }
  if (own_console) WaitForEnter();
  return status;
}

}  // namespace

int RunKestrix(int argc, char** argv) {
  // The run has what it needs before it writes a track; memory that runs
  // out anywhere else still ends it with a word and a failing status.
  try {
    return RunWhole(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("kestrix: not enough memory\n", stderr);
    return 1;
  }
}

}  // namespace driver
