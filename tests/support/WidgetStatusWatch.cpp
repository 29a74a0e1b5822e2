/*
 * Watches a TEdit through the Qt line edit behind it, passing each textChanged signal to the
 * callback as a std::string.
 */
#include <QLineEdit>

#include "support/StatusWatch.h"
#include "views/qt/WidgetOf.h"

void WatchText(TEdit& edit, std::function<void(const std::string& shown)> on_change) {
  QObject::connect(
      static_cast<QLineEdit*>(WidgetOf(edit)), &QLineEdit::textChanged,
      [on_change = std::move(on_change)](const QString& text) { on_change(text.toStdString()); });
}
