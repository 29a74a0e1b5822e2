// The answer of a command on standard output (show, version, ports, --help, --version): an
// answer that could not be written (a full disk, /dev/full) must not pass for one printed.
#pragma once

#include <functional>
#include <ostream>

// Runs `command`, which prints its answer on std::cout, with std::cout writing through a
// buffer that keeps why a write failed, and writes what is left. When some of the answer could
// not be written, says so and why on `err` ("upsfw-cli: error writing standard output: No space
// left on device") and returns 1, or the command's status when that says a failure already;
// else the command's status. Standard error stays tied to std::cout, so that the two keep
// their order on a terminal.
int WithCheckedStandardOutput(const std::function<int()>& command, std::ostream& err);
