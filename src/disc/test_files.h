// Test fixtures for the disc room: a folder of its own for each test, and
// WAV files laid out as the RIFF/WAVE format defines them, independent of
// the code under test.
#ifndef KESTRIX_DISC_TEST_FILES_H_
#define KESTRIX_DISC_TEST_FILES_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace disc::testing {

using Bytes = std::vector<std::uint8_t>;

// A new empty folder, removed with what it holds when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // `name` in the folder, as a UTF-8 path.
  std::string Path(const std::string& name) const;
  // Writes `bytes` as `name` in the folder; its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

// A WAV file of `seconds` of PCM samples: a 44-byte header (fmt chunk of
// 16 bytes: format 1, channels, sample rate, bytes a second, bytes a sample
// frame, bits a sample), then a square wave, or silence.
Bytes WavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t seconds,
              bool silent = false);

}  // namespace disc::testing

#endif  // KESTRIX_DISC_TEST_FILES_H_
