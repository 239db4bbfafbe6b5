/*
 * POSIX entry point: the arguments go to inspect::Main unchanged.
 */
#include "inspect/command.h"

int main(int argc, char** argv) { return inspect::Main(argc, argv); }
