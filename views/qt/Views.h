// The views of the controls: the Qt widgets that the window program shows for a form. A view
// is made from the control's data when its form is shown (or its widget is first asked for),
// shows every later change of the data, and hands the user's input back to the control, which
// runs its handlers as it would for the program's own Click or Choose.
//
// Only the window program links this part (Qt Widgets); the controls themselves need Qt Core
// at most.
#pragma once

#include <QColor>
#include <QFont>

#include "controls/Controls.h"

namespace platform {
// Makes the forms shown from now on build their widgets, and the message boxes and the open
// dialog be shown to the person at the screen where no handler takes them. Needs the Qt
// application (QApplication) to exist.
void UseWidgetViews();
}  // namespace platform

QColor ToQColor(TColor color);
QFont ToQFont(const TFontSpec& spec);

class TForm;
// The window of a form (views/qt/ViewForms.cpp).
std::unique_ptr<TControlView> MakeFormView(TForm& form);
