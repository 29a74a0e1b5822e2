#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/StateFile.h"

namespace platform {

std::string StateFilePath(std::string_view program, std::string_view file) {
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
  return base + "/" + std::string(program) + "/" + std::string(file);
}

std::string NoStatePlace() { return "neither XDG_STATE_HOME nor HOME is set"; }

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

// Why a write of `wanted` bytes to `fd` took only `written`: what the next byte would have
// met, as far as it can be told without writing it.
std::string ShortWriteReason(int fd, size_t written, size_t wanted) {
  struct rlimit limit {};
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end >= 0 &&
      static_cast<rlim_t>(end) >= limit.rlim_cur) {
    return std::string(std::strerror(EFBIG)) + ", at this program's file size limit of " +
           std::to_string(limit.rlim_cur) + " bytes";
  }
  struct statvfs space {};
  if (fstatvfs(fd, &space) == 0 && space.f_bavail == 0) return std::strerror(ENOSPC);
  return "only " + std::to_string(written) + " of its " + std::to_string(wanted) +
         " bytes were written";
}

}  // namespace

std::string AppendWhole(const std::string& path, std::string_view text) {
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
  // One write, so that records appended by two programs at once never interleave: a write
  // cut short is not continued (what stopped it, a full disk or a file size limit, would stop
  // the rest too, and a second write could land after another program's record).
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  std::string error;
  if (n < 0) {
    error = std::strerror(errno);
  } else if (static_cast<size_t>(n) < text.size()) {
    error = ShortWriteReason(fd, static_cast<size_t>(n), text.size());
  }
  if (n > 0 && !error.empty()) {
    // A record is written whole or not at all: a part of a line would glue to the next
    // record, and a reader of lines would lose both. Appended at the end as it was then, the
    // part ends where the write left the file.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < n) errno = EIO;
    if (end >= n && ftruncate(fd, end - n) == 0) {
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

}  // namespace platform
