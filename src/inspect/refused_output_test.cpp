// kestrix-inspect run as a program: an output that is one of its inputs, or
// a track, is refused with status 2 before anything is written, and every
// file in the folder stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "inspect/test_tracks.h"

namespace inspect {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// A file that cannot be opened reads as an empty byte vector.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every file of a folder with its bytes (links as what they lead to).
std::map<std::string, Bytes> Contents(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    // is_regular_file follows symlinks, so link.wav is listed with the bytes of the track it leads
    // to. The sub folder is not listed here; the test checks it on its own.
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadAll(e.path());
  }
  return files;
}

// status stays -1 when fork or waitpid fails or the child does not exit normally.
struct Result {
  int status = -1;
  std::string err;
};

// Runs kestrix-inspect in `dir` with standard output to /dev/null.
Result RunInspect(const fs::path& dir, std::vector<std::string> args) {
  // Standard error is captured in a file beside the folder, not inside it, so capturing it leaves
  // the compared contents untouched.
  const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  args.insert(args.begin(), INSPECT_BIN);
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive until execv. The final null
  // ends the list, as execv requires.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result r;
  const pid_t child = fork();
  if (child == 0) {
    const int o = open("/dev/null", O_WRONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // In the child, stdout goes to /dev/null and stderr to the capture file, and the child moves
    // into dir so relative names resolve there. A setup failure exits 126 and a failed exec exits
    // 127, so neither can be mistaken for the expected 2.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  if (child < 0 || waitpid(child, &raw, 0) != child) return r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const Bytes text = ReadAll(err);
  r.err.assign(text.begin(), text.end());
  fs::remove(err);
  return r;
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // after "kestrix-inspect: "
};

class RefusedOutputTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrix-inspect-refused-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    for (int t = 1; t <= 3; ++t) {
      // Three different tracks, built from TestTrack(3), (4) and (5), named as kestrix names its
      // tracks.
      const Bytes track = testing::TestTrack(2 + t);
      std::ofstream(dir_ / ("QMT Track 0" + std::to_string(t) + ".wav"), std::ios::binary)
          .write(reinterpret_cast<const char*>(track.data()),
                 static_cast<std::streamsize>(track.size()));
    }
    // The relative target resolves inside dir_, so link.wav reaches track 01 by a second path.
    fs::create_symlink("QMT Track 01.wav", dir_ / "link.wav");
    // An empty folder gives a second spelling such as sub/../ for the same file, and it must stay
    // empty after a refused command.
    fs::create_directory(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(RefusedOutputTest, NothingIsWritten) {
  const auto before = Contents(dir_);
  const Result r = RunInspect(dir_, GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string("kestrix-inspect: ") + GetParam().message + "\n");
  // Comparing the whole map catches a changed track, including through the link, and also any file
  // that appeared.
  EXPECT_TRUE(Contents(dir_) == before);
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// Each case's name becomes its test name through the lambda below.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedOutputTest,
    ::testing::Values(
        // "-o" followed by the tracks: the first track became the output.
        RefusalCase{"SheetWithTheOutputNameForgotten",
                    {"sheet", "-o", "QMT Track 01.wav", "QMT Track 02.wav", "QMT Track 03.wav"},
                    "the output 'QMT Track 01.wav' is a track; give another name after -o (nothing "
                    "written)"},
        RefusalCase{
            "SoundOverAnInput",
            {"sound", "QMT Track 01.wav", "QMT Track 02.wav", "-o", "QMT Track 02.wav"},
            "the output 'QMT Track 02.wav' is also read as 'QMT Track 02.wav'; writing it would "
            "destroy what is read (nothing written)"},
        RefusalCase{
            "FrameOverAnInputByAnotherPath",
            {"frame", "QMT Track 01.wav", "0", "-o", "sub/../QMT Track 01.wav"},
            "the output 'sub/../QMT Track 01.wav' is also read as 'QMT Track 01.wav'; writing it "
            "would destroy what is read (nothing written)"},
        RefusalCase{
            "MovieOverALinkToAnInput",
            {"movie", "QMT Track 01.wav", "-o", "link.wav"},
            "the output 'link.wav' is also read as 'QMT Track 01.wav'; writing it would destroy "
            "what is read (nothing written)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(RefusedOutputTest, AnOrdinaryFileIsStillReplaced) {
  std::ofstream(dir_ / "sound.wav") << "an earlier sound";
  const Result r = RunInspect(dir_, {"sound", "QMT Track 01.wav", "-o", "sound.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 44 + 3 × 1,960 = 5,924 bytes shows the 16-byte earlier text was replaced by the WAV and not
  // kept.
  EXPECT_EQ(fs::file_size(dir_ / "sound.wav"), 44u + 3 * 1960);
}

}  // namespace
}  // namespace inspect
