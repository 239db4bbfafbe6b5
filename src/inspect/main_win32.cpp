// kestrix-inspect.exe: the command line comes as Windows gives it, in
// UTF-16, and goes on as UTF-8.
#include "inspect/command.h"
#include "platform/program_args.h"

int wmain(int argc, wchar_t** argv) { return platform::RunWithUtf8Arguments(argc, argv, inspect::Main); }
