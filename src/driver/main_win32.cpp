// kestrix.exe: writes a movie as a series of CD-audio tracks. The command
// line comes as Windows gives it, in UTF-16, and goes on as UTF-8.
#include "driver/run.h"
#include "platform/program_args.h"

int wmain(int argc, wchar_t** argv) { return platform::RunWithUtf8Arguments(argc, argv, driver::RunKestrix); }
