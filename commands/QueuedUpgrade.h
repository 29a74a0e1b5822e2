// An upgrade from the command line whose output never stops the run, in upsfw-cli and in the
// window program that draws its picture alike.
#pragma once

#include "commands/CliOptions.h"

// Runs the upgrade of `options` (RunHeadless) with standard output and error going through
// writer threads, so that neither a reader that does not read nor one that is gone (a closed
// pipe: SIGPIPE is ignored from here on) can stop the run. Once the run is over, what the
// reader has not taken is written for as long as it takes some at least every 30 s. The exit
// status is the run's (lines lost to a file that takes no more, a full disk, are said on
// standard error at the end); a SIGINT, SIGTERM or SIGHUP while that output waits (the first signal
// of the program) drops the rest at once, says so on standard error, and makes it 128 + the signal.
int UpgradeWithQueuedOutput(const CliOptions& options);
