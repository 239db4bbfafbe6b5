#include "module/module_loader.h"

#include "module/shared_library.h"
#include "platform/file_names.h"

namespace loader {

LoadedModule LoadModule(std::span<const std::string> paths, const char* entry_name,
                        const std::string& what, const AcceptEntry& accept) {
  LoadedModule m;
  std::string reason;
  bool no_memory = false;  // what `reason` says is that
  for (const std::string& path : paths) {
    // A missing candidate is the usual case (only one layout is present);
    // the loader's words are kept for a file that is there but fails.
    if (!platform::FileSize(path)) continue;
    std::string why;
    bool short_of_memory = false;
    SharedLibrary* library = OpenSharedLibrary(path, &why, &short_of_memory);
    if (!library) {
      if (reason.empty()) {
        reason = why;
        no_memory = short_of_memory;
      }
      continue;
    }
    void* entry = LibrarySymbol(library, entry_name);
    if (!entry) {
      if (reason.empty()) reason = path + " has no entry point " + entry_name;
      CloseSharedLibrary(library);  // nothing from it is in use
      continue;
    }
    if (accept && !accept(entry, &why)) {
      if (reason.empty()) reason = why;
      continue;  // kept loaded: its entry ran, and nothing is gained by unloading it
    }
    // Kept loaded for good: what the module makes lives in its code.
    m.entry = entry;
    m.path = path;
    return m;
  }
  if (reason.empty()) {
    reason = "no such file";
    if (!paths.empty()) {
      reason += " (looked for";
      for (std::size_t i = 0; i < paths.size(); ++i) reason += (i ? ", " : " ") + paths[i];
      reason += ")";
    }
  }
  m.problem = no_memory ? "not enough memory to load the " + what + " (" + reason + ")"
                        : "the " + what + " cannot be loaded: " + reason;
  return m;
}

}  // namespace loader
