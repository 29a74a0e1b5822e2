// The name other programs see for this process (ps, top, killall, the name given for a
// program that holds a port).
#pragma once

namespace platform {

// Names this process `name` (at most 15 characters are kept) where the system lets a process
// rename itself; elsewhere the process keeps the name of its program file.
void SetProcessName(const char* name);

}  // namespace platform
