/*
 * Writes bytes as lower-case hexadecimal, high digit first, and writes a SHA-256 digest the same
 * way through that.
 */
#include "platform/Sha256.h"

namespace platform {

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte 0xA7 gives "a" from its high four bits, then "7" from its low four.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::string HexDigest(const Sha256Digest& digest) {
  return HexBytes(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace platform
