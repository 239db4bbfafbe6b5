// The system library's failures, explained from their status codes.
#include "movie/video_library.h"

#include <cstdio>
#include <string>

#include "platform/utf16.h"

namespace movie {

HRESULT OpenMovieFile(PAVIFILE* file, const char* name) {
  const std::wstring wide = platform::ToWide(name);
  const HRESULT status = AVIFileOpenW(file, wide.c_str(), OF_READ, nullptr);
  if (status == 0) return status;
  // A library that hands the name on in the ANSI code page (Wine's does)
  // cannot open a name that page does not spell; the file's short (8.3)
  // name, where the volume keeps one, is plain ASCII.
  const auto ascii = [](const std::wstring& text) {
    for (const wchar_t c : text)
      if (c >= 0x80) return false;
    return true;
  };
  if (ascii(wide)) return status;
  std::wstring shorter(GetShortPathNameW(wide.c_str(), nullptr, 0), L'\0');
  if (shorter.empty()) return status;
  shorter.resize(GetShortPathNameW(wide.c_str(), shorter.data(), static_cast<DWORD>(shorter.size())));
  if (shorter.empty() || shorter == wide || !ascii(shorter)) return status;
  PAVIFILE again = nullptr;
  if (AVIFileOpenW(&again, shorter.c_str(), OF_READ, nullptr) != 0) return status;
  *file = again;
  return 0;
}

std::string DescribeOtherStatus(HRESULT status) {
  switch (status) {
    case REGDB_E_CLASSNOTREG: return "no file handler of the system reads this kind of file";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "the video-file library failed (status 0x%08lX)",
                    static_cast<unsigned long>(status));
      return text;
    }
  }
}

std::string DescribeMissingGetter(PAVISTREAM, const BITMAPINFOHEADER& format) {
  DWORD c = format.biCompression;
  if (c == BI_RGB || c == BI_BITFIELDS) {
    return "the system cannot lay out its uncompressed pictures";
  }
  char code[5];
  for (int k = 0; k < 4; ++k) {
    char ch = static_cast<char>((c >> (8 * k)) & 0xFF);
    code[k] = (ch >= 32 && ch < 127) ? ch : '?';
  }
  code[4] = 0;
  return std::string("no codec installed on this system decodes '") + code + "' pictures";
}

}  // namespace movie
