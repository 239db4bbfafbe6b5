// kestrix-inspect.exe: the command line comes as Windows gives it, in
// UTF-16, and goes on as UTF-8. Standard output and standard error are in
// binary mode, as kestrix.exe's are: the reports are the same bytes as on
// Linux (a Windows console starts a new line at a line feed too), and
// standard error is unbuffered.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "inspect/command.h"
#include "platform/program_args.h"

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return platform::RunWithUtf8Arguments(argc, argv, inspect::Main);
}
