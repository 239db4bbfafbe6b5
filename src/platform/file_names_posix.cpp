// POSIX names are bytes: the C library's own calls.
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_names.h"

namespace platform {

std::FILE* OpenFile(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

int RemoveFile(const std::string& name) { return std::remove(name.c_str()); }

// stat follows symbolic links, so a link to a regular file reports the size of the file it points
// to.
std::optional<std::uint64_t> FileSize(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  // Anything that is not a regular file reports EISDIR, whatever it is, so a caller always finds
  // errno set on an empty result.
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// folder must not be empty, since back() reads its last character. A trailing '/' is not doubled:
// "a/" and "b" give "a/b", and "a" and "b" give the same.
std::string JoinName(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(name); }

std::string NameOf(const std::filesystem::path& path) { return path.string(); }

}  // namespace platform
