// The converting path's end-to-end tests share this: running kestrix over a
// movie the ffmpeg program makes at test time, and reading the frames of the
// one track it wrote (picture samples and sound bytes, where the track layout
// places them).
#ifndef KESTRIX_TESTS_CONVERT_E2E_H_
#define KESTRIX_TESTS_CONVERT_E2E_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace convert_e2e {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeader = 604, kRecord = 19600;

inline Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

inline bool Have(const std::string& encoder) {
  return Shell("ffmpeg -hide_banner -encoders 2>/dev/null | grep -qw " + encoder) == 0;
}

// The frames of the one track a run wrote: each frame's picture samples and
// sound bytes, read from the records as the track layout places them.
struct Frames {
  Bytes track;
  std::size_t count() const { return track.size() < kHeader ? 0 : (track.size() - kHeader) / kRecord; }
  const std::uint8_t* record(std::size_t f) const { return &track[kHeader + f * kRecord]; }
  // Four-bit sample j (0 to 215) of picture line L (0 = top) of frame f.
  int Sample(std::size_t f, int line, int j) const {
    const int m = 108 * line + j / 2;
    const std::uint8_t byte = record(f)[(40 + m / 9) * 10 + m % 9];
    return j % 2 ? byte >> 4 : byte & 0xF;
  }
  // All sound bytes, frame after frame.
  Bytes Sound() const {
    Bytes s;
    for (std::size_t f = 0; f < count(); ++f)
      for (int g = 0; g < 1960; ++g) s.push_back(record(f)[g * 10 + 9]);
    return s;
  }
  // The number the test picture of frame f carries: block b (four across,
  // two down) white for bit b.
  int Number(std::size_t f) const {
    int n = 0;
    for (int b = 0; b < 8; ++b) {
      const int line = 40 + 80 * (b / 4);
      const int j = 27 + 54 * (b % 4);
      if (Sample(f, line, j) >= 8) n |= 1 << b;
    }
    return n;
  }
};

// Pictures that carry their own number (the input frame count N) in eight
// blocks; luma 235 (white) or 16 (black).
inline const char kNumbered[] =
    "geq=lum='if(mod(floor(N/pow(2\\,floor(X*4/W)+4*floor(Y*2/H)))\\,2)\\,235\\,16)':cb=128:cr=128";

class ConvertTest : public testing::Test {
 protected:
  void SetUp() override {
    if (Shell("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program";
    std::string pattern = testing::TempDir() + "kestrix_convert_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string In(const std::string& file) const { return "'" + (dir_ / file).string() + "'"; }
  bool Make(const std::string& args) { return Shell("ffmpeg -v error -y " + args) == 0; }
  // Runs kestrix over `movie` with `options` in a fresh folder; its frames.
  Frames Run(const std::string& movie, const std::string& options = "") {
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    status_ = Shell("cd '" + (dir_ / "out").string() + "' && '" KESTRIX_BINARY "' " + options + " ../" +
                    movie + " >stdout.txt 2>stderr.txt");
    const Bytes err = ReadFile(dir_ / "out" / "stderr.txt");
    const Bytes out = ReadFile(dir_ / "out" / "stdout.txt");
    errors_.assign(err.begin(), err.end());
    output_.assign(out.begin(), out.end());
    return Frames{ReadFile(dir_ / "out" / "QMT Track 01.wav")};
  }

  fs::path dir_;
  int status_ = -1;
  std::string errors_, output_;
};

}  // namespace convert_e2e

#endif  // KESTRIX_TESTS_CONVERT_E2E_H_
