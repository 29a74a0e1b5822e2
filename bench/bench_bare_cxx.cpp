// A C++ program that does nothing: what the C and C++ runtimes cost any program of ours.
#include <iostream>

int main() {
  std::cout.flush();
  return 0;
}
