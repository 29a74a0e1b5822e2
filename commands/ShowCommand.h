// upsfw-cli show: what the window shows of a firmware file after "&Browse...", printed.
#pragma once

#include <ostream>
#include <string>

// Loads `path` as "&Browse..." does and prints each listing line, then Model:, Firmware
// Version: and Checksum: on `out`; the boxes the window would show, and why a file did not
// load, go to `err`. Needs no window and no Qt: the exit status is 0 when the file loaded, 1
// when it did not.
int ShowFirmwareFile(const std::string& path, std::ostream& out, std::ostream& err);
