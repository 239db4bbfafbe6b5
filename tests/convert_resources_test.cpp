// The converting path's use of memory end to end: streams that need a lot
// of it because their pictures are large get it, as their level allows;
// streams that ask for more than they declare are held to it and lose
// frames, not memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/convert_support.h"

namespace {

using namespace convert_test;

// Runs kestrix over `movie` in dir/out by itself; its peak resident
// kilobytes (0 when it could not run).
long RunAlone(const fs::path& dir, const std::string& movie, int* status, std::string* errors) {
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  const std::string err_path = (dir / "out" / "stderr.txt").string();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir((dir / "out").c_str()) != 0)
      _exit(126);
    execl(KESTRIX_BINARY, KESTRIX_BINARY, ("../" + movie).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child <= 0) return 0;
  int raw = 0;
  rusage usage{};
  if (wait4(child, &raw, 0, &usage) != child) return 0;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  const Bytes err = ReadFile(err_path);
  errors->assign(err.begin(), err.end());
  return usage.ru_maxrss;
}

// --- Large pictures ------------------------------------------------------------

struct LargeCase {
  const char* name;
  const char* encoder;
  const char* codec;  // ffmpeg options for the picture stream
  const char* file;
};

class LargePicturesTest : public ConvertTest, public testing::WithParamInterface<LargeCase> {};

// A second of 3840 x 2160 pictures in 10 bits, as phones and 4K video sites
// give them: every frame has its picture, the one the rule says (at 25 a
// second, frame i shows picture floor(25 i / 9); no picture's time falls on
// a frame's, so containers that round times to the millisecond say the
// same).
TEST_P(LargePicturesTest, TenBit4kKeepsEveryFrame) {
  const LargeCase& c = GetParam();
  if (!Have(c.encoder)) GTEST_SKIP() << "no " << c.encoder << " encoder";
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=384x216:r=25," + std::string(kNumbered) +
                   ",scale=3840:2160:flags=neighbor,format=yuv420p10le\" -f lavfi -i sine=sample_rate=48000 "
                   "-t 1 " + c.codec + " -c:a libopus " + In(c.file)));
  const Frames out = Run(c.file);
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("skipped"), std::string::npos) << errors_;
  ASSERT_EQ(out.count(), 9u);
  for (std::size_t i = 0; i < out.count(); ++i) EXPECT_EQ(out.Number(i), static_cast<int>(25 * i / 9)) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LargePicturesTest,
    testing::Values(
        LargeCase{"Hevc", "libx265", "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=25", "m.mkv"},
        LargeCase{"Vp9", "libvpx-vp9",
                  "-c:v libvpx-vp9 -profile:v 2 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 8M", "m.webm"},
        LargeCase{"Av1", "libsvtav1", "-c:v libsvtav1 -preset 12", "m.mkv"}),
    [](const testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

// --- Streams that ask for more than they declare -------------------------------

// 1080p pictures in 10-bit 4:2:2 H.264 keeping 16 reference pictures while
// the stream declares level 4.0, which allows 4 at that size: the decoder
// left alone would keep some 250 MB of pictures. The run stays under 256 MiB,
// losing (and counting) the frames it has no room for.
TEST_F(ConvertTest, PicturesNeedingMoreThanTheirLevelAllowsCostFramesNotMemory) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  if (!Make("-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 -c:v libx264 "
            "-preset ultrafast -refs 16 -bf 3 -level 4.0 -pix_fmt yuv422p10le -c:a aac " + In("lie.mkv")))
    GTEST_SKIP() << "libx264 cannot write 10-bit 4:2:2 here";
  int status = -1;
  std::string errors;
  const long peak = RunAlone(dir_, "lie.mkv", &status, &errors);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_NE(errors.find("frames were skipped"), std::string::npos) << errors;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "QMT Track 01.wav"));
#if !defined(__SANITIZE_ADDRESS__)
  // (AddressSanitizer keeps freed memory back for a while: the peak says
  // nothing there.)
  EXPECT_LT(peak, 256L * 1024) << "peak resident kilobytes";
#endif
}

}  // namespace
