/*
 * Implements the POSIX side of OutputFile: mkstemp makes a unique new file, rename moves it over
 * the target, and fseeko seeks with an off_t offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "disc/output_file_system.h"

namespace disc {

std::FILE* CreateFileBeside(const std::string& path, std::string* temp) {
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".partial-XXXXXX";
  // sizeof counts the suffix's terminating NUL, so the vector ends in one and mkstemp can fill in
  // the X's in place.
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  *temp = name.data();
  // mkstemp makes the file 0600; give it the usual mode for a new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* file = ::fdopen(fd, "wb");
  // The file stays on disk with its name already in *temp, so OutputFile's destructor deletes it.
  if (!file) ::close(fd);
  return file;
}

bool MoveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return offset == kEnd ? ::fseeko(file, 0, SEEK_END) == 0
                        : ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace disc
