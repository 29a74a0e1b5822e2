/*
 * Sets up a small tool window with no border icons, a fixed client size and a designed position,
 * hidden at creation; Loaded is called last, after every property is set.
 */
#include "shell/checking.h"

TFormChecking* FormChecking = nullptr;

TFormChecking::TFormChecking() {
  SetCaption("Checking, Please Wait");
  SetBorderStyle(TBorderStyle::bsToolWindow);
  SetBorderIcons(TBorderIcons{false, false, false});
  SetClientSize(152, 45);
  SetPosition(TPosition::poDesigned);
  MoveTo(295, 210);
  SetFont(TFontSpec{"MS Sans Serif", -11, clWindowText});
  SetVisibleAtCreation(false);
  Loaded();
}
