/*
 * Reports on the running process on POSIX systems: its arguments, name, folder and user, whether a
 * path can be run, and running another program in its place.
 */
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ThisProcess.h"

namespace platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  // Skips argv[0]: argc 3 gives argv[1] and argv[2]; argc 0 gives nothing.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string ProgramName() { return program_invocation_short_name; }

std::string ProgramFolder() {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so only the length it returns is used.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string path(self, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // The folder keeps its trailing slash: /usr/bin/x gives /usr/bin/.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFileName(std::string_view name) { return std::string(name); }

bool CanRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string UserName() {
  if (const passwd* user = getpwuid(getuid())) return user->pw_name;
  return "$USER";
}

int RunInstead(const std::string& program, const std::vector<std::string>& arguments,
               bool search_path) {
  std::vector<char*> args;
  for (const std::string& argument : arguments) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  if (search_path) {
    execvp(program.c_str(), args.data());
  } else {
    execv(program.c_str(), args.data());
  }
  // exec returns only when it fails, and errno then tells why.
  return errno;
}

}  // namespace platform
