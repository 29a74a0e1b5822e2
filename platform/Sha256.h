// The SHA-256 of a byte stream fed in pieces (a file as it is read), by the system's own
// implementation (libcrypto on POSIX systems; chosen in CMake).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Feeds the next bytes of the stream.
  void Add(std::string_view bytes);
  // The digest of every byte fed; nothing when the system could not compute it (then no
  // digest is better than a wrong one). Feeding ends here.
  std::optional<Sha256Digest> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `bytes` in lower-case hexadecimal, two digits a byte: a digest as sha256sum writes it.
std::string HexBytes(std::string_view bytes);
// `digest` in lower-case hexadecimal, as sha256sum writes it.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace platform
