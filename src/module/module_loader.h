// Loading one of the program's on-demand modules (the decoder module, the
// converter module): the first of a list of candidate files that loads and
// exports the module's entry point.
//
// Contract:
//  - LoadModule tries `paths` in order. A path that names no regular file
//    is passed over without a word (only one layout is present); a file
//    that is there but does not load, lacks `entry_name`, or whose entry
//    `accept` refuses, is passed over too, and the first such failure's
//    reason is kept.
//  - The accepted module stays loaded for the rest of the process: what it
//    makes lives in its code. A file without the entry point is unloaded
//    again; one whose entry was refused stays loaded (its entry ran).
//  - `accept` (may be empty) sees the entry point and answers whether to
//    take this module, setting *why when it does not.
//  - On failure problem() reads "the <what> cannot be loaded: <reason>",
//    `what` naming the module ("decoder module kestrix-decoders.so"), the
//    reason being the system loader's own words, or "no such file (looked
//    for A, B)" when no candidate was there; or, when the system had no
//    room to map it, "not enough memory to load the <what> (<reason>)".
//  - Paths are UTF-8 (see shared_library.h).
#ifndef KESTRIX_MODULE_MODULE_LOADER_H_
#define KESTRIX_MODULE_MODULE_LOADER_H_

#include <functional>
#include <span>
#include <string>

namespace loader {

struct LoadedModule {
  void* entry = nullptr;  // the entry point; null on failure
  std::string path;       // the file loaded; empty on failure
  std::string problem;    // why nothing loaded; empty on success
  bool ok() const { return entry != nullptr; }
};

using AcceptEntry = std::function<bool(void* entry, std::string* why)>;

LoadedModule LoadModule(std::span<const std::string> paths, const char* entry_name,
                        const std::string& what, const AcceptEntry& accept = {});

}  // namespace loader

#endif  // KESTRIX_MODULE_MODULE_LOADER_H_
