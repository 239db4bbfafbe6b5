// kestrix.exe: writes a movie as a series of CD-audio tracks. The command
// line comes as Windows gives it, in UTF-16, and goes on as UTF-8.
#include <cstdio>
#include <new>

#include "driver/run.h"
#include "platform/program_args.h"

int wmain(int argc, wchar_t** argv) {
  // The run has what it needs before it writes a track; memory that runs
  // out anywhere else still ends it with a word and a failing status.
  try {
    return platform::RunWithUtf8Arguments(argc, argv, driver::RunKestrix);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("kestrix: not enough memory\n", stderr);
    return 1;
  }
}
