// The converting path's use of memory and threads end to end: streams that
// need a lot of memory because their pictures are large get it, as their
// level allows; streams that ask for more than they declare are held to it
// and lose frames, not memory; and a system that has too little memory or
// too few threads to give ends the run cleanly, or sees it go on with fewer
// threads, never abort it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// What a run left: its status (128 + the signal when a signal ended it),
// its standard error, and the tracks it wrote, in order.
struct Outcome {
  int status = -1;
  std::string errors;
  std::vector<Bytes> tracks;
  long peak_kib = 0;  // its peak resident memory
};

// Runs kestrix over `movie` with `args` after it in a fresh dir/out, under a limit
// of `address_mib` MiB on its address space (0: none), with `env` set.
Outcome RunLimited(const fs::path& dir, const std::string& movie, const std::string& args, long address_mib,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
  fs::remove_all(dir / "out");
  fs::create_directory(dir / "out");
  const std::string err_path = (dir / "out" / "stderr.txt").string();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir((dir / "out").c_str()) != 0)
      _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (address_mib > 0) {
      const rlimit limit{static_cast<rlim_t>(address_mib) << 20, static_cast<rlim_t>(address_mib) << 20};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    const std::string path = "../" + movie;
    execl("/bin/sh", "sh", "-c", ("exec '" KESTRIX_BINARY "' '" + path + "' " + args).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome o;
  int raw = 0;
  rusage usage{};
  if (child <= 0 || wait4(child, &raw, 0, &usage) != child) return o;
  o.peak_kib = usage.ru_maxrss;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  const Bytes err = ReadFile(err_path);
  o.errors.assign(err.begin(), err.end());
  for (int t = 1; t < 100; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "QMT Track %02d.wav", t);
    if (!fs::exists(dir / "out" / name)) break;
    o.tracks.push_back(ReadFile(dir / "out" / name));
  }
  return o;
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

// The peak resident memory, in KiB, of ffmpeg merely decoding the pictures
// of `movie` (0 when it fails).
long FfmpegDecodingPeak(const fs::path& movie) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-i", movie.c_str(), "-map", "0:v:0", "-f", "null", "-",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (child <= 0 || wait4(child, &raw, 0, &usage) != child || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return 0;
  return usage.ru_maxrss;
}

struct CameraCase {
  const char* name;
  const char* encoder;
  const char* small;  // the numbered pictures' size, scaled up 16 times
  const char* size;
  const char* codec;
};

class CameraSizesTest : public ConvertTest, public testing::WithParamInterface<CameraCase> {};

// A second of the pictures action cameras (5312 x 2988) and phones (7680 x
// 4320) record: every frame shows its own picture (at 9 a second, picture
// i), and the run's memory stays within a quarter over ffmpeg's own
// decoding of the movie.
TEST_P(CameraSizesTest, ConvertsEveryFrameInFfmpegsMemory) {
  const CameraCase& c = GetParam();
  if (!Have(c.encoder)) GTEST_SKIP() << "no " << c.encoder << " encoder";
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=" + std::string(c.small) + ":r=9," + kNumbered + ",scale=" +
                   c.size + ":flags=neighbor\" -f lavfi -i sine=sample_rate=48000 -t 1 " + c.codec +
                   " -c:a aac " + In("camera.mp4")));
  const Outcome o = RunLimited(dir_, "camera.mp4", "", 0);
  ASSERT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(o.errors.find("skipped"), std::string::npos) << o.errors;
  ASSERT_EQ(o.tracks.size(), 1u);
  const Frames out{o.tracks[0]};
  ASSERT_EQ(out.count(), 9u);
  for (std::size_t i = 0; i < out.count(); ++i) EXPECT_EQ(out.Number(i), static_cast<int>(i)) << "frame " << i;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const long ffmpeg_peak = FfmpegDecodingPeak(dir_ / "camera.mp4");
  ASSERT_GT(ffmpeg_peak, 0);
  EXPECT_LE(o.peak_kib, ffmpeg_peak * 5 / 4) << "peak resident kilobytes; ffmpeg's " << ffmpeg_peak;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CameraSizesTest,
    testing::Values(CameraCase{"ActionCamera53kHevc", "libx265", "332x187", "5312:2988",
                               "-c:v libx265 -preset ultrafast -x265-params log-level=error"},
                    CameraCase{"Phone8kH264", "libx264", "480x270", "7680:4320", "-c:v libx264 -preset ultrafast"}),
    [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

// Pictures past 8192 x 4320 are refused, saying so.
TEST_F(ConvertTest, PicturesPast8kAreRefused) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=8448x4320:r=9 -frames:v 1 -c:v libx264 -preset ultrafast " +
                   In("past8k.mp4")));
  Run("past8k.mp4", "--silence");
  EXPECT_NE(status_, 0);
  EXPECT_NE(errors_.find("its picture size 8448 x 4320 cannot be converted"), std::string::npos) << errors_;
}

// --- Streams that ask for more than they declare -------------------------------

// 1080p pictures in 10-bit 4:2:2 H.264 keeping 16 reference pictures while
// the stream declares level 4.0, which allows 4 at that size: the decoder
// left alone would keep some 250 MB of pictures. The run stays under 256 MiB,
// losing (and counting) the frames it has no room for. Every picture is a
// reference picture (no B pictures), so the 16 are held from the 17th
// picture on however the decoder's threads run: with B pictures, many of
// them left undecoded, two seconds held about as many pictures as the
// ceiling allows, and whether any was refused came down to timing.
TEST_F(ConvertTest, PicturesNeedingMoreThanTheirLevelAllowsCostFramesNotMemory) {
#if defined(__SANITIZE_THREAD__)
  // After pictures are refused, closing the decoder destroys a frame
  // thread's progress lock that another frame thread waited on before;
  // libavcodec orders the two with atomics ThreadSanitizer cannot see, so
  // it reports a race with both accesses inside libavcodec (whose frames
  // carry no names to suppress it by). What this test is about (memory) is
  // not what that build measures.
  GTEST_SKIP() << "not under ThreadSanitizer";
#endif
  if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
  if (!Make("-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2 -c:v libx264 "
            "-preset ultrafast -refs 16 -bf 0 -level 4.0 -pix_fmt yuv422p10le -c:a aac " + In("lie.mkv")))
    GTEST_SKIP() << "libx264 cannot write 10-bit 4:2:2 here";
  const Outcome o = RunLimited(dir_, "lie.mkv", "", 0);
  const long peak = o.peak_kib;
  EXPECT_EQ(o.status, 0) << o.errors;
  EXPECT_NE(o.errors.find("frames were skipped"), std::string::npos) << o.errors;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "QMT Track 01.wav"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (AddressSanitizer keeps freed memory back for a while, and
  // ThreadSanitizer keeps shadow memory of its own: the peak says nothing
  // there.)
  EXPECT_LT(peak, 256L * 1024) << "peak resident kilobytes";
#else
  (void)peak;
#endif
}

// --- Memory and threads the system cannot give ----------------------------------

class ShortOfResourcesTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    if (IsSkipped()) return;
    if (!Have("libx264")) GTEST_SKIP() << "no libx264 encoder";
    ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=sample_rate=48000 -t 5 "
                     "-c:v libx264 -c:a aac " + In("m.mp4")));
    reference_ = RunLimited(dir_, "m.mp4", "9", 0);
    ASSERT_EQ(reference_.status, 0) << reference_.errors;
    ASSERT_EQ(reference_.tracks.size(), 5u);
  }

  // Either the run went on and wrote the tracks the unlimited run wrote, or
  // it ended with status 1 and one line naming the cause and the movie,
  // after only whole tracks of those, the unfinished one removed.
  void ExpectCleanEnd(const Outcome& o, const std::string& what) {
    ASSERT_TRUE(o.status == 0 || o.status == 1) << what << ": status " << o.status << "\n" << o.errors;
    if (o.status == 0) {
      EXPECT_TRUE(o.tracks == reference_.tracks) << what << ": the tracks differ\n" << o.errors;
      return;
    }
    const bool named = o.errors.find("not enough memory") != std::string::npos ||
                       o.errors.find("no thread could be started") != std::string::npos;
    EXPECT_TRUE(named) << what << ": " << o.errors;
    EXPECT_NE(o.errors.find("m.mp4"), std::string::npos) << what << ": " << o.errors;
    EXPECT_EQ(o.errors.find("terminate"), std::string::npos) << what << ": " << o.errors;
    for (std::size_t t = 0; t < o.tracks.size(); ++t)
      EXPECT_TRUE(t < reference_.tracks.size() && o.tracks[t] == reference_.tracks[t])
          << what << ": track " << t + 1 << " is not whole\n" << o.errors;
  }

  Outcome reference_;
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRIX_UNDER_SANITIZER 1
#endif

// A limit on the address space (as `ulimit -v` sets, in small containers
// and on shared hosts) from where not even the converter module maps, to
// where everything fits.
TEST_F(ShortOfResourcesTest, ALimitedAddressSpaceEndsTheRunCleanlyOrNotAtAll) {
#ifdef KESTRIX_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizer's own reservations take the address space";
#else
  for (const long mib : {128L, 192L, 224L, 256L, 288L, 384L, 512L, 768L}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    ExpectCleanEnd(RunLimited(dir_, "m.mp4", "9", mib), std::to_string(mib) + " MiB");
  }
  // With room enough, the decoder's threads are fitted to it and the run
  // goes on (at 384 MiB to 768 MiB, it used to abort).
  const Outcome roomy = RunLimited(dir_, "m.mp4", "9", 512);
  EXPECT_EQ(roomy.status, 0) << roomy.errors;
#endif
}

// Threads that cannot be started: with none at all the run says so; with
// a few, the decoder gives up its own and the run goes on to the same
// tracks.
TEST_F(ShortOfResourcesTest, ThreadsThatCannotBeStartedEndTheRunCleanlyOrCostOnlySpeed) {
  const std::vector<std::pair<std::string, std::string>> preload = {
      {"LD_PRELOAD", KESTRIX_THREAD_LIMIT_PRELOAD},
      {"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                           ":verify_asan_link_order=0"}};
  auto with_limit = [&preload](int n) {
    auto env = preload;
    env.emplace_back("KESTRIX_TEST_THREAD_LIMIT", std::to_string(n));
    return env;
  };
  const Outcome none = RunLimited(dir_, "m.mp4", "9", 0, with_limit(0));
  EXPECT_EQ(none.status, 1) << none.errors;
  EXPECT_NE(none.errors.find("cannot convert \"../m.mp4\": no thread could be started"), std::string::npos)
      << none.errors;
  EXPECT_TRUE(none.tracks.empty());
  for (const int n : {1, 2, 3, 4}) {
    const Outcome few = RunLimited(dir_, "m.mp4", "9", 0, with_limit(n));
    ExpectCleanEnd(few, std::to_string(n) + " threads");
    // The engine's two threads are all it needs.
    if (n >= 2) {
      EXPECT_EQ(few.status, 0) << n << " threads: " << few.errors;
    }
  }
}

}  // namespace
