// The font text subtitles are drawn in: DejaVu Sans Bold, which the Windows
// package carries in a "fonts" folder beside the converter module.
#include <windows.h>

#include "convert/subtitles.h"

namespace convert {

std::string SubtitleFontFile() {
  HMODULE self = nullptr;
  char path[MAX_PATH * 2] = {};
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&SubtitleFontFile), &self)) {
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    if (n > 0 && n < sizeof path) {
      std::string folder(path, n);
      const std::size_t slash = folder.find_last_of("\\/");
      folder.erase(slash == std::string::npos ? 0 : slash + 1);
      return folder + "fonts\\DejaVuSans-Bold.ttf";
    }
  }
  return "fonts\\DejaVuSans-Bold.ttf";
}

}  // namespace convert
