// The views of the controls on the Win32 API: the native windows that the Windows window
// program shows for a form. As with the Qt views, a view is made from the control's data when
// its form is shown, shows every later change of the data, and hands the user's input back to
// the control, which runs its handlers as it would for the program's own Click or Choose.
//
// Every control's window is a direct child of its form's window, placed at the control's
// position within the form (a group box is drawn under the controls it holds), so that the
// dialog manager (IsDialogMessage) gives Tab, the accelerators and the default button as in a
// dialog box. Bounds are pixels at 96 dots per inch, scaled to the screen's.
#pragma once

#include <windows.h>

#include <string>

#include "controls/Controls.h"

class TForm;

namespace platform {
// Makes the forms shown from now on build their windows, and the message boxes and the open
// dialog be shown to the person at the screen where no handler takes them.
void UseWin32Views();
// Makes the Win32 message loop (views/win32/Win32EventLoop.cpp) the program's event loop.
void UseWin32EventLoop();
}  // namespace platform

namespace win32view {

// The window that shows `control` (made, with those of its whole form, if the views are in
// use); nullptr without one.
HWND WindowOf(const TControl& control);
// A length of the stored form (96 dots per inch) on this screen, and back.
int Scaled(int length);
int Unscaled(int length);
COLORREF ToColorRef(TColor color);
// The font of `spec`, made once and kept for the program's life.
HFONT FontOf(const TFontSpec& spec);
// The form's window proc hands these to the view of the control that sent them.
class ChildView {
 public:
  virtual ~ChildView() = default;
  // A WM_COMMAND notification from the control's window.
  virtual void Command(WORD /*code*/) {}
  // WM_CTLCOLOR*: the brush to paint with, after setting the colours into `dc`; nullptr for
  // the system's own.
  virtual HBRUSH Colours(HDC /*dc*/) { return nullptr; }
};
// Registers the window class `name` of this program (once) with `proc` and the system cursor
// `cursor` (IDC_ARROW: 32512, IDC_IBEAM: 32513); returns the name.
const wchar_t* WindowClass(const wchar_t* name, WNDPROC proc, int cursor = 32512);
// The view behind a control window made by these views; nullptr for any other window.
ChildView* ChildViewOf(HWND window);
// The form that a form window shows; nullptr for any other window.
TForm* FormOfWindow(HWND window);
// The id of the default button on the form of `form_window`, 0 without one.
int DefaultButtonId(HWND form_window);

}  // namespace win32view
