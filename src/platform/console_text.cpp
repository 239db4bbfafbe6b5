/*
 * Formats printf-style text into a 512-byte stack buffer and passes it to Print. Text that does
 * not fit is formatted again into a string sized from the first pass's length.
 */
#include "platform/console_text.h"

#include <cstdarg>
#include <string>

namespace platform {

void PrintF(std::FILE* stream, const char* format, ...) {
  char small[512];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The first vsnprintf uses up args, so a copy is kept for the second pass.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator, so output of exactly 512 characters was cut short and takes the
  // second path.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    Print(stream, std::string_view(small, static_cast<std::size_t>(n)));
    return;
  }
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(n));
  Print(stream, text);
}

}  // namespace platform
