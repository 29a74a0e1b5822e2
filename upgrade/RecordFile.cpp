#include "upgrade/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string DefaultRecordPath() {
  // Qt 6.4 has no state location, so the freedesktop base directory rule is followed here:
  // XDG_STATE_HOME when it is set and absolute, else ~/.local/state.
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/upsfw/upgrades.jsonl";
}

namespace {

// Makes every missing folder above `path`, each with mode 0700.
bool MakeFoldersAbove(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string AppendRecordLine(const std::string& path, std::string_view line) {
  if (path.empty()) return "no place for it: neither XDG_STATE_HOME nor HOME is set";
  if (!MakeFoldersAbove(path)) return std::strerror(errno);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return "not a regular file";
  }
  std::string text(line);
  text += '\n';
  // One write, so that records appended by two programs at once never interleave.
  size_t done = 0;
  std::string error;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error.empty() && fdatasync(fd) != 0 && errno != EINVAL) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}
