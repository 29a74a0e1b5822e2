/*
 * Starts a program with fork and execv, with its standard output and error each on a pipe whose
 * read end the parent keeps. Drain polls both pipes once and appends what is ready to out_ and
 * err_. WaitForOutput and Wait call Drain in loops until their deadline, and Wait reads both pipes
 * to their end once the child is reaped. The destructor kills a child not yet reaped. WaitOrKill
 * gives the same bounded wait for any forked pid, without pipes.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::function<void()>& in_child) {
  int out[2];
  int err[2];
  // Both ends close on exec, but the copies dup2 makes on descriptors 1 and 2 do not, so the
  // started program keeps only those.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // A fresh signal state: what the test program blocks or ignores is not passed on.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    if (in_child) in_child();
    execv(pointers[0], pointers.data());
    // execv returns only on failure; the child then ends with status 127 without running the exit
    // handlers it inherited from the parent.
    _exit(127);
  }
  // The parent closes its write ends so that a read returns 0 once the child's copies are gone.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void ChildProcess::Drain(int wait_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(fds, 2, wait_ms) <= 0) return;
  char chunk[4096];
  for (int i = 0; i < 2; ++i) {
    // POLLHUP counts as ready too, so a pipe that has ended is read (returning 0) instead of
    // skipped; each call takes at most one chunk of 4096 bytes per pipe.
    if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) (i == 0 ? out_ : err_).append(chunk, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (out_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Drain(20);
  }
  return true;
}

void ChildProcess::Signal(int signal_number) { kill(pid_, signal_number); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // The child is gone: what is left in the pipes is read to their ends.
      char chunk[4096];
      for (const int fd : {out_fd_, err_fd_}) {
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
          (fd == out_fd_ ? out_ : err_).append(chunk, static_cast<size_t>(n));
        }
      }
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Drain(10);
  }
}

std::optional<int> WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}
