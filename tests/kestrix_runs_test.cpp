// Whole runs of kestrix that are cut short, piped or repeated: a signal
// part-way through a long movie, a reader that closes the pipe, two runs in
// one folder, a movie named like a track, tracks left by a longer run, and
// track numbers past 99. Every track any of them leaves must be whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/kestrix_runner.h"

namespace {

namespace fs = std::filesystem;
using kestrix_run::Bytes;
using kestrix_run::Child;
using kestrix_run::Ended;
using kestrix_run::ExpectWholeTrack;
using kestrix_run::KestrixRun;
using kestrix_run::LongMovie;
using kestrix_run::MovieTracks;
using kestrix_run::Progress;
using kestrix_run::ReadFile;
using kestrix_run::TrackName;
using kestrix_run::WithoutDiscWarnings;
using test_movies::MovieOptions;

using RunsTest = KestrixRun;

// --- A signal part-way -------------------------------------------------------

struct SignalCase {
  // The signal's name as kestrix prints it, also used as the test's name.
  const char* name;
  int signal;
};

class SignalTest : public RunsTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, StopsAtTheNextRecordRemovesTheUnfinishedTrackAndEndsByTheSignal) {
  const SignalCase& c = GetParam();
  // 6000 frames cut by 100, of which only the first 10 carry pictures and sound.
  const MovieOptions o = LongMovie(6000, 10);
  WriteMovie(o);
  Child run = Start({"m.avi", "100"});
  // By frame 250 two 100-frame tracks can be complete, which the EXPECT_GE below checks.
  ASSERT_TRUE(ReadUntil(run, Progress(250, 6000)));
  // Nothing more is read for now: the run soon waits on the full pipe, long
  // before its last frame, and the signal finds it part-way.
  ASSERT_EQ(kill(run.pid, c.signal), 0);
  const Ended e = Finish(run);
  EXPECT_EQ(e.signal(), c.signal) << "status " << e.status() << ", " << e.err;
  // Two forms: the signal came mid-track and the unfinished track was removed (group 3), or
  // between tracks before the next began (group 4); group 5 is the last complete track.
  static const std::regex stopped(
      "kestrix: stopped by ([A-Z]+) (before frame [0-9]+ of 6000; the unfinished track "
      "\"QMT Track ([0-9]+)\\.wav\" was removed|before \"QMT Track ([0-9]+)\\.wav\" was begun); "
      "tracks 1 to ([0-9]+) are complete\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(e.err, m, stopped)) << e.err;
  EXPECT_EQ(m[1].str(), c.name);
  const int complete = std::stoi(m[5].str());
  // Whichever form matched, the track it names is one past the last complete one.
  EXPECT_EQ(std::stoi(m[3].matched ? m[3].str() : m[4].str()), complete + 1);
  EXPECT_GE(complete, 2);
  // Only complete tracks may remain in the folder, so the count of track files must equal the
  // number reported.
  ASSERT_EQ(TrackNames().size(), static_cast<std::size_t>(complete));
  for (int t = 1; t <= complete; ++t) ExpectWholeTrack(dir_ / TrackName(t), 100);
  // Track 1 must equal, byte for byte, the reference built from the same options: pictures 0 to 9,
  // then the last one repeated.
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == MovieTracks(o, 10, 100, 1)[0]);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Values(SignalCase{"SIGINT", SIGINT},
                                         SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RunsTest, SignalIgnoredWhenTheRunStartedStaysIgnored) {
  // As under nohup: a hang-up does not stop the run.
  const MovieOptions o = LongMovie(3000, 10);
  WriteMovie(o);
  // SIGHUP starts ignored, so the hang-up sent after frame 250 must change nothing.
  Child run = Start({"m.avi", "1000"}, "stderr.txt", {SIGHUP});
  ASSERT_TRUE(ReadUntil(run, Progress(250, 3000)));
  ASSERT_EQ(kill(run.pid, SIGHUP), 0);
  const Ended e = Finish(run);
  EXPECT_EQ(e.signal(), 0);
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(e.err, "");
  // 3000 frames cut by 1000 give three whole tracks.
  ASSERT_EQ(TrackNames().size(), 3u);
  for (int t = 1; t <= 3; ++t) ExpectWholeTrack(dir_ / TrackName(t), 1000);
}

// --- A reader that goes away -------------------------------------------------

class ClosedOutputTest : public RunsTest, public testing::WithParamInterface<int> {};

TEST_P(ClosedOutputTest, RunGoesOnWithoutProgressAndEndsAsUsual) {
  const int read_frames = GetParam();
  const MovieOptions o = LongMovie(2000, 10);
  WriteMovie(o);
  // 2000 frames cut by 500 give four tracks.
  Child run = Start({"m.avi", "500"});
  // Parameter 0 closes the pipe before anything is read; 100 closes it after the progress line of
  // frame 100.
  if (read_frames > 0) {
    ASSERT_TRUE(ReadUntil(run, Progress(read_frames, 2000)));
  }
  // With the read end closed, the run's later writes hit a broken pipe while SIGPIPE is at its
  // default action, yet it must end with status 0 and nothing on standard error.
  close(run.out);
  // -1 keeps Finish from reading or closing the descriptor again.
  run.out = -1;
  const Ended e = Finish(run);
  EXPECT_EQ(e.signal(), 0);
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(e.err, "");
  ASSERT_EQ(TrackNames().size(), 4u);
  for (int t = 1; t <= 4; ++t) ExpectWholeTrack(dir_ / TrackName(t), 500);
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == MovieTracks(o, 10, 500, 1)[0]);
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
  // The first run is not read any further, so it stays under way on its full pipe while the others
  // try.
  ASSERT_TRUE(ReadUntil(first, Progress(250, 6000)));

  // A separate error file, since the first run still writes to stderr.txt.
  const Ended second = Run({"b.avi", "100"}, "second.txt");
  EXPECT_EQ(second.status(), 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "kestrix: another run is writing tracks in \"" + dir_.string() + "\"\n");
  // The same folder given to -C as an absolute path is refused as well, with the same message.
  const Ended elsewhere = Run({"-C", dir_.string(), "b.avi"}, "second.txt");
  EXPECT_EQ(elsewhere.status(), 1);
  EXPECT_EQ(elsewhere.err, "kestrix: another run is writing tracks in \"" + dir_.string() + "\"\n");

  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  const Ended e = Finish(first);
  EXPECT_EQ(e.signal(), SIGTERM) << e.err;
  // The first run's message is not parsed here; the number of complete tracks is taken from the
  // folder.
  const int complete = static_cast<int>(TrackNames().size());
  ASSERT_GE(complete, 2) << e.err;
  for (int t = 1; t <= complete; ++t) ExpectWholeTrack(dir_ / TrackName(t), 100);
  EXPECT_TRUE(ReadFile(dir_ / TrackName(1)) == MovieTracks(a, 10, 100, 1)[0]);

  // The lock ended with the first run: the next one writes, and names what
  // the first left behind.
  const Ended third = Run({"b.avi", "3"});
  EXPECT_EQ(third.status(), 0) << third.err;
  // Singular when only track 2 is left, a range otherwise: complete = 4 gives "QMT Track 02.wav"
  // to "QMT Track 04.wav".
  const std::string left =
      complete == 2
          ? "\"QMT Track 02.wav\" is left from an earlier run and does not belong to this movie"
          : "\"QMT Track 02.wav\" to \"" + TrackName(complete) +
                "\" are left from an earlier run and do not belong to this movie";
  EXPECT_EQ(WithoutDiscWarnings(third.err), "kestrix: " + left + "\n");
  ExpectWholeTrack(dir_ / TrackName(1), 3);
  // The leftover tracks must stay as the first run wrote them.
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
  // Made in every case, so that for cases other than OtherFolder in_out also checks nothing
  // appears there.
  fs::create_directory(dir_ / "out");
  if (c.link && c.hard) fs::create_hard_link(dir_ / c.movie, dir_ / c.link);
  if (c.link && !c.hard)
    fs::create_symlink(fs::relative(dir_ / c.movie, (dir_ / c.link).parent_path()), dir_ / c.link);
  const Bytes movie = ReadFile(dir_ / c.movie);
  const std::vector<std::string> before = FileNames();
  // Counts the entries of "out", to check the refused run writes nothing there either.
  const auto in_out = [this] { return std::distance(fs::directory_iterator(dir_ / "out"), {}); };
  const auto out_before = in_out();
  const Ended e = Run(c.arguments);
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err,
            std::string("kestrix: \"") + c.track +
                "\" is the movie itself, and writing the tracks would overwrite it; rename the "
                "movie or write the tracks into another folder with -C\n");
  EXPECT_TRUE(ReadFile(dir_ / c.movie) == movie);
  // No file may be created or removed in the test's folder.
  EXPECT_EQ(FileNames(), before);
  EXPECT_EQ(in_out(), out_before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnTrackTest,
    testing::Values(
        OwnTrackCase{"NamedLikeTrack02",
                     "QMT Track 02.wav",
                     nullptr,
                     false,
                     {"QMT Track 02.wav", "3"},
                     "QMT Track 02.wav"},
        OwnTrackCase{"QuotedName",
                     "QMT Track 02.wav",
                     nullptr,
                     false,
                     {"\"QMT Track 02.wav\"", "3"},
                     "QMT Track 02.wav"},
        OwnTrackCase{"HardLink", "m.avi", "QMT Track 01.wav", true, {"m.avi"}, "QMT Track 01.wav"},
        OwnTrackCase{
            "SymbolicLink", "m.avi", "QMT Track 05.wav", false, {"m.avi", "1"}, "QMT Track 05.wav"},
        OwnTrackCase{"OtherFolder",
                     "m.avi",
                     "out/QMT Track 01.wav",
                     false,
                     {"-C", "out", "m.avi"},
                     "out/QMT Track 01.wav"},
        OwnTrackCase{"ThreeDigits",
                     "m.avi",
                     "QMT Track 100.wav",
                     true,
                     {"m.avi", "1"},
                     "QMT Track 100.wav"}),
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
  EXPECT_EQ(WithoutDiscWarnings(e.err),
            c.message[0] ? "kestrix: " + std::string(c.message) + "\n" : "");
  // Tracks the second run writes, rounded up: 10 frames cut by 4 give 3.
  const int written = (10 + c.second_per_track - 1) / c.second_per_track;
  for (const auto& [name, bytes] : first) {
    // Names compare as strings, which orders two-digit track numbers correctly; tracks past those
    // written must be untouched.
    if (name > TrackName(written)) {
      EXPECT_TRUE(ReadFile(dir_ / name) == bytes) << name;
    }
  }
  // Written tracks replace earlier ones of the same number, and the rest stay.
  EXPECT_EQ(TrackNames().size(), std::max(first.size(), static_cast<std::size_t>(written)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LeftoverTest,
    testing::Values(
        LeftoverCase{
            "Many", 1, 5,
            "\"QMT Track 03.wav\" to \"QMT Track 10.wav\" are left from an earlier run and do not "
            "belong to this movie"},
        LeftoverCase{
            "One", 4, 5,
            "\"QMT Track 03.wav\" is left from an earlier run and does not belong to this movie"},
        LeftoverCase{"None", 5, 4, ""}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

// --- Track numbers past 99 ----------------------------------------------------

TEST_F(RunsTest, TracksFromHundredOnHaveThreeDigits) {
  const MovieOptions o = LongMovie(101, 5);
  WriteMovie(o);
  // One frame a track gives 101 tracks, so the numbering passes 99.
  const Ended e = Run({"m.avi", "1"});
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(WithoutDiscWarnings(e.err), "");
  EXPECT_EQ(TrackNames().size(), 101u);
  const std::vector<Bytes> expected = MovieTracks(o, 5, 1, 101);
  // expected[i] is track i + 1; tracks 99 to 101 check the change from two digits to three.
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 01.wav") == expected[0]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 99.wav") == expected[98]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 100.wav") == expected[99]);
  EXPECT_TRUE(ReadFile(dir_ / "QMT Track 101.wav") == expected[100]);
}

}  // namespace
