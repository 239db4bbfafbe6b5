// Text for standard output and standard error, as a person reads it.
//
// The program's text is UTF-8 (names included). On POSIX, and on Windows
// when the stream goes to a file or a pipe, Print writes its bytes as they
// are, through the stream's buffer: the same bytes on every platform. On a
// Windows console, text that is not plain ASCII is written through the
// console's wide (UTF-16) output, after whatever the stream holds, so
// "映画 Café.avi" shows as itself whatever the console's code page; plain
// ASCII keeps going through the stream, in order.
#ifndef KESTRIX_PLATFORM_CONSOLE_TEXT_H_
#define KESTRIX_PLATFORM_CONSOLE_TEXT_H_

#include <cstdio>
#include <string_view>

#ifdef __MINGW_PRINTF_FORMAT
#define KESTRIX_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define KESTRIX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace platform {

void Print(std::FILE* stream, std::string_view text);

// Print of the text std::printf would write.
void PrintF(std::FILE* stream, const char* format, ...) KESTRIX_PRINTF_FORMAT(2, 3);

// Whether `stream` is a console (a terminal) a person reads.
bool IsConsole(std::FILE* stream);

// Called once, first thing in a program, before anything is written.
// Afterwards standard output and standard error pass every byte through
// unchanged: a "\n" the program prints stays one line feed and a "\r" one
// carriage return on every platform, so the report and progress lines are
// the same bytes wherever the program runs and whatever captures them (a
// console, a pipe, a file). Standard error is unbuffered, as a POSIX one is.
void PrepareConsole();

}  // namespace platform

#endif  // KESTRIX_PLATFORM_CONSOLE_TEXT_H_
