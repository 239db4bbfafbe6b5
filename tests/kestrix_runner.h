// Running the kestrix program from end-to-end tests, and looking at what it
// leaves behind.
//
// KestrixRun is a test fixture with a fresh folder of its own (removed
// afterwards) in which kestrix runs: Start() begins a run whose standard
// output is a pipe the test reads (ReadUntil), stops reading or closes, and
// whose standard error goes to a file; Finish() reads the rest and waits
// for the end; Run() does both. A run starts as from a shell in a terminal:
// the stop signals and SIGPIPE at their default actions, none blocked.
//
// ExpectWholeTrack checks a track against the track format's own tables
// (tests/track_reference.h), never against the program's constants.
#ifndef KESTRIX_TESTS_KESTRIX_RUNNER_H_
#define KESTRIX_TESTS_KESTRIX_RUNNER_H_

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/movie_writer.h"
#include "tests/track_reference.h"

namespace kestrix_run {

namespace fs = std::filesystem;
using reference::Bytes;

Bytes ReadFile(const fs::path& path);

// "QMT Track 01.wav" for track 1.
std::string TrackName(int t);

// The track is a whole WAV file of `records` records: the header the track
// format gives, size fields that match the file's length, and the fixed
// groups of every record in place.
void ExpectWholeTrack(const fs::path& path, std::size_t records);

// A movie of `frames` frames in which the frames from `pictures` on repeat
// the last picture (empty picture chunks keep the file small), and whose
// sound lasts as long as those pictures; every frame still gives a record.
test_movies::MovieOptions LongMovie(int frames, int pictures);

// The first `count` tracks of `per_track` frames that a movie of the test
// writer gives when its frames from `pictures` on repeat the last picture
// (all of them for a movie without dropped frames: pictures = frames).
std::vector<Bytes> MovieTracks(const test_movies::MovieOptions& o, int pictures, int per_track,
                               int count);

// The report kestrix prints of a movie's formats.
std::string Report(const std::string& name, int bits, int channels, int rate, int fps, int width,
                   int height, int depth);

// The progress line of frame `frame` (counted from 1) of `frames`.
std::string Progress(int frame, int frames);

// Standard error without the warnings about burning the tracks on audio
// CDs (too short, too long, too many), which other tests look at.
std::string WithoutDiscWarnings(const std::string& err);

// A kestrix run under way.
struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of its standard output, or -1 once closed
  std::string out_text;
  fs::path err_path;
};

struct Ended {
  int raw = -1;  // as waitpid reports it
  std::string out;
  std::string err;
  int status() const { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }
  int signal() const { return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0; }
};

class KestrixRun : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The pipe is made as small as the system allows, so that a run whose
  // output is not read soon waits. The signals in `ignored` start ignored,
  // as nohup or a shell's background job leaves them.
  Child Start(const std::vector<std::string>& args, const std::string& err_name = "stderr.txt",
              const std::vector<int>& ignored = {});
  // Reads the run's standard output until it holds `text`; false when the
  // output ends first.
  static bool ReadUntil(Child& c, const std::string& text);
  // Reads the rest of the output (unless the test closed it) and waits for
  // the run to end.
  static Ended Finish(Child& c);
  Ended Run(const std::vector<std::string>& args, const std::string& err_name = "stderr.txt");

  void WriteMovie(const test_movies::MovieOptions& options, const std::string& name = "m.avi");
  void WriteBytes(const Bytes& bytes, const std::string& name);
  // The names in the folder, sorted; TrackNames() only those of tracks.
  std::vector<std::string> FileNames();
  std::vector<std::string> TrackNames();

  fs::path dir_;
};

}  // namespace kestrix_run

#endif  // KESTRIX_TESTS_KESTRIX_RUNNER_H_
