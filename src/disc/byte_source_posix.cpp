// Track files through POSIX descriptors and positioned reads.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "disc/byte_source.h"

namespace disc {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, Status* status) {
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *status = Status::Error("cannot read '" + path + "': " + std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  // Only regular files are taken; a folder gets the message "Is a directory".
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    ::close(fd);
    *status = Status::Error("cannot read '" + path +
                            "': " + (S_ISDIR(st.st_mode) ? "Is a directory"
                                     : err ? std::strerror(err)
                                           : "not a regular file"));
    return nullptr;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *status = Status::Ok();
  // The size is read once here; ReadAt checks against it, and Size() never changes.
  return std::unique_ptr<FileSource>(
      new FileSource(fd, static_cast<std::uint64_t>(st.st_size), path));
}

FileSource::~FileSource() { ::close(fd_); }

Status FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Bounds are checked against the size seen at open, offset first so size minus offset cannot
  // wrap.
  if (offset > size_ || out.size() > size_ - offset) {
    return Status::Error("cannot read '" + path_ + "': read past the end");
  }
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so it loops until `out` is full; an interrupted call
  // is retried, and a zero return means the file is now shorter than its opening size.
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Error("cannot read '" + path_ + "': " + std::strerror(errno));
    }
    if (n == 0) return Status::Error("cannot read '" + path_ + "': file shrank while reading");
    done += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

const std::uint8_t* FindBytes(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> pattern) {
  // memmem, a GNU and BSD extension, returns the first match or null.
  return static_cast<const std::uint8_t*>(::memmem(bytes.data(), bytes.size(), pattern.data(), pattern.size()));
}

}  // namespace disc
