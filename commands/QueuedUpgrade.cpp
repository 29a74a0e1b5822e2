#include "commands/QueuedUpgrade.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "commands/HeadlessDriver.h"
#include "commands/QueuedOutput.h"
#include "platform/StandardStreams.h"
#include "platform/StopSignals.h"
#include "platform/SystemErrorText.h"

namespace {

// At the end of an upgrade, what the reader has not yet taken is still written for as long
// as the reader takes some of it at least this often; then it is dropped and the program ends
// (a reader that never reads must not keep the port's user waiting for ever; the record
// holds every line).
constexpr std::chrono::seconds kReaderIdleLimit{30};

}  // namespace

int UpgradeWithQueuedOutput(const CliOptions& options) {
  // A closed pipe is an error of the write, not the end of the program.
  platform::WritesFailWhenTheReaderGoes();
  const auto out_pump = std::make_shared<OutputPump>();
  const auto err_pump = platform::SameFile(platform::kStandardOutput, platform::kStandardError)
                            ? out_pump
                            : std::make_shared<OutputPump>();
  int status = 0;
  {
    // Every line for the two outputs goes the same way, in the order it is written, also
    // those that lower layers write to the standard streams.
    QueuedOutput out_buffer(out_pump, platform::kStandardOutput);
    QueuedOutput err_buffer(err_pump, platform::kStandardError);
    std::streambuf* const old_out = std::cout.rdbuf(&out_buffer);
    std::streambuf* const old_err = std::cerr.rdbuf(&err_buffer);
    status =
        RunHeadless(options, std::cout, std::cerr, platform::IsTerminal(platform::kStandardError));
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
  }
  // The run has ended, the port is closed and the record written: now the output may wait,
  // but not past a signal that asks the program to end. (A signal during the run has cut the
  // run short or left its verdict standing, and the next one ends the program at once.)
  const bool signalled_in_run = platform::CaughtSignal() != 0;
  const auto signalled = [signalled_in_run] {
    return !signalled_in_run && platform::CaughtSignal() != 0;
  };
  OutputPump::DrainEnd end = out_pump->Drain(kReaderIdleLimit, signalled);
  if (end != OutputPump::DrainEnd::kGivenUp && err_pump != out_pump) {
    end = err_pump->Drain(kReaderIdleLimit, signalled);
  }
  if (end == OutputPump::DrainEnd::kGivenUp) {
    platform::WriteIfItCanBeTaken(
        platform::kStandardError,
        "upsfw-cli: " + platform::SignalName(platform::CaughtSignal()) +
            " while the output waited for its reader: the rest of it is dropped; the "
            "run had ended before, with exit status " +
            std::to_string(status) + " (the record of upgrades holds its lines)\n");
    return 128 + platform::CaughtSignal();
  }
  // Lines lost to a file that takes no more (a full disk) are said where they can be; the
  // status stays the run's, as the UPS is what it tells of. A reader that went away (a closed
  // pipe, as `| head` leaves) wanted no more.
  const int out_failure = out_pump->Failure(platform::kStandardOutput);
  if (out_failure != 0 && !platform::ReaderWentAway(out_failure) && err_pump != out_pump &&
      err_pump->Failure(platform::kStandardError) == 0) {
    platform::WriteIfItCanBeTaken(
        platform::kStandardError,
        std::string("upsfw-cli: error writing standard output: ") +
            platform::SystemErrorText(out_failure) +
            "; the run went on, and the record of upgrades holds its lines\n");
  }
  return status;
}
