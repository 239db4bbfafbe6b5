// kestrix: writes an AVI movie as a series of CD-audio tracks.
#include <cstdio>
#include <new>

#include "driver/run.h"

int main(int argc, char** argv) {
  // The run has what it needs before it writes a track; memory that runs
  // out anywhere else still ends it with a word and a failing status.
  try {
    return driver::RunKestrix(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("kestrix: not enough memory\n", stderr);
    return 1;
  }
}
