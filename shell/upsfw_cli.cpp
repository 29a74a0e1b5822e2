// upsfw-cli: the upgrade window driven from the command line, for automation.
//
// This program links no Qt: `upsfw-cli show FILE`, which a production line runs on every
// firmware file it handles, is answered here, by the same load as the window's "&Browse...",
// and starts and ends as quickly as a file tool does. Every other command line (the upgrade,
// the versions, the ports, help and usage errors, show with options) goes whole to
// upsfw-cli-qt, which parses it in full and runs it with Qt Core.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "shell/CheckedOutput.h"
#include "shell/CliOptions.h"
#include "shell/ProgramPlace.h"
#include "shell/ShowCommand.h"

namespace {

constexpr const char* kQtProgram = "upsfw-cli-qt";

// An argument that can only be show's FILE, never an option.
bool PlainArgument(const char* arg) { return arg[0] != '\0' && arg[0] != '-'; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "show") == 0 && PlainArgument(argv[2])) {
    return WithCheckedStandardOutput(
        [path = argv[2]] { return ShowFirmwareFile(path, std::cout, std::cerr); }, std::cerr);
  }
  // Beside this program in a build tree, else among the installation's helper programs. It
  // runs as this process: the same process ID for signals, the same streams and exit status.
  const std::string program = ProgramBeside(kQtProgram, {"", UPSFW_BIN_TO_LIBEXEC});
  if (!program.empty()) execv(program.c_str(), argv);
  std::cerr << "upsfw-cli: cannot start " << kQtProgram << ", which runs every command but show: "
            << (program.empty() ? "it is not installed beside upsfw-cli" : std::strerror(errno))
            << " (reinstall the package upsfw-cli)\n";
  return kExitNotStarted;
}
