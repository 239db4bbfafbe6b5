// Loading the decoder module, and OpenDecodingGetter through it.
#include "avi/decoder_module.h"

#include "module/module_loader.h"
#include "module/shared_library.h"

#ifndef KESTRIX_DECODER_MODULE_INSTALL_DIR
#define KESTRIX_DECODER_MODULE_INSTALL_DIR "../lib/kestrix"
#endif

namespace avi {

// Lists the candidates in search order: beside the program, then the install directory relative to
// it, then the build path if one was compiled in. An unknown program folder skips the first two.
std::vector<std::string> DecoderModulePaths() {
  std::vector<std::string> paths;
  const std::string dir = loader::ProgramFolder();
  if (!dir.empty()) {
    paths.push_back(dir + "/" + kDecoderModuleFile);
    paths.push_back(dir + "/" KESTRIX_DECODER_MODULE_INSTALL_DIR "/" + kDecoderModuleFile);
  }
#ifdef KESTRIX_DECODER_MODULE_BUILD_PATH
  paths.push_back(KESTRIX_DECODER_MODULE_BUILD_PATH);
#endif
  return paths;
}

// The search, loading and entry lookup are done by loader::LoadModule, with a label used in the
// failure text. A null entry marks failure, and problem_ then holds the reason.
DecoderModule DecoderModule::Load(std::span<const std::string> paths) {
  DecoderModule m;
  const loader::LoadedModule loaded =
      loader::LoadModule(paths, kDecoderModuleEntry, std::string("decoder module ") + kDecoderModuleFile);
  m.entry_ = reinterpret_cast<DecoderModuleEntry>(loaded.entry);
  m.path_ = loaded.path;
  m.problem_ = loaded.problem;
  return m;
}

// A null `why` is redirected to a local, so the module's entry point always gets a writable
// string. The version is passed so the entry can refuse a module of another build.
std::unique_ptr<FrameGetter> DecoderModule::Open(const PictureStream& s, std::string* why) const {
  std::string ignored;
  if (!why) why = &ignored;
  if (!entry_) {
    *why = problem_;
    return nullptr;
  }
  return std::unique_ptr<FrameGetter>(entry_(kDecoderModuleVersion, &s, why));
}

std::unique_ptr<FrameGetter> OpenDecodingGetter(const PictureStream& s, std::string* why) {
  // Loaded on the first compressed stream, once for the process.
  static const DecoderModule module = DecoderModule::Load(DecoderModulePaths());
  return module.Open(s, why);
}

}  // namespace avi
