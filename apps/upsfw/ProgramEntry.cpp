/*
 * Runs the window program and shows an escaping Exception. The forms are destroyed and 0 is
 * returned whether the loop ended normally or by that exception.
 */
#include "apps/upsfw/ProgramEntry.h"

#include "apps/upsfw/AnswerWhileWaiting.h"
#include "shell/Main.h"
#include "shell/checking.h"

int ProgramEntry(TApplication& app, const std::function<void(TApplication&)>& create_forms) {
  try {
    app.Initialize();
    app.SetTitle("UPS Firmware Programming");
    create_forms(app);
    app.Run();
  } catch (const Exception& e) {
    app.ShowException(e);
  }
  app.DestroyForms();
  return 0;
}

void CreateUpsfwForms(TApplication& app) {
  app.CreateForm(TarvikUPSForm);
  app.CreateForm(FormChecking);
  // The hook is installed after both forms exist.
  AnswerWhileWaiting();
}
