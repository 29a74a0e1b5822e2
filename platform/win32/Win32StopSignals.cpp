#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>

#include "platform/Interrupt.h"
#include "platform/StopSignals.h"

namespace platform {
namespace {

std::atomic<int> caught{0};

// The console's control events as the signals that the C runtime names for them.
int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:  // the console window closed, the user logging off, the system shutting down
      return SIGTERM;
  }
}

// Windows runs this on a thread of its own.
BOOL WINAPI OnControlEvent(DWORD event) {
  int none = 0;
  if (!caught.compare_exchange_strong(none, SignalOf(event))) {
    // The second one: Windows' own handler ends the program at once.
    return FALSE;
  }
  RequestInterrupt();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the program as soon as this returns (or after a few seconds): the run
    // gets that time to say where it stopped, write its record and close the port, and the
    // program ends by itself before then.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

bool InstallStopSignals() {
  if (!PrepareInterrupt()) return false;
  return SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

int CaughtSignal() { return caught.load(); }

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGBREAK:
      return "SIGBREAK";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace platform
