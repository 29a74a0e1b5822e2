#include "commands/FileProblem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "firmware/FileReader.h"

std::string FileProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  close(fd);
  if (known && S_ISDIR(st.st_mode)) return "it is a folder";
  if (known && !S_ISREG(st.st_mode)) {
    return S_ISFIFO(st.st_mode)   ? "not a regular file (a FIFO)"
           : S_ISSOCK(st.st_mode) ? "not a regular file (a socket)"
                                  : "not a regular file (a device)";
  }
  if (FirmwareFormatOfPath(path) == FirmwareFormat::kNone) {
    return "its name says no firmware format: it must contain .S19 (S-records) or .HEX (Intel "
           "HEX)";
  }
  return {};
}
