// A POSIX program always runs in its caller's terminal: nothing to keep open.
#include "driver/own_console.h"

namespace driver {

bool StartedOnOwnConsole() { return false; }

void WaitForEnter() {}

}  // namespace driver
