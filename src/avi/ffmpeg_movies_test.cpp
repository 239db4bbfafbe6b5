// The library calls on movies made by the ffmpeg program at test time,
// compared with ffmpeg's own decoding of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "avi/avifile.h"
#include "avi/avi_test_support.h"

namespace {

using avi_test::FramePixel;
using avi_test::HeaderOf;
using avi_test::OpenedMovie;
using avi_test::ReadWholeFile;
using avi_test::RunFfmpeg;
using avi_test::TempFile;

// Must match the size 432x160 given to testsrc2 in every case and in the piped test; one reference
// frame of bgr24 is then 432 × 160 × 3 = 207,360 bytes.
constexpr int kWidth = 432;
constexpr int kHeight = 160;

// Each case has ffmpeg encode a movie with picture and sound, then decode it again as the
// reference that the library's own reading must reproduce.
struct FfmpegCase {
  const char* name;
  const char* inputs;    // ffmpeg input options
  const char* encode;    // ffmpeg output options before the file name
  const char* sound_fmt; // raw sound format of the reference decode
  // Width of one sample over all channels: stereo u8 is 2, stereo s16le is 4, mono u8 is 1; the
  // sound loop below relies on this to know how many samples fit in a block.
  int sound_align;       // bytes a sound sample
  DWORD rate, scale;
  // Only Rgb555 allows any difference (8); every other case must match ffmpeg's decode exactly.
  int tolerance;         // per channel, for pixel formats ffmpeg converts
};

// The expected rate and scale are those of the picture stream: 9/1, 25/1, or 30000/1001 for NTSC,
// where the sound (1.6 s) also outlasts the pictures (1.1 s).
const FfmpegCase kCases[] = {
    {"Bgr24TopDown",
     "-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 3",
     "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2", "u8", 2, 9, 1, 0},
    {"Bgr24BottomUpSound16",
     "-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 2",
     "-c:v rawvideo -pix_fmt bgr24 -flipped_raw_rgb 1 -c:a pcm_s16le -ac 2", "s16le", 4, 9, 1, 0},
    {"NtscRateMoreSoundThanPictures",
     "-f lavfi -t 1.1 -i testsrc2=size=432x160:rate=30000/1001 -f lavfi -i sine=sample_rate=8820:duration=1.6",
     "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2", "u8", 2, 30000, 1001, 0},
    {"Palette8",
     "-f lavfi -i testsrc2=size=432x160:rate=25 -f lavfi -i sine=sample_rate=8820 -t 1",
     "-c:v rawvideo -pix_fmt pal8 -c:a pcm_u8 -ac 1", "u8", 1, 25, 1, 0},
    {"Rgb555",
     "-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 1",
     "-c:v rawvideo -pix_fmt rgb555le -c:a pcm_u8 -ac 2", "u8", 2, 9, 1, 8},
    {"Bgra32",
     "-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 1",
     "-c:v rawvideo -pix_fmt bgra -c:a pcm_u8 -ac 2", "u8", 2, 9, 1, 0},
};

class FfmpegMovieTest : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegMovieTest, PicturesAndSoundMatchFfmpegsOwnDecoding) {
  if (!avi_test::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program";
  const FfmpegCase& c = GetParam();
  TempFile movie("ffmpeg.avi"), pictures("ref.bgr"), sound("ref.pcm");
  ASSERT_TRUE(RunFfmpeg(std::string(c.inputs) + " " + c.encode + " " + movie.path()));
  ASSERT_TRUE(RunFfmpeg("-i " + movie.path() + " -map 0:v -f rawvideo -pix_fmt bgr24 " + pictures.path()));
  ASSERT_TRUE(RunFfmpeg("-i " + movie.path() + " -map 0:a -f " + c.sound_fmt + " " + sound.path()));
  const auto ref_pictures = ReadWholeFile(pictures.path());
  const auto ref_sound = ReadWholeFile(sound.path());
  const std::size_t frame_bytes = kWidth * kHeight * 3;
  ASSERT_GT(ref_pictures.size(), 0u);
  // Integer division counts whole reference frames, for example 5,598,720 bytes gives 27 frames.
  const LONG frames = static_cast<LONG>(ref_pictures.size() / frame_bytes);

  OpenedMovie m(movie.path());
  ASSERT_EQ(m.status, AVIERR_OK) << m.why;
  ASSERT_NE(m.video, nullptr);
  ASSERT_NE(m.audio, nullptr);
  AVIFILEINFOA info;
  ASSERT_EQ(AVIFileInfoA(m.file, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.dwRate, c.rate);
  EXPECT_EQ(info.dwScale, c.scale);
  // The library must report exactly as many frames as ffmpeg itself decoded.
  EXPECT_EQ(AVIStreamLength(m.video), frames);

  PGETFRAME g = AVIStreamGetFrameOpen(m.video, nullptr);
  ASSERT_NE(g, nullptr) << AviStreamGetFrameProblem(m.video);
  // Wrong pixels are counted rather than asserted one by one, so a bad frame gives one failure
  // that names the frame.
  for (LONG f = 0; f < frames; ++f) {
    const void* frame = AVIStreamGetFrame(g, f);
    ASSERT_NE(frame, nullptr) << "frame " << f;
    const BITMAPINFOHEADER& h = HeaderOf(frame);
    ASSERT_EQ(h.biWidth, kWidth);
    ASSERT_EQ(h.biHeight, kHeight);
    const std::uint8_t* ref = ref_pictures.data() + frame_bytes * static_cast<std::size_t>(f);
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const test_movies::Bgr got = FramePixel(frame, x, y);
        const std::uint8_t* want = ref + (static_cast<std::size_t>(y) * kWidth + x) * 3;
        if (std::abs(got.b - want[0]) > c.tolerance || std::abs(got.g - want[1]) > c.tolerance ||
            std::abs(got.r - want[2]) > c.tolerance)
          ++wrong;
      }
    }
    ASSERT_EQ(wrong, 0) << "frame " << f;
  }
  // One past the last frame must give no picture.
  EXPECT_EQ(AVIStreamGetFrame(g, frames), nullptr);
  AVIStreamGetFrameClose(g);

  // All the sound, fetched 980 samples at a time into 1,960-byte blocks.
  std::vector<std::uint8_t> got;
  // 980 samples of 2 bytes fill the 1,960-byte block exactly; with 4-byte samples only 490 fit.
  std::vector<std::uint8_t> block(1960);
  for (LONG start = 0;; start += 980) {
    LONG bytes = -1, samples = -1;
    ASSERT_EQ(AVIStreamRead(m.audio, start, 980, block.data(), 1960, &bytes, &samples), AVIERR_OK);
    // The byte count must always be a whole number of samples.
    ASSERT_EQ(bytes, samples * c.sound_align);
    got.insert(got.end(), block.begin(), block.begin() + bytes);
    // A read shorter than what the block could hold means the stream has ended: the limit is 980
    // for 1- and 2-byte samples and 1960 / 4 = 490 for 4-byte ones.
    if (samples < std::min(980, 1960 / c.sound_align)) break;
    // Wide samples: only half the request fits, continue after them.
    start -= 980 - samples;
  }
  // Comparing sizes first gives a clearer failure than the byte-for-byte check alone.
  EXPECT_EQ(got.size(), ref_sound.size());
  EXPECT_TRUE(got == ref_sound);
}

// Each instance is named after its case, for example Movies/FfmpegMovieTest.Palette8.
INSTANTIATE_TEST_SUITE_P(Movies, FfmpegMovieTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ffmpeg writing to a pipe cannot go back to fill in sizes: the RIFF and
// movi sizes stay 0xFFFFFFFF, there is no index, and lengths are placeholders.
TEST(FfmpegPipedMovieTest, UnfinishedHeadersStillGiveEveryFrame) {
  if (!avi_test::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program";
  TempFile movie("piped.avi"), pictures("piped.bgr");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 2 "
                        "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2 -f avi - > " + movie.path()));
  ASSERT_TRUE(RunFfmpeg("-i " + movie.path() + " -map 0:v -f rawvideo -pix_fmt bgr24 " + pictures.path()));
  const auto ref = ReadWholeFile(pictures.path());
  const std::size_t frame_bytes = kWidth * kHeight * 3;
  // The reference must hold whole frames, otherwise the frame count below would be wrong.
  ASSERT_EQ(ref.size() % frame_bytes, 0u);
  const LONG frames = static_cast<LONG>(ref.size() / frame_bytes);
  ASSERT_GT(frames, 0);

  OpenedMovie m(movie.path());
  ASSERT_EQ(m.status, AVIERR_OK) << m.why;
  PGETFRAME g = AVIStreamGetFrameOpen(m.video, nullptr);
  ASSERT_NE(g, nullptr);
  for (LONG f = 0; f < frames; ++f) {
    const auto* frame = static_cast<const std::uint8_t*>(AVIStreamGetFrame(g, f));
    ASSERT_NE(frame, nullptr) << f;
    // The rows follow the header directly and are stored bottom-up, so picture row y is stored row
    // kHeight − 1 − y; a row is 432 × 3 = 1,296 bytes, already a multiple of 4, so there is no
    // padding and memcmp can compare whole rows.
    const std::uint8_t* rows = frame + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < kHeight; ++y) {
      ASSERT_EQ(0, std::memcmp(rows + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3,
                               ref.data() + f * frame_bytes + static_cast<std::size_t>(y) * kWidth * 3,
                               kWidth * 3)) << "frame " << f << " row " << y;
    }
  }
  // As above, asking for the frame past the end must give null, even though the file's own lengths
  // were never filled in.
  EXPECT_EQ(AVIStreamGetFrame(g, frames), nullptr);
  AVIStreamGetFrameClose(g);
}

}  // namespace
