// Shared libraries through the dynamic loader (dlopen).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "module/shared_library.h"

namespace loader {

SharedLibrary* OpenSharedLibrary(const std::string& path, std::string* why, bool* no_memory) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  *no_memory = false;
  if (!handle) {
    const char* text = ::dlerror();
    *why = text ? text : path + ": not loadable";
    // dlopen gives words only; these are glibc's when there is no room to
    // map the library or one of its own.
    *no_memory = why->find("failed to map segment") != std::string::npos ||
                 why->find("annot allocate memory") != std::string::npos;
  }
  return static_cast<SharedLibrary*>(handle);
}

void* LibrarySymbol(SharedLibrary* library, const char* name) { return ::dlsym(library, name); }

void CloseSharedLibrary(SharedLibrary* library) { ::dlclose(library); }

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string exe(buffer, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace loader
