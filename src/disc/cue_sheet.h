// Reading a CUE sheet: which files hold the disc and where its tracks start.
//
// Only what locating the audio needs is kept: each FILE with its type and,
// per TRACK in it, the number and where INDEX 01 lies (in sectors of 2,352
// bytes from the file's start). Other commands (TITLE, PREGAP, REM, ...) are
// passed over. A sheet that names no file, or a line that cannot be read,
// is an error naming the line.
#ifndef KESTRIX_DISC_CUE_SHEET_H_
#define KESTRIX_DISC_CUE_SHEET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/byte_source.h"

namespace disc {

enum class CueFileType {
  kBinary,    // raw CD audio, 16-bit samples little-endian
  kMotorola,  // raw CD audio, big-endian
  kWave,      // a WAV file
  kOther,     // AIFF, MP3, ...: not read
};

struct CueTrack {
  int number = 0;
  bool audio = true;
  std::uint64_t start_sector = 0;  // INDEX 01, from the start of its file
};

struct CueFile {
  std::string name;  // as the sheet gives it
  CueFileType type = CueFileType::kBinary;
  std::string type_text;
  std::vector<CueTrack> tracks;
};

// Parses the text of a sheet; `label` names it in messages.
Status ParseCueSheet(std::string_view text, const std::string& label, std::vector<CueFile>* out);

}  // namespace disc

#endif  // KESTRIX_DISC_CUE_SHEET_H_
