/*
 * Implements the Windows side of OutputFile through the wide-character C runtime and Win32 calls,
 * and sets errno on each failure so that OutputFile::Fail can report it.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "disc/output_file_system.h"
#include "platform/file_names.h"
#include "platform/utf16.h"

namespace disc {

std::FILE* CreateFileBeside(const std::string& path, std::string* temp) {
  // The C runtime has no mkstemp: names are tried until one is new.
  static unsigned counter = 0;
  // Each attempt builds six hex digits (the value is masked to 24 bits) from the process id, the
  // tick count and the counter. _O_EXCL makes the open fail with EEXIST when the name is taken,
  // and then another name is tried; any other error ends the search.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%06X",
                  static_cast<unsigned>((GetCurrentProcessId() * 7919u + GetTickCount() + ++counter) & 0xFFFFFFu));
    const std::string name = path + suffix;
    const int fd = _wopen(platform::ToWide(name).c_str(),
                          _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
      _close(fd);
      // *temp is not set yet, so the caller's destructor would not know this file: it is removed
      // here.
      platform::RemoveFile(name);
      return nullptr;
    }
    *temp = name;
    return file;
  }
  // All 100 names were taken; EEXIST gives Fail a message to print.
  errno = EEXIST;
  return nullptr;
}

bool MoveOver(const std::string& from, const std::string& to) {
  // MOVEFILE_COPY_ALLOWED lets the move go to another volume, by copying and deleting.
  if (MoveFileExW(platform::ToWide(from).c_str(), platform::ToWide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
    return true;
  // Only access denied has its own errno; every other Win32 error is reported as an I/O error.
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return offset == kEnd ? _fseeki64(file, 0, SEEK_END) == 0
                        : _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace disc
