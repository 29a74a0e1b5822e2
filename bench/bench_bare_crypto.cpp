// A program that links libcrypto and does nothing else beside upsfw-cli's upgrade: what loading
// the library the files are hashed with costs any program, before it hashes anything.
#include <openssl/crypto.h>

int main() { return OpenSSL_version_num() == 0 ? 1 : 0; }
