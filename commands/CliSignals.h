// SIGINT, SIGTERM and SIGHUP during an upgrade by upsfw-cli: the first asks every wait on the
// line to give up (platform/Interrupt.h), so that the run can be ended within a second and
// the port closed; a second one ends the program at once.
#pragma once

#include <string>

// Installs the handlers; false when the interruption cannot be prepared.
bool InstallCliSignals();

// The signal that asked for the interruption; 0 while none did.
int CaughtSignal();

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string SignalName(int signal_number);
