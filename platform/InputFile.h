// A file read from start to end, as the firmware file is: looked at before it is opened
// (opening a FIFO or a device may already do something to it), opened without blocking and
// never as a controlling terminal, then read in blocks. Paths are UTF-8 (on Windows they go
// through the wide-character API, so any file name opens).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class FileType { kRegular, kFolder, kFifo, kCharacterDevice, kBlockDevice, kSocket, kOther };

struct FileFacts {
  FileType type = FileType::kOther;
  uint64_t size_bytes = 0;
};

// What `path` names, followed through links, without opening it; nothing when it cannot be
// looked at, and `error` says why (errno, or Windows' error code).
std::optional<FileFacts> LookAt(const std::string& path, int& error);

class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const;
  // Why it did not open, or why the last call failed.
  int Error() const { return error_; }
  // What the open file is; nothing when that cannot be told.
  std::optional<FileFacts> Facts();
  // Reads up to `count` bytes into `dst`, as many reads as it takes: fewer only at the file's
  // end (`at_end` set then). False on a read error.
  bool ReadBlock(char* dst, size_t count, size_t& got, bool& at_end);

 private:
  intptr_t handle_;  // the file descriptor, or Windows' HANDLE
  int error_ = 0;
};

}  // namespace platform
