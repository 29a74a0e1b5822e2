// Handlers run one at a time, also when one lets the thread handle events while it waits:
// no tick and no close comes in between; both come once it has returned.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QWidget>

#include "controls/ExtCtrls.h"
#include "controls/Forms.h"
#include "controls/StdCtrls.h"
#include "views/qt/WidgetOf.h"

namespace {

void HandleEventsFor(int ms, QEventLoop::ProcessEventsFlags flags) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) QCoreApplication::processEvents(flags, 5);
}

TEST(Handlers, NoTickAndNoCloseInsideAHandlerThatWaits) {
  TForm form;
  form.Show();
  TButton* button = form.Make<TButton>(&form);
  TTimer timer;
  timer.SetInterval(std::chrono::milliseconds(5));
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  bool closed = false;
  form.OnClose = [&](TObject*, TCloseAction&) { closed = true; };

  int ticks_inside = -1;
  bool closed_inside = true;
  button->OnClick = [&](TObject*) {
    const int before = ticks;
    QMetaObject::invokeMethod(
        WidgetOf(form), [&] { form.Close(); }, Qt::QueuedConnection);
    // As a serial read that lets the window answer while it waits.
    HandleEventsFor(100, QEventLoop::ExcludeUserInputEvents);
    ticks_inside = ticks - before;
    closed_inside = closed;
  };
  timer.SetEnabled(true);
  button->Click();
  EXPECT_EQ(ticks_inside, 0);
  EXPECT_FALSE(closed_inside);

  // Once the handler has returned, the close is acted on and the timer ticks again.
  const int after_click = ticks;
  HandleEventsFor(100, QEventLoop::AllEvents);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.Visible());
  EXPECT_GT(ticks, after_click);
}

}  // namespace
