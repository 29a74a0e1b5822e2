// The CPU time and context switches that the kernel counted for every thread of a process
// (/proc/PID/task/TID/schedstat and status): a thread that sleeps in its event loop and is
// woken counts one voluntary switch when it sleeps again, so their sum is its wake-ups.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

struct ProcessUse {
  double cpu_s = 0;
  long long voluntary = 0, involuntary = 0;
};

// Adds the threads of `pid` to `use`; false when there is no such process.
inline bool AddUseOf(pid_t pid, ProcessUse& use) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  if (pid <= 0 || !fs::exists(tasks, ec)) return false;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) use.cpu_s += static_cast<double>(on_cpu_ns) / 1e9;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        use.voluntary += std::atoll(line.c_str() + line.find(':') + 1);
      } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        use.involuntary += std::atoll(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return true;
}

inline ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  AddUseOf(pid, use);
  return use;
}

}  // namespace bench
