#include <windows.h>

#include "platform/InputFile.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A file or a folder on a disk, by its attributes and size.
FileFacts DiskFacts(DWORD attributes, DWORD size_high, DWORD size_low) {
  FileFacts facts;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.type = FileType::kFolder;
  } else {
    facts.type = FileType::kRegular;
    facts.size_bytes = (uint64_t{size_high} << 32) | size_low;
  }
  return facts;
}

}  // namespace

std::optional<FileFacts> LookAt(const std::string& path, int& error) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    error = static_cast<int>(GetLastError());
    return std::nullopt;
  }
  // A device or a pipe is told only once it is open (Facts); a name shows files and folders.
  return DiskFacts(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
}

InputFile::InputFile(const std::string& path)
    : handle_(reinterpret_cast<intptr_t>(
          // Shared with every other opener, as a file being read on POSIX systems is; a folder
          // opens too (backup semantics), so that it can be told from a file that is missing.
          CreateFileW(Wide(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                      nullptr))) {
  if (!IsOpen()) error_ = static_cast<int>(GetLastError());
}

InputFile::~InputFile() {
  if (IsOpen()) CloseHandle(AsHandle(handle_));
}

bool InputFile::IsOpen() const { return AsHandle(handle_) != INVALID_HANDLE_VALUE; }

std::optional<FileFacts> InputFile::Facts() {
  FileFacts facts;
  switch (GetFileType(AsHandle(handle_))) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(AsHandle(handle_), &info)) {
        error_ = static_cast<int>(GetLastError());
        return std::nullopt;
      }
      return DiskFacts(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow);
    }
    case FILE_TYPE_CHAR:
      facts.type = FileType::kCharacterDevice;
      return facts;
    case FILE_TYPE_PIPE:
      facts.type = FileType::kFifo;
      return facts;
    default:
      return facts;
  }
}

bool InputFile::ReadBlock(char* dst, size_t count, size_t& got, bool& at_end) {
  got = 0;
  at_end = false;
  while (got < count) {
    constexpr size_t kMaxRead = size_t{1} << 30;
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(count - got < kMaxRead ? count - got : kMaxRead);
    if (!ReadFile(AsHandle(handle_), dst + got, wanted, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
        at_end = true;
        break;
      }
      error_ = static_cast<int>(error);
      return false;
    }
    if (n == 0) {
      at_end = true;
      break;
    }
    got += n;
  }
  return true;
}

}  // namespace platform
