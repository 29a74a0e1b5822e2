#include "apps/upsfw-cli/ProgramPlace.h"

#include <limits.h>
#include <unistd.h>

namespace {

// The folder of the running program, ending in "/" ("" when it cannot be told).
std::string ThisProgramsFolder() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::string path(self, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ProgramBeside(const std::string& name, std::initializer_list<const char*> folders) {
  const std::string here = ThisProgramsFolder();
  if (here.empty()) return {};
  for (const char* folder : folders) {
    std::string path = here + folder;
    if (path.back() != '/') path += '/';
    path += name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}
