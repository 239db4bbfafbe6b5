#include "ffmpeg/picture_memory.h"

#include <gtest/gtest.h>

namespace ffmpeg {
namespace {

struct LevelCase {
  const char* name;
  AVCodecID codec;
  int level;
  int width, height;
  int references;  // from the codec's level tables
};

class ReferencePicturesTest : public testing::TestWithParam<LevelCase> {};

TEST_P(ReferencePicturesTest, FollowTheLevelTables) {
  const LevelCase& c = GetParam();
  EXPECT_EQ(ReferencePicturesAllowed(c.codec, c.level, c.width, c.height), c.references);
}

// H.264: MaxDpbMbs of Table A-1 over the picture's macroblocks, at most 16.
// H.265: maxDpbSize of A.4.2 from MaxLumaPs of Table A.8 (maxDpbPicBuf 6).
INSTANTIATE_TEST_SUITE_P(
    Levels, ReferencePicturesTest,
    testing::Values(
        LevelCase{"H264Qcif10", AV_CODEC_ID_H264, 10, 176, 144, 4},        // 396 / 99
        LevelCase{"H264Qcif1b", AV_CODEC_ID_H264, 9, 176, 144, 4},         // 396 / 99
        LevelCase{"H264Hd31", AV_CODEC_ID_H264, 31, 1280, 720, 5},         // 18000 / 3600
        LevelCase{"H264FullHd40", AV_CODEC_ID_H264, 40, 1920, 1080, 4},    // 32768 / 8160
        LevelCase{"H264FullHd50", AV_CODEC_ID_H264, 50, 1920, 1080, 13},   // 110400 / 8160
        LevelCase{"H264Dci4k51", AV_CODEC_ID_H264, 51, 4096, 2160, 5},     // 184320 / 34560
        LevelCase{"H264Dci4k60", AV_CODEC_ID_H264, 60, 4096, 2160, 16},    // 696320 / 34560, capped
        LevelCase{"H264FullHdAtLevel30", AV_CODEC_ID_H264, 30, 1920, 1080, 1},  // below one: one
        LevelCase{"H264NoLevel", AV_CODEC_ID_H264, -99, 1920, 1080, 16},
        LevelCase{"HevcUhd50", AV_CODEC_ID_HEVC, 150, 3840, 2160, 6},      // over 3/4 of 8912896
        LevelCase{"HevcUhd51", AV_CODEC_ID_HEVC, 153, 3840, 2160, 6},
        LevelCase{"HevcQhd51", AV_CODEC_ID_HEVC, 153, 3200, 1800, 8},      // within 3/4
        LevelCase{"Hevc1440p51", AV_CODEC_ID_HEVC, 153, 2560, 1440, 12},   // within 1/2
        LevelCase{"HevcFullHd51", AV_CODEC_ID_HEVC, 153, 1920, 1080, 16},  // within 1/4
        LevelCase{"HevcFullHd40", AV_CODEC_ID_HEVC, 120, 1920, 1080, 6},   // over 3/4 of 2228224
        LevelCase{"HevcHd40", AV_CODEC_ID_HEVC, 120, 1280, 720, 12},       // within 1/2
        LevelCase{"HevcNoLevel", AV_CODEC_ID_HEVC, -99, 3840, 2160, 16},
        LevelCase{"Vp9", AV_CODEC_ID_VP9, -99, 3840, 2160, 8},             // eight reference slots
        LevelCase{"Av1", AV_CODEC_ID_AV1, 12, 3840, 2160, 8},
        LevelCase{"Vp8", AV_CODEC_ID_VP8, -99, 1280, 720, 3},
        LevelCase{"Mpeg2", AV_CODEC_ID_MPEG2VIDEO, 8, 720, 576, 2},
        LevelCase{"Mjpeg", AV_CODEC_ID_MJPEG, -99, 1920, 1080, 0}),       // every picture on its own
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A 3840 x 2160 picture in 10-bit 4:2:0: two bytes a sample, 1.5 samples a pixel.
constexpr std::size_t kUhd10BitBytes = std::size_t{3840} * 2160 * 3;

TEST(PictureCeilingTest, HoldsEverythingALegitimateStreamKeeps) {
  // A phone's 4K HEVC at level 5.1 (six references) on three frame threads,
  // with four pictures kept outside the decoder: the decoder's own pictures
  // and one per thread fit, with the one being decoded.
  const std::size_t ceiling = PictureCeiling(kUhd10BitBytes, 6, 3, 4);
  EXPECT_GE(ceiling, kUhd10BitBytes * (6 + 3 + 4 + 1));
  EXPECT_LE(ceiling, kMaxPictureBytes);
}

TEST(PictureCeilingTest, SmallPicturesGetTheFloorAndHugeOnesTheCap) {
  EXPECT_EQ(PictureCeiling(640 * 480 * 3 / 2, 16, 6, 6), kPictureBytesFloor);
  // 9 million pixels of 16-bit 4:4:4 with 16 references on 16 threads.
  EXPECT_EQ(PictureCeiling(std::size_t{9'000'000} * 6, 16, 16, 6), kMaxPictureBytes);
  // Sizes a hostile stream may claim cannot overflow the sum.
  EXPECT_EQ(PictureCeiling(~std::size_t{0} / 2, 16, 16, 6), kMaxPictureBytes);
  EXPECT_LE(kMaxPictureBytes, 2048 * kMiB);
}

TEST(FrameThreadsTest, ThreeACoreUpTo1080pAndFewerWhereMemoryRunsShort) {
  const std::size_t full_hd_8bit = std::size_t{1920} * 1088 * 3 / 2;
  EXPECT_EQ(FrameThreads(full_hd_8bit, 4, 6, 2), 6);
  EXPECT_EQ(FrameThreads(full_hd_8bit, 4, 6, 8), 16);  // FFmpeg's ceiling on frame threads
  const std::size_t full_hd_10bit = std::size_t{1920} * 1088 * 3;
  EXPECT_EQ(FrameThreads(full_hd_10bit, 4, 3, 2), 3);  // FFmpeg's own: one more than the cores
  EXPECT_EQ(FrameThreads(kUhd10BitBytes, 6, 3, 2), 2);  // one a core
  // 54 MB pictures with 16 references: only as many threads as fit.
  const std::size_t huge = std::size_t{9'000'000} * 6;
  const int threads = FrameThreads(huge, 16, 4, 8);
  EXPECT_GE(threads, 1);
  EXPECT_LT(threads, 9);
  if (threads > 1) {
    EXPECT_LE(huge * (16 + 2 * threads + 4 + 1), kMaxPictureBytes);
  }
}

TEST(PictureBytesTest, PadsToWholeBlocksAndGuessesUnknownFormats) {
  EXPECT_GE(PictureBytes(3840, 2160, AV_PIX_FMT_YUV420P10LE), kUhd10BitBytes);
  EXPECT_LT(PictureBytes(3840, 2160, AV_PIX_FMT_YUV420P10LE), kUhd10BitBytes * 11 / 10);
  EXPECT_GE(PictureBytes(1920, 1080, -1), std::size_t{1920} * 1080 * 6);
  EXPECT_EQ(PictureBytes(0, 1080, AV_PIX_FMT_YUV420P), 0u);
}

}  // namespace
}  // namespace ffmpeg
