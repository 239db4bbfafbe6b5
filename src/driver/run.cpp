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
#include <vector>

#include "driver/address_space.h"
#include "driver/discs_run.h"
#include "driver/folder_lock.h"
#include "driver/movie_run.h"
#include "driver/natural_order.h"
#include "driver/options.h"
#include "driver/own_console.h"
#include "driver/stop_signals.h"
#include "driver/track_folder.h"
#include "driver/track_loop.h"
#include "movie/movie_source.h"
#include "platform/console_text.h"
#include "platform/file_names.h"

namespace driver {
namespace {

constexpr std::size_t kConsoleBufferBytes = 64 * 1024;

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

// Whether the arguments are files and nothing else: movies dropped on the
// program in Explorer.
bool DroppedMovies(int argc, char** argv) {
  if (argc < 2) return false;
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
  const std::vector<char*> movies = line.discs ? line.movies : std::vector<char*>{line.movie};
  for (char* movie : movies) {
    const std::string own_track = TrackThatIsMovie(movie::CleanMovieName(movie), line.directory);
    if (!own_track.empty()) {
      Complain("\"" + own_track +
               "\" is the movie itself, and writing the tracks would overwrite it; " +
               "rename the movie or write the tracks into another folder with -C");
      return 1;
    }
  }

  const int status = line.discs ? RunDiscSet(line, start) : RunMovie(line, start);
  if (beside_movie && status == 0) {
    std::fflush(stdout);
    platform::PrintF(stdout, "\nThe tracks are in \"%s\".\n", line.directory.c_str());
  }
  return status;
}

// `dropped`: the arguments are movies dropped on the program in Explorer,
// made into one set of discs, taken in the order their names read.
int RunCommandLine(int argc, char** argv, bool own_console, bool dropped) {
  const std::time_t start = std::time(nullptr);
  if (argc < 2 && own_console) {
    std::printf("kestrix writes a movie as CD-audio tracks for the player.\n\n"
                "To make a movie into discs, drop it on kestrix.exe: its tracks, cut at its\n"
                "chapters, and the disc plans to burn go into a folder beside it, named\n"
                "after it (\"Holiday.mp4\" gives \"Holiday tracks\"). Episodes dropped\n"
                "together share one set of discs.\n\n"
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
  CommandLine line;
  if (dropped) {
    line.discs = true;
    line.movies.assign(argv + 1, argv + argc);
    SortNaturally(line.movies);
    line.movie = line.movies.front();
  } else {
    line = ParseCommandLine(argc, argv);
  }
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

// The run of a whole command line.
int RunWhole(int argc, char** argv) {
  FitToAddressLimit();
  platform::PrepareConsole();
  IgnoreClosedOutput();
  static char console_buffer[kConsoleBufferBytes];
  std::setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
  // Explorer's window closes when the run ends: it waits to be read.
  const bool own_console = StartedOnOwnConsole();
  const int status = RunCommandLine(argc, argv, own_console, own_console && DroppedMovies(argc, argv));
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
