/*
 * Implements the test fixtures. TempFolder makes a private folder under the system temporary
 * directory and deletes it with its contents when destroyed. WavFile builds a canonical 44-byte
 * PCM header followed by sample bytes.
 */
#include "disc/test_files.h"

#include <fstream>
#include <random>

#include "platform/file_names.h"

namespace disc::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  do {
    path_ = fs::temp_directory_path() / ("kestrix-disc-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempFolder::Path(const std::string& name) const {
  return platform::NameOf(path_ / platform::PathOf(name));
}

std::string TempFolder::Write(const std::string& name, const Bytes& bytes) const {
  std::ofstream(path_ / platform::PathOf(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return Path(name);
}

Bytes WavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t seconds,
              bool silent) {
  // Bytes per sample frame: 2 channels of 16 bits give 4, so 5 seconds at 44,100 Hz give data =
  // 882,000 bytes.
  const std::uint32_t align = channels * (bits / 8u);
  const std::uint32_t data = rate * align * seconds;
  Bytes b;
  auto text = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
  };
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  text("RIFF");
  // The RIFF size excludes the 8 bytes of "RIFF" and the size itself, so it is the 44-byte header
  // minus 8 (36), plus the data.
  le(36 + data, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(1, 2);  // PCM
  le(channels, 2);
  le(rate, 4);
  le(rate * align, 4);
  le(align, 2);
  le(bits, 2);
  text("data");
  le(data, 4);
  // The square wave alternates 0x30 and 0xd0 every 200 bytes; silence is all zeros.
  for (std::uint32_t i = 0; i < data; ++i) b.push_back(silent ? 0 : ((i / 200) % 2 ? 0x30 : 0xd0));
  return b;
}

}  // namespace disc::testing
