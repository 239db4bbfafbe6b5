// Shared libraries through the dynamic loader (dlopen).
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module/shared_library.h"

namespace loader {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SharedLibrary* OpenSharedLibrary(const std::string& path, std::string* why) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = ::dlerror();
    *why = text ? text : path + ": not loadable";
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

char PathSeparator() { return '/'; }

}  // namespace loader
