// A POSIX terminal takes the program's UTF-8 bytes as they are.
#include <unistd.h>

#include "platform/console_text.h"

namespace platform {

void Print(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

bool IsConsole(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// POSIX streams never translate line ends: nothing to prepare.
void PrepareConsole() {}

}  // namespace platform
