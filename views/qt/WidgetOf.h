// The Qt widget that shows a control: for the window program's start-up (its icon, its end on
// a signal) and for the tests that look at what the window draws. The controls themselves
// know no widget; every view made here has one.
#pragma once

class QWidget;
class TControl;

// A view that shows its control in a Qt widget.
class TWidgetView {
 public:
  virtual ~TWidgetView() = default;
  virtual QWidget* Widget() const = 0;
};

// The control's widget, made (with those of its whole form) if the window program has a view
// factory; nullptr without one.
QWidget* WidgetOf(const TControl& control);
