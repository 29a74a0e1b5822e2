// The SHA-256 of libcrypto (OpenSSL), through its SHA-256 functions themselves. libcrypto 3
// marks them as superseded by the EVP digest interface, but that interface starts the
// library's provider machinery and reads its configuration on the first digest: 2.4 MB of
// memory for one file's hash, more than the whole of upsfw-cli needs otherwise, where these
// functions take 0.1 MB. The same digest either way; this file alone asks for the 1.1.1
// interface (OPENSSL_API_COMPAT, in platform/CMakeLists.txt), under which they are current.
#include <openssl/sha.h>

#include "platform/Sha256.h"

namespace platform {

struct Sha256::State {
  SHA256_CTX context;
  bool failed = false;  // a call of libcrypto failed, or the digest was taken: no digest
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->failed = SHA256_Init(&state_->context) != 1;
}

Sha256::~Sha256() = default;

void Sha256::Add(std::string_view bytes) {
  if (state_->failed || bytes.empty()) return;
  state_->failed = SHA256_Update(&state_->context, bytes.data(), bytes.size()) != 1;
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (state_->failed) return std::nullopt;
  Sha256Digest digest{};
  state_->failed = true;  // nothing more is fed after the end
  if (SHA256_Final(digest.data(), &state_->context) != 1) return std::nullopt;
  return digest;
}

}  // namespace platform
