// Track files through the C runtime's descriptors, opened by their wide
// names; a positioned read is a seek and a read (a source is used from one
// thread).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include "disc/byte_source.h"
#include "platform/utf16.h"

namespace disc {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, Status* status) {
  const std::wstring wide = platform::ToWide(path);
  // _O_BINARY stops the runtime from translating line endings in the sample data; _O_NOINHERIT
  // keeps child processes from getting the descriptor.
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // Windows refuses to open a folder ("Permission denied"); say what it is.
    const int err = errno;
    struct _stat64 named;
    // A folder is told apart only when the open failed with EACCES and the name stats as a folder;
    // other failures keep errno's text.
    const bool folder = err == EACCES && _wstat64(wide.c_str(), &named) == 0 && (named.st_mode & _S_IFDIR);
    *status = Status::Error("cannot read '" + path + "': " + (folder ? "Is a directory" : std::strerror(err)));
    return nullptr;
  }
  struct _stat64 st;
  // A failed fstat reports errno's text; a success on anything but a regular file says so.
  const bool known = _fstat64(fd, &st) == 0;
  if (!known || !(st.st_mode & _S_IFREG)) {
    const int err = errno;
    _close(fd);
    *status = Status::Error("cannot read '" + path + "': " + (known ? "not a regular file" : std::strerror(err)));
    return nullptr;
  }
  *status = Status::Ok();
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size), path));
}

FileSource::~FileSource() { _close(fd_); }

Status FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) {
    return Status::Error("cannot read '" + path_ + "': read past the end");
  }
  // One seek serves the whole read, since each _read moves the position on; this is why a source
  // keeps to one thread.
  if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
    return Status::Error("cannot read '" + path_ + "': " + std::strerror(errno));
  }
  std::size_t done = 0;
  while (done < out.size()) {
    // _read takes an unsigned count and returns an int, so each call asks at most INT_MAX bytes; a
    // short read loops, and zero means the file shrank.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(out.size() - done, INT_MAX));
    const int n = _read(fd_, out.data() + done, chunk);
    if (n < 0) return Status::Error("cannot read '" + path_ + "': " + std::strerror(errno));
    if (n == 0) return Status::Error("cannot read '" + path_ + "': file shrank while reading");
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

const std::uint8_t* FindBytes(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> pattern) {
  // std::search with a Boyer-Moore-Horspool searcher finds the first match; the end iterator means
  // none, returned as null.
  const auto hit = std::search(bytes.begin(), bytes.end(),
                               std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end()));
  return hit == bytes.end() ? nullptr : &*hit;
}

}  // namespace disc
