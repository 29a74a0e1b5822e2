// Text between the program (UTF-8) and the Windows API (UTF-16). Bytes that are no UTF-8, and
// UTF-16 that is not well formed, become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace platform
