// `upsfw --headless COMMAND ...`: a command of upsfw-cli run by the window program, with the
// window's widgets made on the offscreen platform. upsfw-cli needs no window system; it hands
// an upgrade that saves a picture of the window (--screenshot) to this.
#pragma once

#include <string>
#include <vector>

// Runs the upsfw-cli command line `args` (the command first); returns its exit status.
int RunHeadlessWithWindow(const std::vector<std::string>& args, char* program);
