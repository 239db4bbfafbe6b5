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
//    failure it answers null, *why holds the system loader's words, naming
//    the file, and *no_memory says whether there was no room to map it.
//  - A library stays loaded until CloseSharedLibrary; callers keep the
//    ones whose code they use for the rest of the process.
//  - ProgramFolder answers the folder of the running executable (no
//    trailing separator), or empty when the system does not say.
#ifndef KESTRIX_MODULE_SHARED_LIBRARY_H_
#define KESTRIX_MODULE_SHARED_LIBRARY_H_

#include <string>

namespace loader {

struct SharedLibrary;

SharedLibrary* OpenSharedLibrary(const std::string& path, std::string* why, bool* no_memory);
// The address of the exported `name`, or null.
void* LibrarySymbol(SharedLibrary* library, const char* name);
void CloseSharedLibrary(SharedLibrary* library);

std::string ProgramFolder();

}  // namespace loader

#endif  // KESTRIX_MODULE_SHARED_LIBRARY_H_
