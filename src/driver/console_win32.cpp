// The Windows C runtime opens standard output and standard error in text
// mode, which writes every "\n" as "\r\n". Binary mode keeps the bytes as the
// program prints them; a Windows console still starts a new line at a line
// feed. Standard error is unbuffered, as a POSIX one is: the C runtime
// buffers it when it goes to a file, and a run that ends abruptly would
// lose the lines that explain why.
#include "driver/console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace driver {

void PrepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace driver
