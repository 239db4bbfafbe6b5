/*
 * Gives a single candidate, the converter module's file joined to the program's own folder, or no
 * candidate when that folder is unknown.
 */
#include "convert/converter_paths.h"
#include "convert/engine_api.h"
#include "module/shared_library.h"
#include "platform/file_names.h"

namespace convert {

std::vector<std::string> ConverterModulePaths() {
  const std::string dir = loader::ProgramFolder();
  if (dir.empty()) return {};
  return {platform::JoinName(dir, kConverterModuleFile)};
}

}  // namespace convert
