// The command line as UTF-8, on Windows.
//
// Windows hands a program its command line as UTF-16; the C runtime's
// narrow argv loses every letter outside the ANSI code page. A Windows
// program's wmain passes its wide arguments to RunWithUtf8Arguments, which
// calls `run` with the same arguments in UTF-8 (split by the C runtime's
// own rules, as the narrow argv is), valid for the call.
#ifndef KESTRIX_PLATFORM_PROGRAM_ARGS_H_
#define KESTRIX_PLATFORM_PROGRAM_ARGS_H_

#ifdef _WIN32
namespace platform {

int RunWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int argc, char** argv));

}  // namespace platform
#endif

#endif  // KESTRIX_PLATFORM_PROGRAM_ARGS_H_
