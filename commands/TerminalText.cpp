/*
 * Copies each byte from blank to tilde as it is and writes every other byte as a backslash, x and
 * two lowercase hex digits.
 */
#include "commands/TerminalText.h"

namespace {
constexpr unsigned char kFirstPrintable = 0x20;  // blank
constexpr unsigned char kLastPrintable = 0x7E;   // tilde
}  // namespace

std::string TerminalText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte <= kLastPrintable) {
      shown += c;
    } else {
      shown += "\\x";
      // High nibble, then low: 0x1B becomes "\x1b".
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}
