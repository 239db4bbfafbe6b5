// Windows cannot lock a folder, so the lock is a file in it, "kestrix.lock",
// opened with no sharing and deleted when closed: a second run cannot open
// it while the first holds it, and the system closes (and so deletes) it
// when the process ends in any way.
#include <windows.h>

#include "driver/folder_lock.h"
#include "platform/utf16.h"

namespace driver {

FolderLock::~FolderLock() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle_)));
}

LockResult FolderLock::Take(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
  path += "kestrix.lock";
  const HANDLE file = CreateFileW(
      platform::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? LockResult::kBusy : LockResult::kUnavailable;
  }
  handle_ = static_cast<long long>(reinterpret_cast<INT_PTR>(file));
  return LockResult::kTaken;
}

}  // namespace driver
