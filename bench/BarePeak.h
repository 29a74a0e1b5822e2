// The peak resident set of this process's own memory (VmHWM), written to the file named by the
// program's first argument. A spawned program's peak as its spawner reads it (wait4) is never
// below the spawner's own: the child starts out as the spawner's memory. A program that does
// nothing peaks lower than that, so it reports its own.
#pragma once

#include <cstdio>
#include <cstring>

namespace bench {

inline void WriteOwnPeak(int argc, char** argv) {
  if (argc < 2) return;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  std::FILE* out = std::fopen(argv[1], "w");
  char line[256];
  while (status != nullptr && out != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line + 6, out);
  }
  if (status != nullptr) std::fclose(status);
  if (out != nullptr) std::fclose(out);
}

}  // namespace bench
