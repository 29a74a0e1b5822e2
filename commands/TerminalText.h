// Text from the UPS, made safe to print on a technician's terminal: the bytes from blank to
// tilde as they are, every other byte (escape sequences, control bytes, bytes above 0x7E) as
// \xNN, so that nothing that came off the line can drive the terminal.
#pragma once

#include <string>
#include <string_view>

std::string TerminalText(std::string_view text);
