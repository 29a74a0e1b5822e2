// The window program's application object.
#include <QApplication>
#include <QWidget>

#include "controls/Dialogs.h"
#include "controls/Forms.h"
#include "views/qt/AppIcon.h"
#include "views/qt/TextConversion.h"
#include "views/qt/ViewEventLoop.h"
#include "views/qt/Views.h"
#include "views/qt/WidgetOf.h"

namespace {
TApplication the_application;
// Qt requires argc and argv to stay valid as long as the QApplication exists, hence their storage
// here; Qt gets only the program name, no options.
int qt_argc = 1;
char qt_arg0[] = "upsfw";
char* qt_argv[] = {qt_arg0, nullptr};
}  // namespace

TApplication* Application = &the_application;

void TApplication::Initialize() {
  // Made only when no Qt application exists yet, so a second Initialize reuses the one already
  // made.
  if (QCoreApplication::instance() == nullptr) new QApplication(qt_argc, qt_argv);
  platform::UseWidgetViews();
  platform::UseViewEventLoop();
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  QGuiApplication::setApplicationDisplayName(ToQString(title));
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  raw->SetOwnerApplication(this);
  // The first form adopted becomes the main form, and only it gets the icon.
  const bool main = main_form_ == nullptr;
  if (main) main_form_ = raw;
  if (raw->VisibleAtCreation()) raw->Show();
  // The application's icon is its main window's.
  if (QWidget* window = main ? WidgetOf(*raw) : nullptr) window->setWindowIcon(MakeAppIcon());
}

void TApplication::Run() {
  // With no form adopted, Run returns at once without entering Qt's event loop.
  if (main_form_ == nullptr) return;
  QApplication::exec();
}

void TApplication::ShowException(const Exception& e) {
  ShowMessageBox(TMessageBoxRequest{nullptr, e.Message(), title_, true});
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
}
