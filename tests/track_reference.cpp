/*
 * Builds the expected track files byte by byte. Each frame that AddFrame keeps appends 1,960
 * records of ten bytes: nine picture bytes, then one byte of the sound block. The sound block
 * stays in the builder from frame to frame. FinishTrack wraps the gathered records in a WAVE
 * header and empties them for the next track.
 */
#include "tests/track_reference.h"

#include <algorithm>
#include <cstring>

namespace reference {

const std::uint8_t kLeadBlock[9] = {0x81, 0xE3, 0xE3, 0xC7, 0xC7, 0x81, 0x81, 0xE3, 0xC7};
const std::uint8_t kIndexTable[12][9] = {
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
const std::uint8_t kFillBlock[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Example: g = 30 falls in 24 to 35, so it returns index-table row 6; any g from 36 up returns the
// fill block.
const std::uint8_t* ConstantGroup(int g) {
  if (g < 24) return kLeadBlock;
  if (g < 36) return kIndexTable[g - 24];
  return kFillBlock;
}

namespace {

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Sample j of line L: even lines take pixel 2j + 1 in the colour order red,
// green, blue; odd lines pixel 2j in the order green, blue, red.
std::uint8_t Sample(const PictureFn& picture, int f, int line, int j) {
  const bool even = line % 2 == 0;
  const Colour c = picture(f, even ? 2 * j + 1 : 2 * j, line);
  // The colour rotates with each sample. On an odd line, j = 0, 1, 2 gives green, blue, red.
  const int step = (j + (even ? 0 : 1)) % 3;
  const std::uint8_t v = step == 0 ? c.r : step == 1 ? c.g : c.b;
  // Only the top four bits are kept, so two samples fit in one byte.
  return v >> 4;
}

}  // namespace

void TrackBuilder::AddFrame(int f, const FrameInput& input) {
  // A skipped frame adds no record and leaves sound_ as it is.
  if (!input.has_picture || !input.sound) return;
  // A short sound read overwrites only the front of sound_; the rest keeps the earlier frames'
  // bytes.
  if (!input.sound->empty()) std::memcpy(sound_, input.sound->data(), input.sound->size());
  std::uint8_t payload[17280];
  for (int line = 0; line < 160; ++line) {
    for (int k = 0; k < 108; ++k) {
      payload[108 * line + k] = static_cast<std::uint8_t>(
          Sample(picture_, f, line, 2 * k) | Sample(picture_, f, line, 2 * k + 1) << 4);
    }
  }
  // Groups 40 to 1959 give 1,920 × 9 = 17,280 bytes, which is exactly the 160 × 108 payload.
  for (int g = 0; g < 1960; ++g) {
    const std::uint8_t* nine = g < 40 ? ConstantGroup(g) : &payload[9 * (g - 40)];
    records_.insert(records_.end(), nine, nine + 9);
    records_.push_back(sound_[g]);
  }
}

Bytes TrackBuilder::FinishTrack() {
  // The data chunk begins at offset 44, so bytes 44 to 603 are zeros counted inside it.
  Bytes file(604 + records_.size(), 0);
  std::memcpy(&file[0], "RIFF", 4);
  std::memcpy(&file[8], "WAVEfmt ", 8);
  const std::uint8_t format[20] = {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                   0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  std::memcpy(&file[16], format, sizeof format);
  std::memcpy(&file[36], "data", 4);
  std::copy(records_.begin(), records_.end(), file.begin() + 604);
  Put32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
  Put32(file, 40, static_cast<std::uint32_t>(file.size() - 44));
  // sound_ is not reset, so the next track starts from the last sound block.
  records_.clear();
  return file;
}

}  // namespace reference
