// upsfw-cli needs no window system, so it cannot draw the window: an upgrade that saves a
// picture of the window (--screenshot) is handed to the window program, `upsfw --headless`,
// which runs the same upgrade with the window's widgets made offscreen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Replaces this process by `upsfw --headless` with upsfw-cli's `arguments` (those after its
// name; upsfw beside this program, else upsfw on the PATH). Returns only when that fails, with
// the exit status to use, having said why on `err`.
int HandToWindowProgram(const std::vector<std::string>& arguments, std::ostream& err);
