#include "commands/QueuedUpgrade.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "commands/CliSignals.h"
#include "commands/HeadlessDriver.h"
#include "commands/QueuedOutput.h"

namespace {

// At the end of an upgrade, what the reader has not yet taken is still written for as long
// as the reader takes some of it at least this often; then it is dropped and the program ends
// (a reader that never reads must not keep the port's user waiting for ever; the record
// holds every line).
constexpr std::chrono::seconds kReaderIdleLimit{30};

bool SameFile(int fd1, int fd2) {
  struct stat a {
  }, b{};
  return fstat(fd1, &a) == 0 && fstat(fd2, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes `text` to standard error unless that would wait (its pipe full, as its reader takes
// nothing): the program is to end now.
void SayIfItCanBeTaken(const std::string& text) {
  pollfd pfd{STDERR_FILENO, POLLOUT, 0};
  if (poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
  }
}

}  // namespace

int UpgradeWithQueuedOutput(const CliOptions& options) {
  // A closed pipe is an error of the write (EPIPE), not the end of the program.
  signal(SIGPIPE, SIG_IGN);
  const auto out_pump = std::make_shared<OutputPump>();
  const auto err_pump =
      SameFile(STDOUT_FILENO, STDERR_FILENO) ? out_pump : std::make_shared<OutputPump>();
  int status = 0;
  {
    // Every line for the two outputs goes the same way, in the order it is written, also
    // those that lower layers write to the standard streams.
    QueuedOutput out_buffer(out_pump, STDOUT_FILENO);
    QueuedOutput err_buffer(err_pump, STDERR_FILENO);
    std::streambuf* const old_out = std::cout.rdbuf(&out_buffer);
    std::streambuf* const old_err = std::cerr.rdbuf(&err_buffer);
    status = RunHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
  }
  // The run has ended, the port is closed and the record written: now the output may wait,
  // but not past a signal that asks the program to end. (A signal during the run has cut the
  // run short or left its verdict standing, and the next one ends the program at once.)
  const bool signalled_in_run = CaughtSignal() != 0;
  const auto signalled = [signalled_in_run] { return !signalled_in_run && CaughtSignal() != 0; };
  OutputPump::DrainEnd end = out_pump->Drain(kReaderIdleLimit, signalled);
  if (end != OutputPump::DrainEnd::kGivenUp && err_pump != out_pump) {
    end = err_pump->Drain(kReaderIdleLimit, signalled);
  }
  if (end == OutputPump::DrainEnd::kGivenUp) {
    SayIfItCanBeTaken("upsfw-cli: " + SignalName(CaughtSignal()) +
                      " while the output waited for its reader: the rest of it is dropped; the "
                      "run had ended before, with exit status " +
                      std::to_string(status) + " (the record of upgrades holds its lines)\n");
    return 128 + CaughtSignal();
  }
  // Lines lost to a file that takes no more (a full disk) are said where they can be; the
  // status stays the run's, as the UPS is what it tells of. A reader that went away (a closed
  // pipe, as `| head` leaves) wanted no more.
  const int out_failure = out_pump->Failure(STDOUT_FILENO);
  if (out_failure != 0 && out_failure != EPIPE && err_pump != out_pump &&
      err_pump->Failure(STDERR_FILENO) == 0) {
    SayIfItCanBeTaken(std::string("upsfw-cli: error writing standard output: ") +
                      std::strerror(out_failure) +
                      "; the run went on, and the record of upgrades holds its lines\n");
  }
  return status;
}
