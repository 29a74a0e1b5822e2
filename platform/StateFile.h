// The files where a user's program keeps what it must not lose (a record of its runs):
// ${XDG_STATE_HOME:-~/.local/state}/PROGRAM/FILE on POSIX systems, as the freedesktop base
// directory rule has it; %LOCALAPPDATA%\PROGRAM\FILE on Windows.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The path of the state file `file` of `program`; "" when the environment names no place.
std::string StateFilePath(std::string_view program, std::string_view file);
// Why StateFilePath gives "": which variables are missing.
std::string NoStatePlace();

// Appends `text` to the file at `path` in one write, making the missing folders (private to
// the user). Returns "" when it is written, otherwise why not: what is not a regular file (a
// FIFO is never waited for), a write that fails or is cut short, by a full disk or by a file
// size limit (the part that was written is removed again, so that the file holds whole
// texts only). Two programs appending at once never interleave their texts.
std::string AppendWhole(const std::string& path, std::string_view text);

}  // namespace platform
