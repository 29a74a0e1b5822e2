// Whole processes timed from spawn to exit: the wall time and the CPU time (user and system,
// from wait4) of a program started directly, without a shell, its output thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessTime {
  bool ok = false;  // started and exited 0
  double wall_ms = 0, cpu_ms = 0;
  double peak_mb = 0;  // peak resident set
};

inline ProcessTime TimeProcess(const std::vector<std::string>& args) {
  ProcessTime result;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
  };
  result.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Keeps the best (smallest) of each figure; a failed run makes the whole not ok.
struct BestTime {
  ProcessTime best;
  int runs = 0;
  bool failed = false;
  void Add(const ProcessTime& t) {
    failed = failed || !t.ok;
    if (runs++ == 0) {
      best = t;
      return;
    }
    best.wall_ms = std::min(best.wall_ms, t.wall_ms);
    best.cpu_ms = std::min(best.cpu_ms, t.cpu_ms);
    best.peak_mb = std::min(best.peak_mb, t.peak_mb);
  }
  bool Ok() const { return runs > 0 && !failed; }
};

}  // namespace bench
