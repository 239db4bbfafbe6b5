// The lock is flock() on the folder itself, opened read-only: no file is
// added to the folder, and the kernel drops the lock with the last open
// descriptor, that is when the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "driver/folder_lock.h"

namespace driver {

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

LockResult FolderLock::Take(const std::string& directory) {
  const char* path = directory.empty() ? "." : directory.c_str();
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LockResult::kUnavailable;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LockResult::kBusy : LockResult::kUnavailable;
  }
  handle_ = fd;
  return LockResult::kTaken;
}

}  // namespace driver
