// The C++ program that does nothing (bench_bare_cxx.cpp), linking libcrypto, beside upsfw-cli's
// upgrade: what loading the library the files are hashed with costs any program, before it hashes
// anything. Writes its own peak to the file named by its argument (BarePeak.h).
#include <openssl/crypto.h>

#include <iostream>

#include "BarePeak.h"

int main(int argc, char** argv) {
  std::cout.flush();
  bench::WriteOwnPeak(argc, argv);
  return OpenSSL_version_num() == 0 ? 1 : 0;
}
