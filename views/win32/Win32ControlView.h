// What the Win32 views share: the window of a view, and the base of the views of the controls
// on a form (views/win32/Win32ViewControls.cpp).
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "controls/Controls.h"
#include "views/win32/Win32Views.h"

class TForm;
class TRichEdit;

namespace win32view {

// A view that shows its control in a window.
class TWindowView {
 public:
  virtual ~TWindowView() = default;
  virtual HWND Window() const = 0;
};

// The window of one control on a form: a child of the form's window, showing the control's
// data. The window's notifications reach the control only while the view is not itself
// applying the data (`Applying`), so that what the program set is never taken for the user's
// input.
class ControlView : public TControlView, public TWindowView, public ChildView {
 public:
  ControlView(TControl& control, const wchar_t* window_class, DWORD style, DWORD ex_style = 0);
  ~ControlView() override;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;
  HWND Window() const override { return window_; }
  void Changed(TProperty property) override;

 protected:
  // Shows everything the control holds, once the window is made.
  void ApplyAll(std::initializer_list<TProperty> own);
  virtual void Apply(TProperty property);
  // Whether Tab stops at the control when its TabStop says so.
  virtual bool TakesFocus() const { return true; }
  // Pixels that the window has below the control's bounds (a drop-down list's).
  virtual int ExtraHeight() const { return 0; }
  bool Applying() const { return applying_; }
  void SetText(const std::string& text);

 private:
  // Passes a change of position, enabling or visibility on to the controls within this one,
  // whose windows are the form's children too.
  void ForEachWithin(void (*action)(TControlView&));
  void ApplyHint();
  TControl& control_;
  HWND window_ = nullptr;
  HWND tip_ = nullptr;  // the tool tip that shows the hint
  bool applying_ = false;
};

struct TPoint {
  int x = 0;
  int y = 0;
};

// The window of a form (views/win32/Win32ViewForm.cpp).
std::unique_ptr<TControlView> MakeFormView(TForm& form);
// The listing's window (views/win32/Win32ListingView.cpp).
std::unique_ptr<TControlView> MakeListingView(TRichEdit& edit);
// A picture of the form's window as shown, as PNG (views/win32/Win32WindowPicture.cpp).
bool SaveWindowPicture(TForm& form, const std::string& path);
// Installs the factory of these views (views/win32/Win32ViewControls.cpp).
void UseWin32Factory();

}  // namespace win32view
