// Shared libraries (DLLs) through LoadLibraryExW, by full path. The DLL's
// own imports (the FFmpeg DLLs beside the converter module) are looked for
// in the DLL's folder and the system folder only: never in the current
// folder or on PATH, where another program's copies may lie.
#include <windows.h>

#include <vector>

#include "module/shared_library.h"
#include "platform/utf16.h"

namespace loader {
namespace {

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (n > 0 && text) {
    std::wstring w(text, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
      w.pop_back();
    message = platform::ToUtf8(w);
  }
  if (text) LocalFree(text);
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

}  // namespace

SharedLibrary* OpenSharedLibrary(const std::string& path, std::string* why, bool* no_memory) {
  // No dialog box about a missing DLL: the caller says why in words.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE handle = LoadLibraryExW(platform::ToWide(path).c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  const DWORD error = GetLastError();
  SetThreadErrorMode(old_mode, nullptr);
  if (!handle) *why = path + ": " + SystemMessage(error);
  *no_memory = !handle && (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
                           error == ERROR_COMMITMENT_LIMIT);
  return reinterpret_cast<SharedLibrary*>(handle);
}

void* LibrarySymbol(SharedLibrary* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(SharedLibrary* library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

std::string ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::wstring exe(buffer.data(), n);
      const std::size_t slash = exe.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::string() : platform::ToUtf8(exe.substr(0, slash));
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace loader
