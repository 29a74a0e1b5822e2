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

// Why what `status` describes cannot hold a record.
std::string NotARegularFile(const struct stat& status) {
  if (S_ISFIFO(status.st_mode)) return "not a regular file (a FIFO)";
  if (S_ISDIR(status.st_mode)) return "not a regular file (a folder)";
  if (S_ISSOCK(status.st_mode)) return "not a regular file (a socket)";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "not a regular file (a device)";
  return "not a regular file";
}

}  // namespace

std::string AppendRecordLine(const std::string& path, std::string_view line) {
  if (path.empty()) return "neither XDG_STATE_HOME nor HOME is set, so it has no place";
  if (!MakeFoldersAbove(path)) return std::strerror(errno);
  // Only a regular file takes records. What the path names is looked at before it is opened
  // (opening a FIFO or a device may already do something), and it is opened without
  // blocking, so that a FIFO nobody reads never holds the program after its verdict.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return NotARegularFile(st);
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    // A FIFO put in the file's place since, without a reader.
    return errno == ENXIO ? "not a regular file (a FIFO)" : std::strerror(errno);
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = NotARegularFile(st);
    close(fd);
    return why;
  }
  std::string text(line);
  text += '\n';
  // One write, so that records appended by two programs at once never interleave.
  size_t done = 0;
  off_t start = st.st_size;
  std::string error;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      break;
    }
    // Appended at the end as it was then: the record starts where its first part went.
    if (done == 0) {
      const off_t end = lseek(fd, 0, SEEK_CUR);
      if (end >= n) start = end - n;
    }
    done += static_cast<size_t>(n);
  }
  if (!error.empty() && done > 0) {
    // A record is written whole or not at all: a part of a line (a full disk, a file size
    // limit) would glue to the next record, and a reader of lines would lose both.
    if (ftruncate(fd, start) == 0) {
      error += " (the part of the record that was written has been removed)";
    } else {
      error += " (the part of the record that was written could not be removed: " +
               std::string(std::strerror(errno)) + ")";
    }
  }
  if (error.empty() && fdatasync(fd) != 0 && errno != EINVAL) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}
