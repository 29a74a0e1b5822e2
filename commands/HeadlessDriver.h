// Drives the main window without a person: the open dialog answered with a given file,
// message boxes printed, Timer1 ticking until a run has ended. It only presses the window's
// buttons; every line of behaviour is the window's own.
#pragma once

#include <iosfwd>

#include "commands/CliOptions.h"

// Runs show, version or upgrade against a fresh main window; returns the exit status:
//   show:    0 when the file was loaded, 1 otherwise
//   version: 0 when the UPS answered, 1 otherwise
//   upgrade: 0 when the last status is blue, 1 when red, 2 when the run never started
// An upgrade ticks Timer1 from the program's event loop (platform/EventLoop.h), else from one
// of its own (platform/PlainEventLoop.h) that runs until the run has ended.
// `progress_bar` draws a bar on `err` instead of printing "progress P/M" lines on `out`.
int RunHeadless(const CliOptions& options, std::ostream& out, std::ostream& err, bool progress_bar);
