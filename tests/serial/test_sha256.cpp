// The system's SHA-256 behind platform::Sha256, against the published test vectors, fed
// whole and in pieces of every size around its 64-byte block.
#include <gtest/gtest.h>

#include <string>

#include "platform/Sha256.h"

namespace {

struct Vector {
  const char* name;
  std::string input;
  const char* digest;
};

std::string Digest(const std::string& input, size_t piece) {
  platform::Sha256 sha256;
  for (size_t at = 0; at < input.size(); at += piece) {
    sha256.Add(std::string_view(input).substr(at, piece));
  }
  const std::optional<platform::Sha256Digest> digest = sha256.Finish();
  return digest ? platform::HexDigest(*digest) : "no digest";
}

TEST(Sha256, GivesThePublishedDigestsWhateverThePieces) {
  const Vector vectors[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(Digest(v.input, v.input.size() + 1), v.digest);  // whole
    for (const size_t piece : {1u, 3u, 63u, 64u, 65u, 4096u}) {
      if (v.input.size() > 100'000 && piece < 63) continue;  // a million calls prove nothing more
      EXPECT_EQ(Digest(v.input, piece), v.digest) << "in pieces of " << piece;
    }
  }
}

// Nothing is fed after the end: a second digest is refused rather than made of nothing.
TEST(Sha256, GivesItsDigestOnce) {
  platform::Sha256 sha256;
  sha256.Add("abc");
  ASSERT_TRUE(sha256.Finish().has_value());
  sha256.Add("abc");
  EXPECT_FALSE(sha256.Finish().has_value());
}

}  // namespace
