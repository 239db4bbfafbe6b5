/*
 * Derives the converter module's candidate paths from the decoder module's candidates, in the same
 * order: each keeps its folder up to the last slash, with its file name replaced (a path without a
 * slash gives the bare name).
 */
#include "avi/decoder_module.h"
#include "convert/converter_paths.h"
#include "convert/engine_api.h"

namespace convert {

std::vector<std::string> ConverterModulePaths() {
  std::vector<std::string> paths;
  for (std::string path : avi::DecoderModulePaths()) {
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kConverterModuleFile;
    paths.push_back(path);
  }
  return paths;
}

}  // namespace convert
