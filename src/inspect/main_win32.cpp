// kestrix-inspect.exe: the command line comes as Windows gives it, in
// UTF-16, and goes on as UTF-8. Standard output and standard error pass
// their bytes as they are, as kestrix.exe's do: the reports are the same
// bytes as on Linux.
#include "inspect/command.h"
#include "platform/console_text.h"
#include "platform/program_args.h"

int wmain(int argc, wchar_t** argv) {
  platform::PrepareConsole();
  return platform::RunWithUtf8Arguments(argc, argv, inspect::Main);
}
