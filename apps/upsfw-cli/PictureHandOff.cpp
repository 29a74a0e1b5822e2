#include "apps/upsfw-cli/PictureHandOff.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "apps/upsfw-cli/ProgramPlace.h"
#include "commands/CliOptions.h"

namespace {
constexpr const char* kWindowProgram = "upsfw";
}  // namespace

int HandToWindowProgram(char** argv, std::ostream& err) {
  std::vector<char*> args;
  // Beside this program (in the build tree, in the installation's programs), else on the PATH.
  const std::string program = ProgramBeside(kWindowProgram, {""});
  args.push_back(const_cast<char*>(kWindowProgram));
  args.push_back(const_cast<char*>("--headless"));
  for (char** arg = argv + 1; *arg != nullptr; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  if (!program.empty()) {
    execv(program.c_str(), args.data());
  } else {
    execvp(kWindowProgram, args.data());
  }
  err << "upsfw-cli: --screenshot needs the window program upsfw (package upsfw) to draw the "
         "window: "
      << std::strerror(errno) << "; nothing was done\n";
  return kExitNotStarted;
}
