// Files by their UTF-8 names, on every platform.
//
// The program keeps every name as UTF-8 (see utf16.h). On POSIX a name is
// its bytes and these calls are the C library's; on Windows they open,
// remove and describe files by their wide (UTF-16) names, so a name with
// letters outside the system's ANSI code page ("映画 Café.avi") works as
// any other.
//
// Failures set errno as the C library's calls do.
#ifndef KESTRIX_PLATFORM_FILE_NAMES_H_
#define KESTRIX_PLATFORM_FILE_NAMES_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// std::fopen by UTF-8 name; `mode` as fopen's ("rb", "wb").
std::FILE* OpenFile(const std::string& name, const char* mode);

// std::remove by UTF-8 name: 0, or -1 with errno set.
int RemoveFile(const std::string& name);

// The size of the regular file `name`, or nothing (errno set) when it is
// not there or not a regular file.
std::optional<std::uint64_t> FileSize(const std::string& name);

// `name` inside `folder` (not empty): "folder/name". On Windows a folder
// written with backslashes ("C:\Movies\Holiday tracks") gets one too, and
// a folder ending in either separator gets none.
std::string JoinName(const std::string& folder, const std::string& name);

// A std::filesystem path for a UTF-8 name, and the UTF-8 name of a path.
std::filesystem::path PathOf(const std::string& name);
std::string NameOf(const std::filesystem::path& path);

}  // namespace platform

#endif  // KESTRIX_PLATFORM_FILE_NAMES_H_
