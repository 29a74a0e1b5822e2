/*
 * StartIdle starts the simulator, loads the firmware, opens the port and enables Timer1, checking
 * each step. Pump and PumpUntil run a local Qt event loop that tests the condition every 5 ms and
 * quits when it holds or the limit fires.
 */
#include "support/WindowOverPty.h"

#include <QEventLoop>
#include <QTimer>

bool WindowOverPty::StartIdle(std::vector<std::string> sim_args, bool read_comparison) {
  sim_args.insert(sim_args.end(), {"--range", "0x4000-0x40FF"});
  EXPECT_TRUE(sim.Start(sim_args));
  AnswerDialogWith(file);
  form->BUT_LOAD->Click();
  EXPECT_TRUE(form->FileLoaded);
  form->BUT_OPEN->Click();
  EXPECT_TRUE(form->ComOpened);
  form->CB_READ->SetChecked(read_comparison);
  form->Timer1->SetEnabled(true);
  return form->FileLoaded && form->ComOpened;
}

void WindowOverPty::Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool WindowOverPty::PumpUntil(const std::function<bool()>& done, int limit_ms) {
  // A condition that already holds returns at once, without entering the loop.
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  // Checked again after the loop, so a condition that became true just as the limit fired still
  // reports true.
  return done();
}
