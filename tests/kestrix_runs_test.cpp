// Whole runs of kestrix that are cut short, piped or repeated: a signal
// part-way through a long movie, a reader that closes the pipe, two runs in
// one folder, a movie named like a track, tracks left by a longer run, and
// track numbers past 99. Every track any of them leaves must be whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/movie_writer.h"
#include "tests/track_reference.h"

namespace {

namespace fs = std::filesystem;
using reference::Bytes;
using test_movies::MovieOptions;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TrackName(int t) {
  char name[32];
  std::snprintf(name, sizeof name, "QMT Track %02d.wav", t);
  return name;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The track is a whole WAV file of `records` records: the header the track
// format gives, size fields that match the file's length, and the fixed
// groups of every record in place.
void ExpectWholeTrack(const fs::path& path, std::size_t records) {
  const Bytes b = ReadFile(path);
  ASSERT_EQ(b.size(), 604 + 19600 * records) << path;
  const std::uint8_t format[20] = {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                   0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0) << path;
  EXPECT_EQ(Le32(b, 4), b.size() - 8) << path;
  EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0) << path;
  EXPECT_EQ(std::memcmp(&b[16], format, sizeof format), 0) << path;
  EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0) << path;
  EXPECT_EQ(Le32(b, 40), b.size() - 44) << path;
  for (std::size_t r = 0; r < records; ++r) {
    for (int g = 0; g < 40; ++g) {
      ASSERT_EQ(std::memcmp(&b[604 + r * 19600 + g * 10], reference::ConstantGroup(g), 9), 0)
          << path << ": record " << r << ", group " << g;
    }
  }
}

// A movie of `frames` frames in which the frames from `pictures` on repeat
// the last picture (empty picture chunks keep the file small), and whose
// sound lasts as long as those pictures; every frame still gives a record.
MovieOptions LongMovie(int frames, int pictures) {
  MovieOptions o;
  o.frames = frames;
  o.sound.total_samples = 980 * static_cast<std::uint64_t>(pictures);
  for (int f = pictures; f < frames; ++f) o.drop_frames.push_back(f);
  return o;
}

// The first `count` tracks of `per_track` frames such a movie must give.
std::vector<Bytes> LongMovieTracks(const MovieOptions& o, int pictures, int per_track, int count) {
  reference::TrackBuilder builder([&o, pictures](int f, int x, int y) {
    const auto c = test_movies::ContentPixel(o, std::min(f, pictures - 1), x, y);
    return reference::Colour{c.b, c.g, c.r};
  });
  std::vector<Bytes> tracks;
  for (int f = 0; f < per_track * count; ++f) {
    reference::FrameInput in;
    in.sound = test_movies::ExpectedSound(o, static_cast<std::uint64_t>(f) * 980, 980);
    builder.AddFrame(f, in);
    if ((f + 1) % per_track == 0) tracks.push_back(builder.FinishTrack());
  }
  return tracks;
}

std::string Progress(int frame, int frames) {
  return "writing frame: " + std::to_string(frame) + " Of " + std::to_string(frames) + " Frames\r";
}

// Standard error without the warnings about burning the tracks on audio
// CDs (too short, too long, too many), which other tests look at.
std::string WithoutDiscWarnings(const std::string& err) {
  static const char* const kDiscWarnings[] = {"too short to burn", "longer than an 80-minute disc",
                                              "an audio CD holds at most 99", "discs of 80 minutes"};
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    if (std::none_of(std::begin(kDiscWarnings), std::end(kDiscWarnings),
                     [&line](const char* w) { return line.find(w) != std::string::npos; })) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

// A kestrix run under way. Its standard output is a pipe that the test
// reads, stops reading, or closes; its standard error goes to a file.
struct Child {
  pid_t pid = -1;
  int out = -1;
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

class RunsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "kestrix_runs_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts kestrix in the test's folder as a shell in a terminal would:
  // the stop signals and SIGPIPE at their default actions, none blocked.
  // The pipe is made as small as the system allows, so that a run that is
  // not read soon waits.
  Child Start(const std::vector<std::string>& args, const std::string& err_name = "stderr.txt") {
    Child c;
    c.err_path = dir_ / err_name;
    std::vector<std::string> words = {KESTRIX_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return c;
#ifdef F_SETPIPE_SZ
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
#endif
    c.pid = fork();
    if (c.pid == 0) {
      const int e = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int i = open("/dev/null", O_RDONLY);
      sigset_t none;
      sigemptyset(&none);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
      if (e < 0 || i < 0 || dup2(fds[1], 1) < 0 || dup2(e, 2) < 0 || dup2(i, 0) < 0 ||
          close(fds[0]) != 0 || close(fds[1]) != 0 || chdir(dir_.c_str()) != 0 ||
          sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
        _exit(126);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    c.out = fds[0];
    return c;
  }

  // Reads the run's standard output until it holds `text`; false when the
  // output ends first.
  static bool ReadUntil(Child& c, const std::string& text) {
    char buffer[4096];
    std::size_t from = 0;
    while (c.out_text.find(text, from) == std::string::npos) {
      from = c.out_text.size() >= text.size() ? c.out_text.size() - text.size() : 0;
      const ssize_t n = read(c.out, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      c.out_text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads the rest of the output (unless the test closed it) and waits for
  // the run to end.
  static Ended Finish(Child& c) {
    Ended e;
    if (c.out >= 0) {
      ReadUntil(c, std::string(1, '\0'));
      close(c.out);
      c.out = -1;
    }
    if (c.pid > 0) {
      while (waitpid(c.pid, &e.raw, 0) < 0 && errno == EINTR) {
      }
    }
    e.out = c.out_text;
    const Bytes err = ReadFile(c.err_path);
    e.err.assign(err.begin(), err.end());
    fs::remove(c.err_path);
    return e;
  }

  Ended Run(const std::vector<std::string>& args, const std::string& err_name = "stderr.txt") {
    Child c = Start(args, err_name);
    return Finish(c);
  }

  void WriteMovie(const MovieOptions& options, const std::string& name = "m.avi") {
    ASSERT_TRUE(test_movies::WriteMovieFile(options, (dir_ / name).string()));
  }

  std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> TrackNames() {
    std::vector<std::string> names = FileNames();
    std::erase_if(names, [](const std::string& n) { return n.rfind("QMT Track ", 0) != 0; });
    return names;
  }

  fs::path dir_;
};

// --- A signal part-way -------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
};

class SignalTest : public RunsTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, StopsAtTheNextRecordRemovesTheUnfinishedTrackAndEndsByTheSignal) {
  const SignalCase& c = GetParam();
  const MovieOptions o = LongMovie(6000, 10);
  WriteMovie(o);
  Child run = Start({"m.avi", "100"});
  ASSERT_TRUE(ReadUntil(run, Progress(250, 6000)));
  // Nothing more is read for now: the run soon waits on the full pipe, long
  // before its last frame, and the signal finds it part-way.
  ASSERT_EQ(kill(run.pid, c.signal), 0);
  const Ended e = Finish(run);
  EXPECT_EQ(e.signal(), c.signal) << "status " << e.status() << ", " << e.err;
  static const std::regex stopped(
      "kestrix: stopped by ([A-Z]+) (before frame [0-9]+ of 6000; the unfinished track "
      "\"QMT Track ([0-9]+)\\.wav\" was removed|before \"QMT Track ([0-9]+)\\.wav\" was begun); "
      "tracks 1 to ([0-9]+) are complete\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(e.err, m, stopped)) << e.err;
  EXPECT_EQ(m[1].str(), c.name);
  const int complete = std::stoi(m[5].str());
  EXPECT_EQ(std::stoi(m[3].matched ? m[3].str() : m[4].str()), complete + 1);
  EXPECT_GE(complete, 2);
  ASSERT_EQ(TrackNames().size(), static_cast<std::size_t>(complete));
  for (int t = 1; t <= complete; ++t) ExpectWholeTrack(dir_ / TrackName(t), 100);
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == LongMovieTracks(o, 10, 100, 1)[0]);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// --- A reader that goes away -------------------------------------------------

class ClosedOutputTest : public RunsTest, public testing::WithParamInterface<int> {};

TEST_P(ClosedOutputTest, RunGoesOnWithoutProgressAndEndsAsUsual) {
  const int read_frames = GetParam();
  const MovieOptions o = LongMovie(2000, 10);
  WriteMovie(o);
  Child run = Start({"m.avi", "500"});
  if (read_frames > 0) {
    ASSERT_TRUE(ReadUntil(run, Progress(read_frames, 2000)));
  }
  close(run.out);
  run.out = -1;
  const Ended e = Finish(run);
  EXPECT_EQ(e.signal(), 0);
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(e.err, "");
  ASSERT_EQ(TrackNames().size(), 4u);
  for (int t = 1; t <= 4; ++t) ExpectWholeTrack(dir_ / TrackName(t), 500);
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == LongMovieTracks(o, 10, 500, 1)[0]);
}

INSTANTIATE_TEST_SUITE_P(Readers, ClosedOutputTest, testing::Values(0, 100),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("ClosedAtOnce")
                                                  : "ClosedAfterFrame" + std::to_string(info.param);
                         });

// --- Two runs in one folder --------------------------------------------------

TEST_F(RunsTest, SecondRunInTheSameFolderIsRefusedAndTheFirstRunsOn) {
  const MovieOptions a = LongMovie(6000, 10);
  WriteMovie(a, "a.avi");
  MovieOptions b;
  b.frames = 3;
  WriteMovie(b, "b.avi");
  Child first = Start({"a.avi", "100"});
  ASSERT_TRUE(ReadUntil(first, Progress(250, 6000)));

  const Ended second = Run({"b.avi", "100"}, "second.txt");
  EXPECT_EQ(second.status(), 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "kestrix: another run is writing tracks in \"" + dir_.string() + "\"\n");
  const Ended elsewhere = Run({"-C", dir_.string(), "b.avi"}, "second.txt");
  EXPECT_EQ(elsewhere.status(), 1);
  EXPECT_EQ(elsewhere.err, "kestrix: another run is writing tracks in \"" + dir_.string() + "\"\n");

  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  const Ended e = Finish(first);
  EXPECT_EQ(e.signal(), SIGTERM) << e.err;
  const int complete = static_cast<int>(TrackNames().size());
  ASSERT_GE(complete, 2) << e.err;
  for (int t = 1; t <= complete; ++t) ExpectWholeTrack(dir_ / TrackName(t), 100);
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == LongMovieTracks(a, 10, 100, 1)[0]);

  // The lock ended with the first run: the next one writes, and names what
  // the first left behind.
  const Ended third = Run({"b.avi", "3"});
  EXPECT_EQ(third.status(), 0) << third.err;
  const std::string left =
      complete == 2 ? "\"QMT Track 02.wav\" is left from an earlier run and does not belong to this movie"
                    : "\"QMT Track 02.wav\" to \"" + TrackName(complete) +
                          "\" are left from an earlier run and do not belong to this movie";
  EXPECT_EQ(WithoutDiscWarnings(third.err), "kestrix: " + left + "\n");
  ExpectWholeTrack(dir_ / TrackName(1), 3);
  for (int t = 2; t <= complete; ++t) ExpectWholeTrack(dir_ / TrackName(t), 100);
}

// --- The movie among the track names ------------------------------------------

struct OwnTrackCase {
  const char* name;
  const char* movie;                   // the movie's file in the test's folder
  const char* link;                    // a name made to lead to it, or nullptr
  bool hard;                           // a hard link rather than a symbolic one
  std::vector<std::string> arguments;  // the command line
  const char* track;                   // the track the message names
};

class OwnTrackTest : public RunsTest, public testing::WithParamInterface<OwnTrackCase> {};

TEST_P(OwnTrackTest, IsRefusedBeforeAnythingIsWritten) {
  const OwnTrackCase& c = GetParam();
  MovieOptions o;
  o.frames = 9;
  WriteMovie(o, c.movie);
  fs::create_directory(dir_ / "out");
  if (c.link && c.hard) fs::create_hard_link(dir_ / c.movie, dir_ / c.link);
  if (c.link && !c.hard) fs::create_symlink(fs::relative(dir_ / c.movie, (dir_ / c.link).parent_path()), dir_ / c.link);
  const Bytes movie = ReadFile(dir_ / c.movie);
  const std::vector<std::string> before = FileNames();
  const auto in_out = [this] { return std::distance(fs::directory_iterator(dir_ / "out"), {}); };
  const auto out_before = in_out();
  const Ended e = Run(c.arguments);
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, std::string("kestrix: \"") + c.track +
                       "\" is the movie itself, and writing the tracks would overwrite it; rename the "
                       "movie or write the tracks into another folder with -C\n");
  EXPECT_TRUE(ReadFile(dir_ / c.movie) == movie);
  EXPECT_EQ(FileNames(), before);
  EXPECT_EQ(in_out(), out_before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnTrackTest,
    testing::Values(
        OwnTrackCase{"NamedLikeTrack02", "QMT Track 02.wav", nullptr, false, {"QMT Track 02.wav", "3"}, "QMT Track 02.wav"},
        OwnTrackCase{"QuotedName", "QMT Track 02.wav", nullptr, false, {"\"QMT Track 02.wav\"", "3"}, "QMT Track 02.wav"},
        OwnTrackCase{"HardLink", "m.avi", "QMT Track 01.wav", true, {"m.avi"}, "QMT Track 01.wav"},
        OwnTrackCase{"SymbolicLink", "m.avi", "QMT Track 05.wav", false, {"m.avi", "1"}, "QMT Track 05.wav"},
        OwnTrackCase{"OtherFolder", "m.avi", "out/QMT Track 01.wav", false, {"-C", "out", "m.avi"}, "out/QMT Track 01.wav"},
        OwnTrackCase{"ThreeDigits", "m.avi", "QMT Track 100.wav", true, {"m.avi", "1"}, "QMT Track 100.wav"}),
    [](const testing::TestParamInfo<OwnTrackCase>& info) { return std::string(info.param.name); });

// --- Tracks an earlier, longer run left ---------------------------------------

struct LeftoverCase {
  const char* name;
  int first_per_track;   // 10 frames cut by this the first time
  int second_per_track;  // and by this the second
  const char* message;   // what the second run says, after "kestrix: "
};

class LeftoverTest : public RunsTest, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, AreNamedAndKept) {
  const LeftoverCase& c = GetParam();
  MovieOptions o;
  o.frames = 10;
  WriteMovie(o);
  ASSERT_EQ(Run({"m.avi", std::to_string(c.first_per_track)}).status(), 0);
  std::vector<std::pair<std::string, Bytes>> first;
  for (const std::string& n : TrackNames()) first.emplace_back(n, ReadFile(dir_ / n));
  const Ended e = Run({"m.avi", std::to_string(c.second_per_track)});
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(WithoutDiscWarnings(e.err), c.message[0] ? "kestrix: " + std::string(c.message) + "\n" : "");
  const int written = (10 + c.second_per_track - 1) / c.second_per_track;
  for (const auto& [name, bytes] : first) {
    if (name > TrackName(written)) {
      EXPECT_TRUE(ReadFile(dir_ / name) == bytes) << name;
    }
  }
  EXPECT_EQ(TrackNames().size(), std::max(first.size(), static_cast<std::size_t>(written)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LeftoverTest,
    testing::Values(
        LeftoverCase{"Many", 1, 5,
                     "\"QMT Track 03.wav\" to \"QMT Track 10.wav\" are left from an earlier run and do not "
                     "belong to this movie"},
        LeftoverCase{"One", 4, 5,
                     "\"QMT Track 03.wav\" is left from an earlier run and does not belong to this movie"},
        LeftoverCase{"None", 5, 4, ""}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

// --- Track numbers past 99 ----------------------------------------------------

TEST_F(RunsTest, TracksFromHundredOnHaveThreeDigits) {
  const MovieOptions o = LongMovie(101, 5);
  WriteMovie(o);
  const Ended e = Run({"m.avi", "1"});
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(WithoutDiscWarnings(e.err), "");
  EXPECT_EQ(TrackNames().size(), 101u);
  const std::vector<Bytes> expected = LongMovieTracks(o, 5, 1, 101);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 01.wav") == expected[0]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 99.wav") == expected[98]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 100.wav") == expected[99]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 101.wav") == expected[100]);
}

}  // namespace
