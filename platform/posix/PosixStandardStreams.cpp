/*
 * Writes to the standard streams and sets how the process meets their failures. WriteAll keeps
 * writing until every byte is taken or an error comes, while WriteIfItCanBeTaken tries once
 * without waiting. Ignoring SIGPIPE turns a reader that went away into EPIPE.
 */
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/StandardStreams.h"

namespace platform {

int WriteAll(int stream, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(stream, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{stream, POLLOUT, 0};
      poll(&pfd, 1, -1);  // a descriptor set to non-blocking by whoever shares it
    } else {
      // A write that takes nothing, with text left, is reported as EIO, so the loop cannot spin.
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

void WriteIfItCanBeTaken(int stream, std::string_view text) {
  pollfd pfd{stream, POLLOUT, 0};
  // Nothing is written unless the stream can take data now; a short write is left short.
  if (poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t n = write(stream, text.data(), text.size());
  }
}

bool ReaderWentAway(int error) { return error == EPIPE; }

bool SameFile(int stream1, int stream2) {
  struct stat a {
  }, b{};
  return fstat(stream1, &a) == 0 && fstat(stream2, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool IsTerminal(int stream) { return isatty(stream) != 0; }

void StandardStreamsAsBytes() {}

void WritesFailWhenTheReaderGoes() { signal(SIGPIPE, SIG_IGN); }

void TakeNoSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace platform
