/*
 * Makes paths absolute by text alone, without the file system: links are not followed, so ".."
 * drops the part written before it.
 */
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/Paths.h"

namespace platform {

std::string WorkingFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

// Byte for byte: a name need not be UTF-8.
std::string AbsolutePath(const std::string& path) {
  std::string whole = path;
  if (path.empty() || path[0] != '/') {
    const std::string folder = WorkingFolder();
    // Without a working folder, a relative path is returned as given.
    if (folder.empty()) return path;
    whole = folder + "/" + path;
  }
  std::vector<std::string_view> parts;
  const std::string_view text(whole);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      // ".." above the root stays at the root, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string absolute;
  for (const std::string_view part : parts) (absolute += '/') += part;
  // When every part is dropped, as in "/./..", the root is left.
  return absolute.empty() ? "/" : absolute;
}

std::string_view FileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
