// The window of a form.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include "controls/Forms.h"
#include "views/qt/TextConversion.h"
#include "views/qt/Views.h"
#include "views/qt/WidgetOf.h"

namespace {

// The top-level widget of a form; it hands Qt's show, close, move and resize events on to the
// TForm.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}
  // ShowWithoutAnnouncing clears this for the span of one Show, so that HandleShown is skipped.
  bool announce_shown = true;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, so only shows that the program asked
    // for reach HandleShown.
    if (!event->spontaneous() && announce_shown) form_->HandleShown();
  }
  void closeEvent(QCloseEvent* event) override {
    // HandleClose decides whether the close goes ahead; on refusal the event is ignored and the
    // window stays open.
    if (form_->HandleClose()) {
      event->accept();
      // The form hears that its window is hidden only once the close was accepted.
      form_->ViewHidden();
    } else {
      event->ignore();
    }
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    TakeGeometry();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    TakeGeometry();
  }

 private:
  // Every move or resize, whether made by the user or by the program, is reported back to the form
  // as its bounds.
  void TakeGeometry() { form_->ViewMovedTo(TBounds{x(), y(), width(), height()}); }
  TForm* form_;
};

// The view of a TForm: it owns the form's FormWidget and turns each property change into widget
// calls.
class FormViewImpl final : public TFormView, public TWidgetView {
 public:
  explicit FormViewImpl(TForm& form) : form_(form), window_(new FormWidget(&form)) {
    // Closing a form's window never ends the application by itself.
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    for (TProperty p : {TProperty::kFont, TProperty::kCaption, TProperty::kBorder,
                        TProperty::kBounds, TProperty::kColour, TProperty::kHint}) {
      // Each listed property is applied once, so the new window starts with the form's data;
      // enabling, visibility and tab order wait for their own changes.
      Changed(p);
    }
  }
  // FormWidget is made without a parent widget, so the view deletes it.
  ~FormViewImpl() override { delete window_; }

  QWidget* Widget() const override { return window_; }

  void Changed(TProperty property) override {
    switch (property) {
      case TProperty::kCaption:
        window_->setWindowTitle(ToQString(form_.Caption()));
        break;
      case TProperty::kBounds: {
        const TBounds& b = form_.Bounds();
        // A form that is not placed keeps wherever the window system put it; only its size is
        // applied.
        if (form_.Placed()) window_->move(b.left, b.top);
        window_->resize(b.width, b.height);
        // A border that is not sizeable pins the size, so each bounds change resets the fixed size
        // as well.
        if (form_.BorderStyle() != TBorderStyle::bsSizeable)
          window_->setFixedSize(b.width, b.height);
        break;
      }
      case TProperty::kBorder:
        ApplyBorder();
        break;
      case TProperty::kColour: {
        // Without a colour set on the form, the window keeps its style's palette.
        if (!form_.ColorSet()) break;
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, ToQColor(form_.Color()));
        window_->setPalette(palette);
        window_->setAutoFillBackground(true);
        break;
      }
      case TProperty::kFont:
        window_->setFont(ToQFont(form_.Font()));
        break;
      case TProperty::kHint:
        window_->setToolTip(form_.ShowHint() ? ToQString(form_.EffectiveHint()) : QString());
        break;
      case TProperty::kEnabled:
        window_->setEnabled(form_.OwnEnabled());
        break;
      case TProperty::kVisible:
        if (form_.OwnVisible()) {
          Show();
        } else {
          window_->hide();
        }
        break;
      case TProperty::kTabOrder: {
        const auto& order = form_.TabOrder();
        // Consecutive pairs are chained: for the order a, b, c this sets a before b, then b before
        // c.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
          QWidget::setTabOrder(WidgetOf(*order[i]), WidgetOf(*order[i + 1]));
        }
        for (const auto& control : form_.Controls()) {
          // Each control's view then applies its own part of the tab order.
          if (control->View() != nullptr) control->View()->Changed(TProperty::kTabOrder);
        }
        break;
      }
      default:
        break;
    }
  }

  void Close() override { window_->close(); }

  void PaintNow() override {
    // Let the platform map and expose the window, then paint it now: the caller is about to
    // block this thread. Bounded, so that a platform that never exposes cannot hold us.
    QElapsedTimer waited;
    waited.start();
    // Events are pumped in slices of 20 ms, for up to 2000 ms, until the window is exposed.
    while (waited.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
      const QWindow* handle = window_->windowHandle();
      if (handle != nullptr && handle->isExposed()) break;
    }
    window_->repaint();
    // Delivers what the repaint queued before the caller blocks the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  void ShowWithoutAnnouncing() override {
    window_->announce_shown = false;
    Show();
    window_->announce_shown = true;
  }

 private:
  void Show() {
    // The window's centre goes to the centre of the primary screen's available area: for a 400x300
    // window on a 1920x1040 area at the origin, (959, 519) - (200, 150) = (759, 369).
    if (form_.TakeCentring()) {
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
      }
    }
    window_->show();
  }

  void ApplyBorder() {
    const TBorderStyle style = form_.BorderStyle();
    // The current size is pinned before the window flags change.
    if (style != TBorderStyle::bsSizeable) window_->setFixedSize(window_->size());
    const TBorderIcons icons = form_.BorderIcons();
    // CustomizeWindowHint limits the frame to the hints added here; tool windows get Qt::Tool,
    // every other style gets Qt::Window.
    Qt::WindowFlags flags = style == TBorderStyle::bsToolWindow ? Qt::Tool : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons.system_menu) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (icons.minimize) flags |= Qt::WindowMinimizeButtonHint;
      // The maximize button appears only for sizeable forms that also show the system menu.
      if (icons.maximize && style == TBorderStyle::bsSizeable) {
        flags |= Qt::WindowMaximizeButtonHint;
      }
    }
    window_->setWindowFlags(flags);
  }

  TForm& form_;
  FormWidget* window_;
};

}  // namespace

std::unique_ptr<TControlView> MakeFormView(TForm& form) {
  return std::make_unique<FormViewImpl>(form);
}
