// kestrix-inspect disc, run as a user runs it: the plan it prints, the TOC
// files and CUE sheets it writes as cdrdao itself reads them, and its
// refusals; and what disc and check make of a WAV file that is not a track
// among the tracks. The cdrdao checks are skipped where cdrdao is not
// installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc/test_files.h"
#include "inspect/test_tracks.h"

namespace inspect {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using disc::testing::WavFile;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; its exit status, and its output in *out if given.
int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    if (out) out->append(buf, n);
  }
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrix-disc-XXXXXX";
    dir_ = ::mkdtemp(name);
    fs::create_directory(dir_ + "/plans");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes tracks of the given record counts, frames numbered on from one
  // track to the next, as "QMT Track 01.wav", ...
  std::string WriteTracks(const std::vector<int>& records) {
    std::string args;
    int frame = 0;
    for (std::size_t t = 0; t < records.size(); ++t) {
      char name[48];
      std::snprintf(name, sizeof name, "QMT Track %02zu.wav", t + 1);
      const Bytes b = testing::TestTrack(records[t], frame);
      frame += records[t];
      std::ofstream(dir_ + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
      args += " " + Quote(name);
    }
    return args;
  }
  // kestrix-inspect run in the test's folder; stdout and stderr together.
  int Inspect(const std::string& args, std::string* out) {
    return Shell("cd " + Quote(dir_) + " && " + Quote(INSPECT_BIN) + " " + args + " 2>&1", out);
  }
  static bool HaveCdrdao() { return Shell("command -v cdrdao >/dev/null") == 0; }
  // What `cdrdao toc-size` says of a plan file, run in plans/ as the
  // printed command is.
  std::string TocSize(const std::string& file) {
    std::string out;
    Shell("cd " + Quote(dir_ + "/plans") + " && cdrdao toc-size " + Quote(file) + " 2>/dev/null",
          &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string dir_;
};

// Three tracks of 36 records: ceil((560 + 36 x 19,600) / 2,352) = 301
// sectors each. --minutes 0.1672 is floor(752.4) - 150 = 602 sectors of
// tracks: two tracks fill the first disc exactly, the third goes on a
// second.
TEST_F(DiscTest, PlansDiscsAndWritesFilesCdrdaoReads) {
  const std::string tracks = WriteTracks({36, 36, 36});
  std::string out;
  ASSERT_EQ(Inspect("disc" + tracks + " --minutes 0.1672 -o plans", &out), 0) << out;
  EXPECT_NE(out.find("2 discs of 0.1672 minutes (602 sectors of tracks each)"), std::string::npos) << out;
  EXPECT_NE(out.find("disc 1: tracks 1 to 2 (QMT Track 01.wav to QMT Track 02.wav), 0:08, 602 of 602 sectors"),
            std::string::npos) << out;
  EXPECT_NE(out.find("disc 2: track 3 (QMT Track 03.wav), 0:04, 301 of 602 sectors"), std::string::npos)
      << out;
  EXPECT_NE(out.find("burn: cd plans && cdrdao write 'QMT Disc 1.toc'"), std::string::npos) << out;
  EXPECT_NE(out.find("or: wodim -dao -audio -pad 'QMT Track 03.wav'"), std::string::npos) << out;
  EXPECT_EQ(out.find("tao"), std::string::npos) << out;
  for (const char* f : {"QMT Disc 1.toc", "QMT Disc 1.cue", "QMT Disc 2.toc", "QMT Disc 2.cue"}) {
    EXPECT_TRUE(fs::exists(dir_ + "/plans/" + f)) << f;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/plans/QMT Disc 3.toc"));
  if (!HaveCdrdao()) GTEST_SKIP() << "cdrdao not found";
  // cdrdao pads each track to whole sectors and counts them.
  EXPECT_EQ(TocSize("QMT Disc 1.toc"), "602");
  EXPECT_EQ(TocSize("QMT Disc 1.cue"), "602");
  EXPECT_EQ(TocSize("QMT Disc 2.toc"), "301");
  EXPECT_EQ(TocSize("QMT Disc 2.cue"), "301");
  std::string toc;
  ASSERT_EQ(Shell("cd " + Quote(dir_ + "/plans") + " && cdrdao show-toc 'QMT Disc 1.toc' 2>&1", &toc), 0)
      << toc;
  // The second track starts right where the first ends: no pause.
  EXPECT_NE(toc.find("START  00:04:01(   301)"), std::string::npos) << toc;
  EXPECT_EQ(toc.find("PREGAP"), std::string::npos) << toc;
}

// 100 tracks of 36 records fit one 80-minute disc by time (30,100 sectors)
// but not by count: 99 tracks, then one. Given as a shell lists them
// ("QMT Track 100.wav" between 10 and 11), they go on in the order of
// their numbers.
TEST_F(DiscTest, NinetyNineTracksADisc) {
  std::vector<int> records(100, 36);
  WriteTracks(records);
  std::string out;
  ASSERT_EQ(Inspect("disc 'QMT Track '*.wav", &out), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  EXPECT_NE(out.find("disc 1: tracks 1 to 99 (QMT Track 01.wav to QMT Track 99.wav)"), std::string::npos);
  EXPECT_NE(out.find("disc 2: track 100 (QMT Track 100.wav)"), std::string::npos) << out;
  if (!HaveCdrdao()) GTEST_SKIP() << "cdrdao not found";
  std::string size;
  Shell("cd " + Quote(dir_) + " && cdrdao toc-size 'QMT Disc 1.cue' 2>/dev/null", &size);
  EXPECT_EQ(size, "29799\n");  // 99 x 301
}

// A last track of 10 records lasts 1.1 seconds: nothing is written, the
// track is named, and 41 frames a track (41 + 41) is the nearest cut that
// avoids it (37 to 40 leave 8, 6, 4 and 2 for the last track).
TEST_F(DiscTest, RefusesTracksTooShortToBurn) {
  std::string out;
  EXPECT_EQ(Inspect("disc" + WriteTracks({36, 36, 10}), &out), 1) << out;
  EXPECT_NE(out.find("kestrix-inspect: 'QMT Track 03.wav' plays 0:01"), std::string::npos) << out;
  EXPECT_EQ(out.find("QMT Track 01.wav' plays"), std::string::npos) << out;
  EXPECT_NE(out.find("41 would avoid this"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ + "/QMT Disc 1.toc"));
}

// kestrix's tracks given out of the order of their numbers go onto the
// disc in that order, each folder's together; the disc plan lists them so,
// and the plans' folder is made, with its parents, when it is not there.
TEST_F(DiscTest, KestrixTracksGoInTheOrderOfTheirNumbers) {
  WriteTracks({36, 36, 36});
  std::string out;
  ASSERT_EQ(Inspect("disc 'QMT Track 03.wav' 'QMT Track 01.wav' 'QMT Track 02.wav' -o new/plans", &out), 0)
      << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  EXPECT_NE(out.find("disc 1: tracks 1 to 3 (QMT Track 01.wav to QMT Track 03.wav)"), std::string::npos) << out;
  std::ifstream cue(dir_ + "/new/plans/QMT Disc 1.cue");
  std::string text((std::istreambuf_iterator<char>(cue)), std::istreambuf_iterator<char>());
  const std::size_t one = text.find("QMT Track 01.wav"), two = text.find("QMT Track 02.wav"),
                    three = text.find("QMT Track 03.wav");
  ASSERT_NE(three, std::string::npos) << text;
  EXPECT_LT(one, two) << text;
  EXPECT_LT(two, three) << text;
  // A plan that cannot be made makes no folder.
  EXPECT_EQ(Inspect("disc 'QMT Track 01.wav' --minutes 0.01 -o other", &out), 1) << out;
  EXPECT_FALSE(fs::exists(dir_ + "/other"));
  // A file where the folder should be is refused.
  std::ofstream(dir_ + "/file") << "x";
  EXPECT_EQ(Inspect("disc 'QMT Track 01.wav' -o file", &out), 2) << out;
  EXPECT_NE(out.find("cannot write the disc plans into 'file': it is not a folder"), std::string::npos) << out;
}

TEST_F(DiscTest, RefusesWhatIsNotATrack) {
  std::ofstream(dir_ + "/notes.txt") << "not a track\n";
  std::string out;
  EXPECT_EQ(Inspect("disc" + WriteTracks({36}) + " notes.txt", &out), 2) << out;
  EXPECT_NE(out.find("'notes.txt' is not a WAV track"), std::string::npos) << out;
  EXPECT_EQ(Inspect("disc" + WriteTracks({36}) + " --minutes 80min", &out), 2) << out;
  EXPECT_NE(out.find("--minutes: '80min' is not a positive number of minutes"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ + "/QMT Disc 1.toc"));
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string LastLine(std::string out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);
}

struct ForeignWav {
  const char* name;
  Bytes bytes;
  const char* refusal;  // what disc says of it
};

// Beside the tracks: music (5 s, mono, 22,050 Hz), 8-bit sound at the CD's
// rate, and CD audio that holds no record (5 s of stereo silence at
// 44,100 Hz, 16 bits). None is a track.
std::vector<ForeignWav> ForeignWavs() {
  return {
      {"music.wav", WavFile(1, 22050, 16, 5), "'music.wav' is not CD audio (1 channel, 22050 Hz, 16 bits"},
      {"eight.wav", WavFile(2, 44100, 8, 5), "'eight.wav' is not CD audio (2 channels, 44100 Hz, 8 bits"},
      {"silence.wav", WavFile(2, 44100, 16, 5, true), "'silence.wav' holds no frame record"},
  };
}

// check reads a file without a single record as damaged and names it on
// its last line, wherever it stands among the tracks (where it stands
// between two tracks, it is also a gap between their records).
TEST_F(DiscTest, CheckCountsAFileWithoutRecordsAsDamaged) {
  const std::string tracks = WriteTracks({36, 36});
  std::string out;
  ASSERT_EQ(Inspect("check" + tracks, &out), 0) << out;
  EXPECT_EQ(LastLine(out), "all records whole: 72 frames, 0 damaged") << out;
  for (const ForeignWav& f : ForeignWavs()) {
    WriteFile(dir_ + "/" + f.name, f.bytes);
    const std::string name = Quote(f.name);
    for (const std::string& args : {tracks + " " + name, " " + name + tracks}) {
      EXPECT_EQ(Inspect("check" + args, &out), 1) << args << "\n" << out;
      EXPECT_EQ(LastLine(out), "NOT all whole: 72 frames, 0 damaged; no frame record in " + std::string(f.name))
          << args << "\n" << out;
    }
  }
  // Two such files are both named.
  EXPECT_EQ(Inspect("check" + tracks + " music.wav silence.wav", &out), 1) << out;
  EXPECT_EQ(LastLine(out), "NOT all whole: 72 frames, 0 damaged; no frame record in music.wav, silence.wav")
      << out;
}

// disc names a file that is not one of kestrix's tracks and plans nothing;
// advice on the frames per track, which is about kestrix's tracks, is not
// given for it.
TEST_F(DiscTest, RefusesAWavFileThatIsNotATrack) {
  const std::string tracks = WriteTracks({36, 36});
  for (const ForeignWav& f : ForeignWavs()) {
    WriteFile(dir_ + "/" + f.name, f.bytes);
    std::string out;
    EXPECT_EQ(Inspect("disc" + tracks + " " + Quote(f.name), &out), 1) << out;
    EXPECT_NE(out.find(std::string("kestrix-inspect: ") + f.refusal), std::string::npos) << out;
    EXPECT_EQ(out.find("frames a track"), std::string::npos) << out;
    EXPECT_EQ(out.find("run kestrix again"), std::string::npos) << out;
    EXPECT_EQ(out.find("plays"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ + "/QMT Disc 1.toc")) << f.name;
  }
  // Every such file is named, and the tracks alone are still planned.
  std::string out;
  EXPECT_EQ(Inspect("disc" + tracks + " music.wav silence.wav", &out), 1) << out;
  EXPECT_NE(out.find("'music.wav' is not CD audio"), std::string::npos) << out;
  EXPECT_NE(out.find("'silence.wav' holds no frame record"), std::string::npos) << out;
  EXPECT_EQ(Inspect("disc" + tracks, &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir_ + "/QMT Disc 1.toc"));
}

}  // namespace
}  // namespace inspect
