#include "apps/upsfw/qt/WindowSignals.h"

#include <QPointer>
#include <QWidget>
#include <cstdio>

#include "controls/Handlers.h"
#include "platform/EventLoop.h"
#include "platform/Interrupt.h"
#include "platform/StopSignals.h"
#include "serial/TRIComm.h"
#include "shell/Main.h"
#include "views/qt/WidgetOf.h"

void EndWindowOnSignal(TTarvikUPSForm& form) {
  const int signal_number = platform::CaughtSignal();
  form.Timer1->SetEnabled(false);
  if (form.Run.Verdict) {
    // The verdict stands; the stop transition that the signal kept from its tick is made.
    if (form.Run.TickStarted) form.Timer1Timer(form.Timer1.get());
  } else if (form.RunInProgress() || form.Recorder().InRun()) {
    const std::string text = form.Recorder().RunCutShort(form, platform::SignalName(signal_number));
    form.ShowStatus(text, clRed);
    std::fprintf(stderr, "upsfw: %s\n", text.c_str());
    form.Burning = false;
    form.Run.TickStarted = false;
    form.BurnStep = kNoRun;
  }
  RIComm->Close();
  form.ComOpened = false;
  if (platform::EventLoop* loop = platform::CurrentEventLoop()) loop->Quit(128 + signal_number);
}

bool InstallWindowSignals(TTarvikUPSForm& form) {
  platform::EventLoop* const loop = platform::CurrentEventLoop();
  if (loop == nullptr || !platform::InstallStopSignals() || platform::InterruptFd() < 0)
    return false;
  loop->WhenInterrupted([window = QPointer<QWidget>(WidgetOf(form)), &form] {
    if (window.isNull()) return;
    // No tick starts any more; the one that waits now gives up at once.
    form.Timer1->SetEnabled(false);
    // A handler that runs now (a tick, the negotiation) ends first.
    platform::WhenNoHandler([window, &form] {
      if (!window.isNull()) EndWindowOnSignal(form);
    });
  });
  return true;
}
