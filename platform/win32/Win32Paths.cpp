/*
 * Working folder, absolute paths and file names on Windows, through the wide API and back to
 * UTF-8.
 */
#include <windows.h>

#include <string>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace platform {

std::string WorkingFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  // The first call's size counts the terminating zero; a written length not below it means the
  // buffer was too short, as when the folder changed between the calls.
  if (written == 0 || written >= length) return {};
  folder.resize(written);
  return Utf8(folder);
}

// GetFullPathNameW works on the text alone, as the POSIX version does.
std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return Utf8(full);
}

std::string_view FileNameOf(std::string_view path) {
  // The name follows the last slash, backslash or drive colon: C:x gives x.
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace platform
