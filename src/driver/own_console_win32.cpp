#include <windows.h>

#include <cstdio>

#include "driver/own_console.h"
#include "platform/console_text.h"

namespace driver {

bool StartedOnOwnConsole() {
  // A shell shares its console with the programs it starts; Explorer's
  // console program is alone on the console Windows made for it.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  return platform::IsConsole(stdin) && platform::IsConsole(stdout);
}

void WaitForEnter() {
  std::fputs("\nPress Enter to close this window.", stdout);
  std::fflush(stdout);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  wchar_t line[256];
  DWORD read = 0;
  ReadConsoleW(input, line, 256, &read, nullptr);
}

}  // namespace driver
