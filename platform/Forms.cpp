/*
 * Backs the window and application objects with Qt widgets. Each TForm owns a FormWidget that
 * turns Qt's show and close events into HandleShown and HandleClose, where OnShow, OnCloseQuery
 * and OnClose run. A close that comes while a handler runs is held with WhenNoHandler.
 * TApplication makes the QApplication, owns the forms it adopts, takes the first as the main form
 * and leaves the Qt loop when that one closes; Initialize has to come before any form, as Qt
 * widgets need an application object.
 */
#include "platform/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include "platform/Dialogs.h"
#include "platform/Handlers.h"

class FormWidget final : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised, so
    // OnShow runs only for the program's own shows.
    if (!event->spontaneous()) form_->HandleShown();
  }
  void closeEvent(QCloseEvent* event) override {
    if (form_->HandleClose()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  TForm* form_;
};

TForm::TForm()
    : TControl(nullptr, new FormWidget(this)), window_(static_cast<FormWidget*>(widget_)) {
  // Closing a window does not end Qt's loop by itself; HandleClose ends it through Terminate, and
  // only for the main form.
  window_->setAttribute(Qt::WA_QuitOnClose, false);
  SetFont(font_);
}

// The controls are destroyed before the window widget they sit on.
TForm::~TForm() {
  controls_.clear();
  delete window_;
}

std::string TForm::Caption() const { return FromQString(window_->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { window_->setWindowTitle(ToQString(caption)); }

void TForm::SetClientSize(int width, int height) {
  window_->resize(width, height);
  // Windows that are not sizeable are pinned to the new size.
  if (border_style_ != TBorderStyle::bsSizeable) window_->setFixedSize(width, height);
}

int TForm::ClientWidth() const { return window_->width(); }
int TForm::ClientHeight() const { return window_->height(); }

void TForm::SetBorderStyle(TBorderStyle style) {
  border_style_ = style;
  if (style != TBorderStyle::bsSizeable) window_->setFixedSize(window_->size());
  SetBorderIcons(border_icons_);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  Qt::WindowFlags flags = border_style_ == TBorderStyle::bsToolWindow ? Qt::Tool : Qt::Window;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (icons.system_menu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons.minimize) flags |= Qt::WindowMinimizeButtonHint;
    if (icons.maximize && border_style_ == TBorderStyle::bsSizeable) {
      flags |= Qt::WindowMaximizeButtonHint;
    }
  }
  window_->setWindowFlags(flags);
}

void TForm::SetColor(TColor color) {
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  window_->setPalette(palette);
  window_->setAutoFillBackground(true);
}

void TForm::SetFont(const TFontSpec& font) {
  font_ = font;
  window_->setFont(ToQFont(font));
}

void TForm::Show() {
  // Centring happens on the first Show only, so later shows keep wherever the window was moved.
  // For a 1920x1040 area at the origin and a 400x300 window, the centre is (959, 519) and the
  // window goes to (759, 369).
  if (position_ == TPosition::poScreenCenter && !centred_) {
    centred_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
  }
  window_->show();
}

void TForm::Hide() { window_->hide(); }

void TForm::ShowAndPaint() {
  Show();
  // Let the platform map and expose the window, then paint it now: the caller is about to
  // block this thread. Bounded, so that a platform that never exposes cannot hold us.
  QElapsedTimer waited;
  waited.start();
  // Waits up to 2000 ms, in slices of at most 20 ms of event handling, and stops as soon as the
  // window is exposed.
  while (waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    const QWindow* handle = window_->windowHandle();
    if (handle != nullptr && handle->isExposed()) break;
  }
  // repaint paints at once, and the last pass handles whatever else is pending.
  window_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm::Close() { window_->close(); }

void TForm::Loaded() {
  // Each control applies its hint before it is marked loaded, and the form is marked last.
  for (const auto& control : controls_) {
    control->ApplyHint();
    control->MarkLoaded();
  }
  MarkLoaded();
}

void TForm::HandleShown() {
  if (OnShow) OnShow(this);
}

bool TForm::HandleClose() {
  if (platform::InHandler()) {
    // A handler waits and lets the thread handle events: the close is acted on once it has
    // returned, as if the request had come after it.
    if (!close_held_) {
      close_held_ = true;
      platform::WhenNoHandler([this, alive = QPointer<FormWidget>(window_)] {
        if (alive.isNull()) return;  // the window went meanwhile
        close_held_ = false;
        Close();
      });
    }
    return false;
  }
  // OnCloseQuery can veto by clearing can_close. OnClose can keep the window open with caNone; any
  // other action lets Qt close, that is hide, the widget.
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  if (!can_close) return false;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return false;
  if (owner_app_ != nullptr && owner_app_->MainForm() == this) owner_app_->Terminate();
  return true;
}

namespace {
TApplication the_application;
// These are kept in static storage because QApplication holds on to argc and argv for its whole
// life.
int qt_argc = 1;
char qt_arg0[] = "upsfw";
char* qt_argv[] = {qt_arg0, nullptr};
}  // namespace

TApplication* Application = &the_application;

void TApplication::Initialize() {
  if (QCoreApplication::instance() == nullptr) new QApplication(qt_argc, qt_argv);
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  QGuiApplication::setApplicationDisplayName(ToQString(title));
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  raw->SetOwnerApplication(this);
  if (main_form_ == nullptr) main_form_ = raw;
  if (raw->VisibleAtCreation()) raw->Show();
}

void TApplication::Run() {
  // With no form created there is nothing to close, so no loop runs.
  if (main_form_ == nullptr) return;
  QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::exit(0); }

void TApplication::ShowException(const Exception& e) {
  ShowMessageBox(TMessageBoxRequest{nullptr, e.Message(), title_, true});
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
  main_form_ = nullptr;
}
