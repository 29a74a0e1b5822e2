/*
 * Finds a sibling program by trying folders relative to this program's own and returning the first
 * runnable path, or empty.
 */
#include "apps/upsfw-cli/ProgramPlace.h"

#include "platform/ThisProcess.h"

std::string ProgramBeside(const std::string& name, std::initializer_list<const char*> folders) {
  const std::string here = platform::ProgramFolder();
  if (here.empty()) return {};
  const char separator = here.back();
  for (const char* folder : folders) {
    std::string path = here + folder;
    // The separator is the last character of the program folder, so a folder name without a
    // trailing one gets it here before the file name.
    if (path.back() != separator) path += separator;
    path += platform::ProgramFileName(name);
    if (platform::CanRun(path)) return path;
  }
  return {};
}
