// A program started by a test with its standard output and error on pipes, to be watched
// while it runs, signalled and waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `argv[0]` with `argv` (and the test's environment). `in_child`, when given, runs
  // in the new process just before the program is started (to set a limit, say).
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::function<void()>& in_child = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads standard output until it holds `text` or `wait` has passed; true when it does.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds wait);
  void Signal(int signal_number);
  // Waits for the end; the raw wait status, or nothing when `wait` passed first. The rest of
  // both outputs is read on the way.
  std::optional<int> Wait(std::chrono::milliseconds wait);

  pid_t Pid() const { return pid_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  void Drain(int wait_ms);
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

// Waits for a forked child `pid` to end; its raw wait status, or nothing when `limit` passed
// first, and then the child has been killed (so that a child that hangs fails its test rather
// than hanging it).
std::optional<int> WaitOrKill(pid_t pid, std::chrono::milliseconds limit);
