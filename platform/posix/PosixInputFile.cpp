/*
 * Looks at local files and reads them through POSIX descriptors. LookAt stats a path without
 * opening it, while InputFile opens one read-only and non-blocking, tells the facts of what it
 * holds through fstat, and reads blocks. Both pass through FactsOf, so a path and an open file are
 * classed alike. Failures leave errno in the caller's error or in error_.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/InputFile.h"

namespace platform {
namespace {

FileFacts FactsOf(const struct stat& status) {
  FileFacts facts;
  // A negative st_size is taken as 0 before the unsigned cast.
  facts.size_bytes = static_cast<uint64_t>(status.st_size > 0 ? status.st_size : 0);
  const mode_t mode = status.st_mode;
  facts.type = S_ISREG(mode)    ? FileType::kRegular
               : S_ISDIR(mode)  ? FileType::kFolder
               : S_ISFIFO(mode) ? FileType::kFifo
               : S_ISCHR(mode)  ? FileType::kCharacterDevice
               : S_ISBLK(mode)  ? FileType::kBlockDevice
               : S_ISSOCK(mode) ? FileType::kSocket
                                : FileType::kOther;
  return facts;
}

}  // namespace

std::optional<FileFacts> LookAt(const std::string& path, int& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    error = errno;
    return std::nullopt;
  }
  return FactsOf(status);
}

InputFile::InputFile(const std::string& path)
    : handle_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
  if (handle_ < 0) error_ = errno;
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool InputFile::IsOpen() const { return handle_ >= 0; }

std::optional<FileFacts> InputFile::Facts() {
  struct stat status {};
  if (fstat(static_cast<int>(handle_), &status) != 0) {
    error_ = errno;
    return std::nullopt;
  }
  return FactsOf(status);
}

bool InputFile::ReadBlock(char* dst, size_t count, size_t& got, bool& at_end) {
  got = 0;
  at_end = false;
  // Fills the whole block unless the end comes first: count 4096 over a 1000-byte file gives got
  // 1000 and at_end true.
  while (got < count) {
    const ssize_t n = read(static_cast<int>(handle_), dst + got, count - got);
    if (n < 0 && errno == EINTR) continue;  // a signal came first: nothing was read
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      at_end = true;
      break;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
