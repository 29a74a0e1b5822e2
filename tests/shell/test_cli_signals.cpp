// The signals of upsfw-cli: the first asks every wait to give up, the second ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/StopSignals.h"
#include "platform/Interrupt.h"

namespace {

// In a child of its own, so that the test program keeps its signals and its flag.
TEST(CliSignals, TheFirstInterruptsTheSecondEndsAtOnce) {
  const pid_t child = fork();
  if (child == 0) {
    if (!platform::InstallStopSignals() || platform::CaughtSignal() != 0 || platform::InterruptRequested()) _exit(10);
    raise(SIGTERM);
    if (platform::CaughtSignal() != SIGTERM || !platform::InterruptRequested()) _exit(11);
    // A pause asked for now ends at once.
    platform::PauseUnlessInterrupted(std::chrono::milliseconds(60'000));
    raise(SIGINT);
    _exit(12);  // not reached: the second signal ends the program
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(platform::SignalName(SIGHUP), "SIGHUP");
}

}  // namespace
