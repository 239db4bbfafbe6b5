// Names between the program's UTF-8 and the UTF-16 of Windows' calls.
//
// Inside the program every file name and every message is UTF-8, on every
// platform; only the calls into Windows take UTF-16 (wide) text. The
// conversions are lossless for any name Windows can give: a lone surrogate
// (a name no valid UTF-16 spells, but which NTFS allows) travels as its
// three-byte form (WTF-8) and comes back as it was. Bytes that are no UTF-8
// become U+FFFD.
#ifndef KESTRIX_PLATFORM_UTF16_H_
#define KESTRIX_PLATFORM_UTF16_H_

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

#ifdef _WIN32
std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
#endif

}  // namespace platform

#endif  // KESTRIX_PLATFORM_UTF16_H_
