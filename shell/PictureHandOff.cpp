/*
 * Replaces this process with the window program upsfw, called as upsfw with --headless in front of
 * every argument after this program's name. A copy beside this executable is used when it can be
 * executed; otherwise upsfw is looked up on PATH. Control comes back only when the exec fails.
 */
#include "shell/PictureHandOff.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "shell/CliOptions.h"

namespace {
constexpr const char* kWindowProgram = "upsfw";

// upsfw in the folder of this program ("" when this program's path is unknown).
std::string BesideThisProgram() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the returned length delimits the path; on failure it
  // returns -1 and the result is empty.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string path(self, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + kWindowProgram;
}
}  // namespace

int HandToWindowProgram(char** argv, std::ostream& err) {
  std::vector<char*> args;
  std::string program = BesideThisProgram();
  args.push_back(const_cast<char*>(kWindowProgram));
  args.push_back(const_cast<char*>("--headless"));
  // argv must end with a null pointer; the copied pointers still point into argv.
  for (char** arg = argv + 1; *arg != nullptr; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  if (!program.empty() && access(program.c_str(), X_OK) == 0) {
    execv(program.c_str(), args.data());
  } else {
    execvp(kWindowProgram, args.data());
  }
  // execv and execvp return only on failure, leaving errno set for this message.
  err << "upsfw-cli: --screenshot needs the window program upsfw (package upsfw) to draw the "
         "window: "
      << std::strerror(errno) << "; nothing was done\n";
  return kExitNotStarted;
}
