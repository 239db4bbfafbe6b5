// A shared library of the program's own, loaded by its full path: the
// system's calls behind the module loader, one implementation per platform
// (shared_library_posix.cpp: dlopen; shared_library_win32.cpp:
// LoadLibraryExW).
//
// Contract:
//  - Paths are UTF-8 (Windows: converted to UTF-16 for the system).
//  - OpenSharedLibrary loads exactly the file named, never one found on a
//    search path: on Windows the library's own imports are looked for in its
//    own folder and the system's, never in the current folder or PATH. On
//    failure it answers null and *why holds the system loader's words,
//    naming the file.
//  - A library stays loaded until CloseSharedLibrary; callers keep the
//    ones whose code they use for the rest of the process.
//  - ProgramFolder answers the folder of the running executable (no
//    trailing separator), or empty when the system does not say.
#ifndef KESTRIX_MODULE_SHARED_LIBRARY_H_
#define KESTRIX_MODULE_SHARED_LIBRARY_H_

#include <string>

namespace loader {

struct SharedLibrary;

bool IsRegularFile(const std::string& path);
SharedLibrary* OpenSharedLibrary(const std::string& path, std::string* why);
// The address of the exported `name`, or null.
void* LibrarySymbol(SharedLibrary* library, const char* name);
void CloseSharedLibrary(SharedLibrary* library);

std::string ProgramFolder();
// The separator between a folder and a name in the paths this platform
// gives: '/' or '\\'.
char PathSeparator();

}  // namespace loader

#endif  // KESTRIX_MODULE_SHARED_LIBRARY_H_
