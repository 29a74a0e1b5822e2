// The event behind the interruption (platform/Interrupt.h) on Windows, for the waits of the
// other win32 files: a manual-reset event, set once an interruption is asked for and never
// reset. nullptr when the system gave no event (then waits notice the flag only between their
// calls).
#pragma once

#include <windows.h>

namespace platform {

HANDLE InterruptEvent();

}  // namespace platform
