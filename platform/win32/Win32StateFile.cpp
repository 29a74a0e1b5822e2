/*
 * Appends one text to a per-user state file under LOCALAPPDATA, whole or not at all, and reports a
 * failure as text, with an empty string meaning success. StateFilePath builds the path and is
 * empty when the variable is unset or empty, the case NoStatePlace words. AppendWhole makes the
 * missing folders, opens the file for appending only and writes the text in one call. When only
 * part of the text went in, it reopens the file and cuts it back to its size from before the
 * write; after a whole write it reopens the file to flush it.
 */
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/StateFile.h"
#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// Makes every missing folder above `path` (after its drive or share).
DWORD MakeFoldersAbove(const std::wstring& path) {
  size_t start = 0;
  // The loop below starts after the drive or share: for C:\a\b\f.txt, start is 2 and the folders
  // made are C:\a and C:\a\b; for a UNC path, start is the slash after the share, and npos there
  // makes the loop begin at the path's end, so nothing is made.
  if (path.rfind(L"\\\\", 0) == 0) {
    // \\server\share\ or \\?\C:\ : the first two names are no folders to make.
    start = path.find_first_of(L"\\/", 2);
    if (start != std::wstring::npos) start = path.find_first_of(L"\\/", start + 1);
  } else if (path.size() > 2 && path[1] == L':') {
    start = 2;
  }
  for (size_t slash =
           path.find_first_of(L"\\/", start == std::wstring::npos ? path.size() : start + 1);
       slash != std::wstring::npos; slash = path.find_first_of(L"\\/", slash + 1)) {
    const std::wstring folder = path.substr(0, slash);
    // A folder that is already there is no error, so only the missing ones are made.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return GetLastError();
    }
  }
  return ERROR_SUCCESS;
}

std::string ErrorText(DWORD error) { return SystemErrorText(static_cast<int>(error)); }

}  // namespace

std::string StateFilePath(std::string_view program, std::string_view file) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || *local == L'\0') return {};
  return Utf8(local) + "\\" + std::string(program) + "\\" + std::string(file);
}

std::string NoStatePlace() { return "LOCALAPPDATA is not set"; }

std::string AppendWhole(const std::string& path, std::string_view text) {
  const std::wstring wide = Wide(path);
  if (const DWORD error = MakeFoldersAbove(wide); error != ERROR_SUCCESS) return ErrorText(error);
  // Appending only: every write lands at the file's end as it is then, also beside another
  // program appending to it.
  const HANDLE file =
      CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The error is kept before GetFileAttributesW, which may overwrite it.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return "not a regular file (a folder)";
    }
    return ErrorText(error);
  }
  // A device name such as NUL opens, but it is no file on disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return "not a regular file (a device)";
  }
  LARGE_INTEGER before{};
  // If the size cannot be read, a partial write is not cut back.
  const bool sized = GetFileSizeEx(file, &before) != 0;
  DWORD written = 0;
  std::string error;
  if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    error = ErrorText(GetLastError());
  } else if (written < text.size()) {
    error = "only " + std::to_string(written) + " of its " + std::to_string(text.size()) +
            " bytes were written";
  }
  CloseHandle(file);
  if (written > 0 && !error.empty()) {
    // A text is written whole or not at all: the part of it is cut off again.
    const HANDLE again =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sized && again != INVALID_HANDLE_VALUE &&
        SetFilePointerEx(again, before, nullptr, FILE_BEGIN) && SetEndOfFile(again)) {
      error += " (the part of the record that was written has been removed)";
    } else {
      error += " (the part of the record that was written could not be removed: " +
               ErrorText(GetLastError()) + ")";
    }
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    return error;
  }
  if (error.empty()) {
    // FlushFileBuffers needs a handle with GENERIC_WRITE, which the append handle lacks, so the
    // file is opened again; a failed flush is not reported.
    const HANDLE flush =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (flush != INVALID_HANDLE_VALUE) {
      FlushFileBuffers(flush);
      CloseHandle(flush);
    }
  }
  return error;
}

}  // namespace platform
