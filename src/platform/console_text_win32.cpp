// A Windows console shows bytes in its own code page; text beyond ASCII
// goes through WriteConsoleW instead.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/console_text.h"
#include "platform/utf16.h"

namespace platform {
namespace {

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool IsConsole(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

void Print(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && IsConsole(stream)) {
    std::fflush(stream);
    const std::wstring wide = ToWide(text);
    const HANDLE console = HandleOf(stream);
    std::size_t done = 0;
    while (done < wide.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
      done += written;
    }
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
}

// The C runtime opens standard output and standard error in text mode,
// which writes every "\n" as "\r\n"; binary mode keeps the bytes as the
// program prints them, and a Windows console still starts a new line at a
// line feed. The C runtime buffers standard error when it goes to a file,
// and a run that ends abruptly would lose the lines that explain why.
void PrepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace platform
