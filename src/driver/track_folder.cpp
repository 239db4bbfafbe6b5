/*
 * Looks at the track folder before and after a run. It recognises names the track loop writes by
 * reading the number out of the name and building the name again with TrackName. It compares each
 * such file to the movie by file identity, derives the folder name beside a movie, and counts
 * leftover track files numbered in a row after the last one written, reporting them through
 * Complain.
 */
#include "driver/track_folder.h"

#include <filesystem>
#include <system_error>

#include "driver/track_loop.h"
#include "platform/file_names.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

// The track number a file name stands for, or 0 when the name is not one
// that the track loop writes.
int TrackNumberOf(const std::string& name) {
  static const std::string kStart = "QMT Track ";
  static const std::string kEnd = ".wav";
  // The 2 requires at least two digits, so "QMT Track 1.wav" gives 0 here.
  if (name.size() < kStart.size() + 2 + kEnd.size() ||
      name.compare(0, kStart.size(), kStart) != 0 ||
      name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return 0;
  }
  const std::string digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  // At most nine digits keeps t within an int.
  if (digits.size() > 9) return 0;
  int t = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    t = t * 10 + (c - '0');
  }
  // Building the name again refuses digit strings that TrackName would not write for that number,
  // such as extra leading zeros.
  return t >= 1 && TrackName(t) == name ? t : 0;
}

bool Present(const std::string& path) {
  std::error_code error;
  // symlink_status makes a broken link count as present; an error reads as absent.
  return fs::exists(fs::symlink_status(platform::PathOf(path), error));
}

}  // namespace

std::string TrackThatIsMovie(const std::string& movie, const std::string& directory) {
  std::error_code error;
  const fs::path movie_path = platform::PathOf(movie);
  if (!fs::exists(movie_path, error)) return "";  // opening it will say why
  fs::directory_iterator entries(directory.empty() ? fs::path(".") : platform::PathOf(directory), error);
  if (error) return "";
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const int t = TrackNumberOf(platform::NameOf(entries->path().filename()));
    if (t == 0) continue;
    const std::string path = TrackPath(directory, t);
    std::error_code differs;
    // fs::equivalent compares file identity, so a hard link or another path to the movie is
    // caught; an error in `differs` counts as not the same file.
    if (fs::equivalent(platform::PathOf(path), movie_path, differs)) return path;
  }
  return "";
}

std::string TracksFolderBeside(const std::string& movie) {
  const fs::path path = platform::PathOf(movie);
  // stem drops only the last extension, so "a.b.mp4" gives "a.b tracks" in the movie's own folder.
  return platform::NameOf(path.parent_path() / platform::PathOf(platform::NameOf(path.stem()) + " tracks"));
}

void NameLeftoverTracks(const std::string& directory, int last) {
  int end = last;
  while (end < 999999999 && Present(TrackPath(directory, end + 1))) ++end;
  if (end == last) return;
  const std::string first = "\"" + TrackPath(directory, last + 1) + "\"";
  if (end == last + 1) {
    Complain(first + " is left from an earlier run and does not belong to this movie");
  } else {
    Complain(first + " to \"" + TrackPath(directory, end) +
             "\" are left from an earlier run and do not belong to this movie");
  }
}

}  // namespace driver
