#include "ffmpeg/frame_colour.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ffmpeg {
namespace {

// The colour fields of a frame set from plain numbers (the codes of ITU-T
// H.273), as a decoder copies them from a stream: storing a number no
// enumerator has through the enum would itself be undefined.
struct Fields {
  int primaries, transfer, matrix, range, chroma_location;
};

AVFrame FrameWith(const Fields& n) {
  AVFrame f{};
  std::memcpy(&f.color_primaries, &n.primaries, sizeof(int));
  std::memcpy(&f.color_trc, &n.transfer, sizeof(int));
  std::memcpy(&f.colorspace, &n.matrix, sizeof(int));
  std::memcpy(&f.color_range, &n.range, sizeof(int));
  std::memcpy(&f.chroma_location, &n.chroma_location, sizeof(int));
  return f;
}

struct ColourCase {
  const char* name;
  Fields stated;
  Fields read;  // 2 is "unspecified" for the first three, 0 for the others
};

class ColourOfTest : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourOfTest, KeepsOnlyValuesWithANameAndReadsTheRestAsUnspecified) {
  const ColourCase& c = GetParam();
  const AVFrame f = FrameWith(c.stated);
  const Colour colour = ColourOf(f);
  EXPECT_EQ(RawValue(colour.primaries), c.read.primaries);
  EXPECT_EQ(RawValue(colour.transfer), c.read.transfer);
  EXPECT_EQ(RawValue(colour.matrix), c.read.matrix);
  EXPECT_EQ(RawValue(colour.range), c.read.range);
  EXPECT_EQ(RawValue(colour.chroma_location), c.read.chroma_location);
  // A stream's parameters are read alike.
  AVCodecParameters p{};
  std::memcpy(&p.color_primaries, &c.stated.primaries, sizeof(int));
  std::memcpy(&p.color_trc, &c.stated.transfer, sizeof(int));
  std::memcpy(&p.color_space, &c.stated.matrix, sizeof(int));
  std::memcpy(&p.color_range, &c.stated.range, sizeof(int));
  std::memcpy(&p.chroma_location, &c.stated.chroma_location, sizeof(int));
  const Colour from_stream = ColourOf(p);
  EXPECT_EQ(RawValue(from_stream.primaries), c.read.primaries);
  EXPECT_EQ(RawValue(from_stream.matrix), c.read.matrix);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ColourOfTest,
    testing::Values(
        // BT.709 throughout, limited range, chroma left of the luma.
        ColourCase{"Bt709", {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        // HLG with BT.2020 primaries and matrix, full range, top left.
        ColourCase{"Bt2020Hlg", {9, 18, 9, 2, 3}, {9, 18, 9, 2, 3}},
        // PQ; matrix 0 is RGB (identity), a real value.
        ColourCase{"PqRgb", {9, 16, 0, 1, 2}, {9, 16, 0, 1, 2}},
        // The numbers H.273 reserves: primaries 0 and 3, transfer 0 and 3,
        // matrix 3.
        ColourCase{"Reserved", {3, 3, 3, 1, 1}, {2, 2, 2, 1, 1}},
        ColourCase{"ReservedZero", {0, 0, 1, 1, 1}, {2, 2, 1, 1, 1}},
        // What a hostile stream states: past every table, and negative.
        ColourCase{"Primaries205", {205, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        ColourCase{"AllPastTheTables", {205, 250, 247, 77, 99}, {2, 2, 2, 0, 0}},
        ColourCase{"Negative", {-1, -7, -100, -1, -3}, {2, 2, 2, 0, 0}},
        // Primaries 13 to 21 are gaps in the table.
        ColourCase{"PrimariesGap", {15, 1, 1, 1, 1}, {2, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

struct MatrixCase {
  const char* name;
  int width, height;
  int primaries, matrix;  // as stated (H.273 codes; 2 unspecified)
  int read;               // the matrix the picture is read with
};

class PictureMatrixTest : public testing::TestWithParam<MatrixCase> {};

TEST_P(PictureMatrixTest, TheOneStatedElseTheOnePlayersTakeForTheSize) {
  const MatrixCase& c = GetParam();
  const Colour colour = ColourOf(FrameWith({c.primaries, 2, c.matrix, 1, 0}));
  EXPECT_EQ(RawValue(PictureMatrix(colour, c.width, c.height)), c.read);
}

// Unstated: BT.709 (1) from 1280 columns or 720 lines on, BT.601 (6,
// SMPTE 170M) below; BT.2020's non-constant luminance matrix (9) with
// BT.2020 primaries. A stated matrix holds at any size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureMatrixTest,
    testing::Values(MatrixCase{"FullHd", 1920, 1080, 2, 2, 1}, MatrixCase{"Hd", 1280, 720, 2, 2, 1},
                    MatrixCase{"HdField", 1920, 540, 2, 2, 1}, MatrixCase{"WideScope", 1280, 536, 2, 2, 1},
                    MatrixCase{"TallNarrow", 960, 720, 2, 2, 1}, MatrixCase{"JustUnderHd", 1279, 719, 2, 2, 6},
                    MatrixCase{"Sd", 720, 576, 2, 2, 6}, MatrixCase{"Small", 640, 360, 2, 2, 6},
                    MatrixCase{"Uhd8k", 7680, 4320, 2, 2, 1}, MatrixCase{"Bt2020", 3840, 2160, 9, 2, 9},
                    MatrixCase{"StatedBt601AtFullHd", 1920, 1080, 2, 5, 5},
                    MatrixCase{"StatedBt709AtSd", 720, 576, 2, 1, 1},
                    MatrixCase{"HostileMatrixAtFullHd", 1920, 1080, 2, 247, 1},
                    MatrixCase{"HostileMatrixAtSd", 720, 576, 205, 247, 6}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ffmpeg
