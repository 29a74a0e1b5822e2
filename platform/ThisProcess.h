// This program, its user, and the programs it hands work to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments the program was started with, after its name, in UTF-8 (`argc` and `argv` as
// main has them): POSIX gives the bytes as they came; Windows reads its own command line in
// UTF-16, as the C runtime's argv holds them in the ANSI code page, which loses every
// character it has not (a file name in Cyrillic).
std::vector<std::string> Arguments(int argc, char** argv);
// The running program's name as its user called it, without a folder (and without ".exe").
std::string ProgramName();
// The folder of the running program's file, ending in its separator; "" when it cannot be told.
std::string ProgramFolder();
// The file name of the program `name` on this system: "upsfw", or "upsfw.exe" on Windows.
std::string ProgramFileName(std::string_view name);
// Whether `path` is a program this user may run.
bool CanRun(const std::string& path);
// The name of the user running this program; "$USER" when it cannot be told.
std::string UserName();

// Runs `program` (a path, or a name looked for on the PATH when `search_path`) with
// `arguments` (the first is its name) in place of this program: POSIX replaces the process,
// and this returns only when that failed, with the system's error number. Where a process
// cannot be replaced (Windows), the program runs as a child with this program's standard
// streams, this one waits for it and ends with its exit status.
int RunInstead(const std::string& program, const std::vector<std::string>& arguments,
               bool search_path);

}  // namespace platform
