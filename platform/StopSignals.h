// What asks a running upgrade to stop from outside: SIGINT, SIGTERM and SIGHUP on POSIX
// systems; Ctrl-C, Ctrl-Break and the console window's closing on Windows (as SIGINT, SIGBREAK
// and SIGTERM). The first asks every wait on the line to give up (platform/Interrupt.h), so
// that the run can be ended within a second and the port closed; a second one ends the
// program at once.
#pragma once

#include <string>

namespace platform {

// Installs the handlers; false when the interruption cannot be prepared.
bool InstallStopSignals();

// The signal that asked for the interruption; 0 while none did.
int CaughtSignal();

// "SIGINT", "SIGTERM", "SIGHUP" (on Windows "SIGBREAK" too), or "signal N".
std::string SignalName(int signal_number);

}  // namespace platform
