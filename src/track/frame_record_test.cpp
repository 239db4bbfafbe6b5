/*
 * Checks the frame record layout against tables written out independently and against the rule the
 * index rows follow. Records are checked in 10-byte groups: 9 bytes of constants or picture
 * payload, then one sound byte. The groups below 40 come from the table, and the later ones carry
 * the payload in order. One assembler is used twice to show that a later call keeps the constant
 * groups and replaces the payload and sound.
 */
#include "track/frame_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace track {
namespace {

// The fixed groups as the track format's table gives them, written out here
// so that a wrong byte in the program's own constants shows.
constexpr std::uint8_t kTableLead[9] = {0x81, 0xE3, 0xE3, 0xC7, 0xC7, 0x81, 0x81, 0xE3, 0xC7};
// Twelve rows in three blocks of four, whose pattern IndexTableTest checks separately.
constexpr std::uint8_t kTableIndex[12][9] = {
    {0x00, 0x00, 0x02, 0x01, 0x04, 0x02, 0x06, 0x03, 0xFF},
    {0x08, 0x04, 0x0A, 0x05, 0x0C, 0x06, 0x0E, 0x07, 0xFF},
    {0x11, 0x08, 0x13, 0x09, 0x15, 0x0A, 0x17, 0x0B, 0xFF},
    {0x19, 0x0C, 0x1B, 0x0D, 0x1D, 0x0E, 0x1F, 0x0F, 0xFF},
    {0x00, 0x28, 0x02, 0x29, 0x04, 0x2A, 0x06, 0x2B, 0xFF},
    {0x08, 0x2C, 0x0A, 0x2D, 0x0C, 0x2E, 0x0E, 0x2F, 0xFF},
    {0x11, 0x30, 0x13, 0x31, 0x15, 0x32, 0x17, 0x33, 0xFF},
    {0x19, 0x34, 0x1B, 0x35, 0x1D, 0x36, 0x1F, 0x37, 0xFF},
    {0x00, 0x38, 0x02, 0x39, 0x04, 0x3A, 0x06, 0x3B, 0xFF},
    {0x08, 0x3C, 0x0A, 0x3D, 0x0C, 0x3E, 0x0E, 0x3F, 0xFF},
    {0x11, 0x40, 0x13, 0x41, 0x15, 0x42, 0x17, 0x43, 0xFF},
    {0x19, 0x44, 0x1B, 0x45, 0x1D, 0x46, 0x1F, 0x47, 0xFF},
};
constexpr std::uint8_t kTableFill[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Groups 0 to 23 are the lead group, 24 to 35 are the index rows, and later groups are fill. For
// example, g = 30 gives kTableIndex[6].
const std::uint8_t* TableGroup(std::size_t g) {
  return g < 24 ? kTableLead : g < 36 ? kTableIndex[g - 24] : kTableFill;
}

TEST(ConstantGroupsTest, AreTheFormatsTable) {
  for (std::size_t g = 0; g < 40; ++g) {
    EXPECT_EQ(std::memcmp(ConstantGroup(g).data(), TableGroup(g), 9), 0) << "group " << g;
  }
}

TEST(IndexTableTest, FollowsItsPairRule) {
  for (int block = 0; block < 3; ++block) {
    const int b_base = block == 0 ? 0 : block == 1 ? 0x28 : 0x38;
    for (int p = 0; p < 16; ++p) {
      // Each row holds four pairs, pair p at bytes 2(p % 4) and 2(p % 4) + 1, so row block * 4 + p
      // / 4 holds pair p.
      const NineBytes& row = kIndexTable[block * 4 + p / 4];
      // The first byte skips a value halfway through: p = 7 gives 14, but p = 8 gives 17.
      const int a = p < 8 ? 2 * p : 2 * p + 1;
      EXPECT_EQ(row[2 * (p % 4)], a) << block << " " << p;
      EXPECT_EQ(row[2 * (p % 4) + 1], b_base + p) << block << " " << p;
    }
    for (int r = 0; r < 4; ++r) EXPECT_EQ(kIndexTable[block * 4 + r][8], 0xFF);
  }
}

TEST(RecordAssemblerTest, LaysGroupsPayloadAndSound) {
  PicturePayload payload;
  SoundBlock sound;
  // The pattern k * 7 + 3 makes neighbouring payload bytes differ, so a shifted copy shows.
  // sound[k] = k makes group g's sound byte g truncated to 8 bits, which matches the cast below.
  for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(k * 7 + 3);
  for (std::size_t k = 0; k < sound.size(); ++k) sound[k] = static_cast<std::uint8_t>(k);
  RecordAssembler assembler;
  const RecordBytes& r = assembler.Assemble(payload, sound);
  ASSERT_EQ(r.size(), 19600u);
  for (std::size_t g = 0; g < kGroupsPerRecord; ++g) {
    const std::uint8_t* group = &r[g * 10];
    // Payload group g carries payload bytes 9(g - 40) through 9(g - 40) + 8.
    const std::uint8_t* nine = g < 40 ? TableGroup(g) : &payload[9 * (g - 40)];
    ASSERT_EQ(std::memcmp(group, nine, 9), 0) << g;
    ASSERT_EQ(group[9], static_cast<std::uint8_t>(g)) << g;  // sound at 9, 19, 29, ...
  }
  // Picture line L fills groups 40 + 12L to 51 + 12L.
  EXPECT_EQ(r[(40 + 12 * 5) * 10], payload[108 * 5]);
}

TEST(RecordAssemblerTest, ConstantGroupsSurviveEveryFrame) {
  RecordAssembler assembler;
  PicturePayload payload;
  SoundBlock sound;
  payload.fill(0xAA);
  sound.fill(0x55);
  // first is held by value, and second is a reference from the same assembler, so the comparison
  // holds whatever buffer Assemble reuses.
  RecordBytes first = assembler.Assemble(payload, sound);
  payload.fill(0x00);
  sound.fill(0xFF);
  const RecordBytes& second = assembler.Assemble(payload, sound);
  for (std::size_t g = 0; g < kFirstPayloadGroup; ++g) {
    ASSERT_EQ(std::memcmp(&first[g * 10], &second[g * 10], 9), 0) << g;
    // The constant groups stay fixed across frames, but their sound byte is the new frame's.
    ASSERT_EQ(second[g * 10 + 9], 0xFF);
  }
  for (std::size_t g = kFirstPayloadGroup; g < kGroupsPerRecord; ++g) {
    // Every payload group's first byte is now the new payload's 0x00, so no old payload byte
    // remains.
    ASSERT_EQ(second[g * 10], 0x00) << g;
  }
}

}  // namespace
}  // namespace track
