#include <signal.h>

#include "platform/Interrupt.h"
#include "platform/StopSignals.h"

namespace platform {
namespace {

volatile sig_atomic_t caught = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal_number) {
  if (caught != 0) {
    // The second one: end at once, as the signal itself would.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  caught = signal_number;
  RequestInterrupt();
}

}  // namespace

bool InstallStopSignals() {
  if (!PrepareInterrupt()) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = 0;  // no SA_RESTART: a wait in this thread is woken at once as well
  for (const int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
  return true;
}

int CaughtSignal() { return caught; }

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace platform
