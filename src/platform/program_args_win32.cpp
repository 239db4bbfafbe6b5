/*
 * Converts the wide argv to UTF-8 strings and calls run with a null-terminated array of pointers
 * into them. Both vectors stay alive until run returns.
 */
#include "platform/program_args.h"

#include <string>
#include <vector>

#include "platform/utf16.h"

namespace platform {

int RunWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int argc, char** argv)) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(argc));
  for (int k = 0; k < argc; ++k) texts.push_back(ToUtf8(argv[k]));
  std::vector<char*> pointers;
  // Pointers are taken only once texts is complete, so no later push_back can move the strings
  // under them.
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return run(argc, pointers.data());
}

}  // namespace platform
