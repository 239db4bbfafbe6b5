// The file system's side of OutputFile, one implementation per platform
// (output_file_posix.cpp, output_file_win32.cpp). Names are UTF-8; on
// Windows the files are made, renamed and removed by their wide names.
// Failures set errno.
#ifndef KESTRIX_DISC_OUTPUT_FILE_SYSTEM_H_
#define KESTRIX_DISC_OUTPUT_FILE_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace disc {

// Creates a new file beside `path` ("path.partial-XXXXXX", a name no other
// file has), open for binary writing with the mode a new file usually gets;
// its name in *temp. Null on failure.
std::FILE* CreateFileBeside(const std::string& path, std::string* temp);

// Moves `from` over `to`, replacing what `to` held.
bool MoveOver(const std::string& from, const std::string& to);

// Moves the stream's position to `offset`, or to the end when offset is
// kEnd.
constexpr std::uint64_t kEnd = ~std::uint64_t{0};
bool SeekFile(std::FILE* file, std::uint64_t offset);

}  // namespace disc

#endif  // KESTRIX_DISC_OUTPUT_FILE_SYSTEM_H_
