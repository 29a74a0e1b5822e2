// A C++ program that does nothing: what the C and C++ runtimes cost any program of ours. Writes
// its own peak to the file named by its argument (BarePeak.h).
#include <iostream>

#include "BarePeak.h"

int main(int argc, char** argv) {
  std::cout.flush();
  bench::WriteOwnPeak(argc, argv);
  return 0;
}
