// An interruption from outside the program (a signal): once it is asked for, every wait on
// the line gives up at once, and a pause ends early.
//
// The request is async-signal-safe: a flag and a byte written into a pipe whose read end the
// waits watch beside the line, so that a wait in any thread sees it at once. Nothing here
// installs signal handlers; the program that wants interruptions does.
#pragma once

#include <chrono>

namespace platform {

// Makes the pipe; call once before a signal handler may request an interruption. False when
// the system gives no pipe (then waits notice the flag only between their platform reads).
bool PrepareInterrupt();

// Asks every wait to give up; safe in a signal handler.
void RequestInterrupt();

bool InterruptRequested();

// The read end of the pipe: readable once an interruption was asked for; -1 without a pipe.
int InterruptFd();

// Pauses for `duration`, or less when an interruption is asked for.
void PauseUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace platform
