// A run on a console window of its own: kestrix.exe started from Explorer.
//
// Windows gives a console program started from Explorer (a movie dropped
// on kestrix.exe, a double-click) a new console window, which closes the
// moment the program ends. StartedOnOwnConsole() tells that case: no other
// process shares the program's console. It is never true on POSIX, nor on
// Windows when the program runs from cmd or PowerShell (the shell shares
// the console), nor when standard input or output is not that console.
//
// WaitForEnter() asks the user to press Enter and waits for it (or for the
// console's input to end), so the window stays open to be read.
#ifndef KESTRIX_DRIVER_OWN_CONSOLE_H_
#define KESTRIX_DRIVER_OWN_CONSOLE_H_

namespace driver {

bool StartedOnOwnConsole();
void WaitForEnter();

}  // namespace driver

#endif  // KESTRIX_DRIVER_OWN_CONSOLE_H_
