#include <windows.h>

#include <string_view>

#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"

namespace platform {

// Windows' message for the error code, in the user's language, without the full stop and
// line end that every message has.
std::string SystemErrorText(int error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (length == 0 || message == nullptr) return "Unknown error " + std::to_string(error);
  std::wstring_view text(message, length);
  const size_t end = text.find_last_not_of(L". \r\n");
  std::string words = Utf8(text.substr(0, end == std::wstring_view::npos ? 0 : end + 1));
  LocalFree(message);
  return words;
}

}  // namespace platform
