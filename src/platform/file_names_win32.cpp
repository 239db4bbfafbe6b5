// Windows names: the C runtime's wide calls (_wfopen, _wremove, _wstat64).
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_names.h"
#include "platform/utf16.h"

namespace platform {

std::FILE* OpenFile(const std::string& name, const char* mode) {
  // _wfopen takes a wide mode as well, so the mode is converted too.
  return _wfopen(ToWide(name).c_str(), ToWide(mode).c_str());
}

int RemoveFile(const std::string& name) { return _wremove(ToWide(name).c_str()); }

std::optional<std::uint64_t> FileSize(const std::string& name) {
  struct _stat64 st;
  if (_wstat64(ToWide(name).c_str(), &st) != 0) return std::nullopt;
  // A folder, or anything else without the regular-file bit, gives EISDIR, as the POSIX version
  // does.
  if (!(st.st_mode & _S_IFREG)) {
    errno = EISDIR;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::string JoinName(const std::string& folder, const std::string& name) {
  // A trailing separator of either kind is kept. Otherwise, a backslash anywhere in folder chooses
  // a backslash: "C:\Movies" and "a.avi" give "C:\Movies\a.avi", while "/tmp" gives "/tmp/a.avi".
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + (folder.find('\\') != std::string::npos ? '\\' : '/') + name;
}

// Paths are built from wide strings and read back as wide strings, so no ANSI code page is
// involved.
std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(ToWide(name)); }

std::string NameOf(const std::filesystem::path& path) { return ToUtf8(path.wstring()); }

}  // namespace platform
