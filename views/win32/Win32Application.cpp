// The window program's application object on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "controls/Dialogs.h"
#include "controls/Forms.h"
#include "platform/EventLoop.h"
#include "views/win32/Win32Views.h"

namespace {
TApplication the_application;
}  // namespace

TApplication* Application = &the_application;

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
  platform::UseWin32Views();
  platform::UseWin32EventLoop();
}

// Windows names a program's windows by their own captions; the title is the error box's.
void TApplication::SetTitle(const std::string& title) { title_ = title; }

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  raw->SetOwnerApplication(this);
  if (main_form_ == nullptr) main_form_ = raw;
  if (raw->VisibleAtCreation()) raw->Show();
}

void TApplication::Run() {
  if (main_form_ == nullptr) return;
  if (platform::EventLoop* loop = platform::CurrentEventLoop()) loop->Run();
}

void TApplication::ShowException(const Exception& e) {
  ShowMessageBox(TMessageBoxRequest{nullptr, e.Message(), title_, true});
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
}
