#include "convert/mpeg4_vop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes fields most significant bit first, as the standard's syntax
// tables list them.
struct BitWriter {
  Bytes bytes;
  int used = 8;
  void Put(unsigned value, int n) {
    for (int k = n - 1; k >= 0; --k) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<std::uint8_t>(((value >> k) & 1u) << (7 - used));
      ++used;
    }
  }
  // next_start_code(): a zero bit, then ones to the byte's end.
  void Stuff() {
    Put(0, 1);
    while (used != 8) Put(1, 1);
  }
  void StartCode(std::uint8_t code) {
    if (used != 8) Stuff();
    for (std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1}, code}) Put(b, 8);
  }
};

struct VolCase {
  const char* name;
  unsigned resolution;
  bool identifier, extended_par, control, vbv;
  int bits;  // of vop_time_increment: enough for resolution - 1, at least 1
};

// ISO/IEC 14496-2, 6.2.3: the fields before vop_time_increment_resolution.
Bytes Vol(const VolCase& c) {
  BitWriter w;
  w.StartCode(0x00);  // video_object_start_code
  w.StartCode(0x20);  // video_object_layer_start_code
  w.Put(0, 1);        // random_accessible_vol
  w.Put(1, 8);        // video_object_type_indication: simple
  w.Put(c.identifier, 1);
  if (c.identifier) w.Put(2, 4), w.Put(1, 3);  // verid, priority
  w.Put(c.extended_par ? 0xF : 1, 4);          // aspect_ratio_info
  if (c.extended_par) w.Put(12, 8), w.Put(11, 8);
  w.Put(c.control, 1);
  if (c.control) {
    w.Put(1, 2);  // chroma_format 4:2:0
    w.Put(0, 1);  // low_delay
    w.Put(c.vbv, 1);
    if (c.vbv)
      for (int k = 0; k < 79; ++k) w.Put(1, 1);
  }
  w.Put(0, 2);  // video_object_layer_shape: rectangular
  w.Put(1, 1);  // marker_bit
  w.Put(c.resolution, 16);
  w.Put(1, 1);  // marker_bit
  w.Put(0, 1);  // fixed_vop_rate
  w.Stuff();
  return w.bytes;
}

class VolTest : public testing::TestWithParam<VolCase> {};

TEST_P(VolTest, TimeIncrementBitsFollowTheResolution) {
  EXPECT_EQ(VopTimeIncrementBits(Vol(GetParam())), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, VolTest,
    testing::Values(VolCase{"Pal", 25, false, false, false, false, 5},
                    VolCase{"Ntsc", 30000, false, false, false, false, 15},
                    VolCase{"One", 1, false, false, false, false, 1},
                    VolCase{"PowerOfTwo", 16, false, false, false, false, 4},
                    VolCase{"Largest", 65535, false, false, false, false, 16},
                    VolCase{"WithIdentifier", 25, true, false, false, false, 5},
                    VolCase{"ExtendedPar", 24, false, true, false, false, 5},
                    VolCase{"ControlAndVbv", 30, true, true, true, true, 5},
                    VolCase{"ControlWithoutVbv", 25, false, false, true, false, 5}),
    [](const testing::TestParamInfo<VolCase>& info) { return std::string(info.param.name); });

// 6.2.5: a picture header up to vop_coded, then what follows it.
Bytes Vop(int bits, unsigned increment, bool coded, int seconds = 0) {
  BitWriter w;
  w.StartCode(0xB6);
  w.Put(1, 2);  // vop_coding_type: P
  for (int s = 0; s < seconds; ++s) w.Put(1, 1);
  w.Put(0, 1);  // end of modulo_time_base
  w.Put(1, 1);  // marker_bit
  w.Put(increment, bits);
  w.Put(1, 1);  // marker_bit
  w.Put(coded, 1);
  if (coded) w.Put(0x5A5A5, 20);  // the picture's data goes on
  w.Stuff();
  return w.bytes;
}

TEST(VopTest, TellsPlaceholdersFromPictures) {
  EXPECT_TRUE(IsNotCodedVop(Vop(5, 17, false), 5));
  EXPECT_FALSE(IsNotCodedVop(Vop(5, 17, true), 5));
  EXPECT_TRUE(IsNotCodedVop(Vop(15, 29999, false, 3), 15));
  EXPECT_FALSE(IsNotCodedVop(Vop(15, 29999, true, 3), 15));
  // The picture's own data after a not-coded header would be a second
  // picture: two headers are a packed pair, not a placeholder.
  Bytes pair = Vop(5, 3, true);
  const Bytes placeholder = Vop(5, 4, false);
  pair.insert(pair.end(), placeholder.begin(), placeholder.end());
  EXPECT_FALSE(IsNotCodedVop(pair, 5));
  // Without the layer's header nothing can be told.
  EXPECT_FALSE(IsNotCodedVop(Vop(5, 17, false), 0));
  // Cut short, or no picture header at all.
  Bytes cut = Vop(15, 1000, false);
  cut.resize(5);
  EXPECT_FALSE(IsNotCodedVop(cut, 15));
  EXPECT_FALSE(IsNotCodedVop(Bytes{0, 0, 1, 0xB3, 0xFF}, 5));
  EXPECT_EQ(VopTimeIncrementBits(Bytes{0, 0, 1, 0x20, 0x00}), 0);
  EXPECT_EQ(VopTimeIncrementBits(Bytes{}), 0);
}

}  // namespace
}  // namespace convert
