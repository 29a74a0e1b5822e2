/*
 * Qt versions of the window watches. Text changes of a TEdit reach the callback through its
 * QLineEdit's textChanged signal. A form counts as on screen only when it is visible and its
 * native window exists and is exposed.
 */
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include "support/WindowWatch.h"
#include "views/qt/WidgetOf.h"

void WatchText(TEdit& edit, std::function<void(const std::string& shown)> on_change) {
  QObject::connect(
      static_cast<QLineEdit*>(WidgetOf(edit)), &QLineEdit::textChanged,
      [on_change = std::move(on_change)](const QString& text) { on_change(text.toStdString()); });
}

bool OnScreen(const TForm& form) {
  const QWindow* window = WidgetOf(form)->windowHandle();
  return form.Visible() && window != nullptr && window->isExposed();
}
