/*
 * Carries a request to stop waiting to whoever waits. RequestInterrupt sets an atomic flag and
 * writes a byte to a non-blocking pipe whose read end waiters poll. PrepareInterrupt must run
 * first for the pipe to exist; until then only the flag is seen.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/Interrupt.h"

namespace platform {

namespace {
std::atomic<bool> requested{false};
int pipe_read = -1;
int pipe_write = -1;
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

bool PrepareInterrupt() {
  if (pipe_read >= 0) return true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  pipe_read = ends[0];
  pipe_write = ends[1];
  return true;
}

void RequestInterrupt() {
  // errno is kept so that a signal handler calling this leaves the interrupted code's errno as it
  // was.
  const int saved = errno;
  requested.store(true);
  if (pipe_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(pipe_write, &byte, 1);
  }
  errno = saved;
}

bool InterruptRequested() { return requested.load(std::memory_order_relaxed); }

int InterruptFd() { return pipe_read; }

void PauseUnlessInterrupted(std::chrono::milliseconds duration) {
  if (InterruptRequested()) return;
  if (pipe_read < 0) {
    std::this_thread::sleep_for(duration);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || InterruptRequested()) return;
    pollfd pfd{pipe_read, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) > 0) return;
  }
}

}  // namespace platform
