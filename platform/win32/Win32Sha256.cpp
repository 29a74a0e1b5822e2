// The SHA-256 of Windows' own cryptography (CNG, bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>

#include "platform/Sha256.h"

namespace platform {

namespace {
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;  // a call of CNG failed, or the digest was taken: no digest
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->failed =
      !Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      // CNG keeps the hash object itself (Windows 7 and later).
      !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Add(std::string_view bytes) {
  // BCryptHashData counts in ULONG: a larger piece goes in several calls.
  constexpr size_t kMaxPieceBytes = 1u << 30;
  while (!state_->failed && !bytes.empty()) {
    const size_t piece = std::min(bytes.size(), kMaxPieceBytes);
    auto* data = reinterpret_cast<UCHAR*>(const_cast<char*>(bytes.data()));
    state_->failed = !Succeeded(BCryptHashData(state_->hash, data, static_cast<ULONG>(piece), 0));
    bytes.remove_prefix(piece);
  }
}

std::optional<Sha256Digest> Sha256::Finish() {
  if (state_->failed) return std::nullopt;
  Sha256Digest digest{};
  state_->failed = true;  // nothing more is fed after the end
  if (!Succeeded(BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace platform
