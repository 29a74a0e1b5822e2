/*
 * Converts text between UTF-8 and Windows' wide UTF-16, each direction in two calls: one asks for
 * the size, the other fills a string of that size.
 */
#include <windows.h>

#include <climits>

#include "platform/win32/WideText.h"

namespace platform {

// The conversions count in int; longer texts than that are not passed to them.
std::wstring Wide(std::string_view utf8) {
  // Empty input, input longer than INT_MAX and a failed conversion all give an empty result, so a
  // caller cannot tell them apart.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

}  // namespace platform
