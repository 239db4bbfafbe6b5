// One run at a time in a folder of tracks.
//
// FolderLock::Take locks the folder tracks are written into (the current
// folder when `directory` is empty) for as long as the FolderLock lives. A
// second run that asks for the same folder meanwhile gets kBusy at once and
// must write nothing. The lock is advisory and belongs to the process: the
// system lets go of it when the process ends in any way, so a run that
// crashed never blocks the next one.
//
// kUnavailable means the folder cannot be locked at all (a file system
// without locks); the caller goes on without, as before locks existed.
#ifndef KESTRIX_DRIVER_FOLDER_LOCK_H_
#define KESTRIX_DRIVER_FOLDER_LOCK_H_

#include <string>

namespace driver {

enum class LockResult { kTaken, kBusy, kUnavailable };

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  LockResult Take(const std::string& directory);

 private:
  long long handle_ = -1;  // the open folder (POSIX) or lock file (Windows)
};

}  // namespace driver

#endif  // KESTRIX_DRIVER_FOLDER_LOCK_H_
