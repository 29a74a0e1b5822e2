/*
 * Gives the Qt widget of a control, first building the views of its whole form when the control
 * has none.
 */
#include "views/qt/WidgetOf.h"

#include "controls/Forms.h"

QWidget* WidgetOf(const TControl& control) {
  if (control.View() == nullptr) {
    if (TForm* form = control.OwnerForm()) form->AttachViews();
  }
  const auto* view = dynamic_cast<const TWidgetView*>(control.View());
  return view != nullptr ? view->Widget() : nullptr;
}
