// The SHA-256 of libcrypto (OpenSSL), through its EVP digest interface.
#include <openssl/evp.h>

#include "platform/Sha256.h"

namespace platform {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool failed = false;  // a call of libcrypto failed: no digest
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->failed =
      state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::Add(std::string_view bytes) {
  if (state_->failed || bytes.empty()) return;
  state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (state_->failed) return std::nullopt;
  Sha256Digest digest{};
  unsigned int length = 0;
  state_->failed = true;  // nothing more is fed after the end
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace platform
