// Stand-ins for the window and the application object.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "controls/Controls.h"

// The exception class whose escape the application object shows in an error box.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

enum class TBorderStyle { bsSizeable, bsSingle, bsToolWindow };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

struct TBorderIcons {
  bool system_menu = true;
  bool minimize = true;
  bool maximize = true;
};

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& can_close)>;

// What a form needs of its view beyond a control's.
class TFormView : public TControlView {
 public:
  // Closes the window as its close box does (the form's HandleClose decides).
  virtual void Close() = 0;
  // Lets the platform expose and paint the shown window now.
  virtual void PaintNow() = 0;
  // Shows the window of a form that was shown before it had a view (no second OnShow).
  virtual void ShowWithoutAnnouncing() = 0;
};

class TForm : public TControl {
 public:
  TForm();
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetClientSize(int width, int height);
  int ClientWidth() const { return bounds_.width; }
  int ClientHeight() const { return bounds_.height; }
  // Places the window's frame at `left`, `top` of the screen.
  void MoveTo(int left, int top);
  bool Placed() const { return placed_; }
  void SetBorderStyle(TBorderStyle style);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderIcons(TBorderIcons icons);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetPosition(TPosition position) { position_ = position; }
  TPosition Position() const { return position_; }
  void SetColor(TColor color);
  TColor Color() const { return color_; }
  bool ColorSet() const { return color_set_; }
  void SetFont(const TFontSpec& font);
  const TFontSpec& Font() const { return font_; }
  // The order in which Tab moves the focus among the controls that take it.
  void SetTabOrder(std::vector<TControl*> order);
  const std::vector<TControl*>& TabOrder() const { return tab_order_; }
  // Whether the stored form makes the window visible as soon as it is created.
  void SetVisibleAtCreation(bool visible) { visible_at_creation_ = visible; }
  bool VisibleAtCreation() const { return visible_at_creation_; }

  void Show();
  void Hide();
  // Shows the window and lets the platform expose and paint it before returning, for a
  // window that must be seen although its caller then blocks the thread.
  void ShowAndPaint();
  // Asks the window to close, as its close box does: OnCloseQuery may refuse it; else
  // OnClose runs, then it hides. While a handler is running (and waiting), the request is
  // held until it has returned.
  void Close();

  TNotifyEvent OnShow;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  // Creates a control owned by this window.
  template <class T>
  T* Make(TControl* parent) {
    auto control = std::make_unique<T>(parent);
    T* raw = control.get();
    controls_.push_back(std::move(control));
    Adopted(*raw);
    return raw;
  }
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  // Runs once the stored form has been built: applies the hint chain.
  void Loaded();

  // Makes the views of this form and its controls if a view factory is installed and they
  // have none yet (TForm::Show does it; so does the first ask for its widget).
  void AttachViews();

  // Called by the view; not for the window code.
  void HandleShown();
  bool HandleClose();
  void ViewHidden() { visible_ = false; }
  // Whether the view centres the window as it shows it (once).
  bool TakeCentring();
  // The application object that created this window, if any.
  void SetOwnerApplication(class TApplication* app) { owner_app_ = app; }

 private:
  void Adopted(TControl& control);
  TFormView* FormView() const { return static_cast<TFormView*>(View()); }
  class TApplication* owner_app_ = nullptr;
  std::vector<std::unique_ptr<TControl>> controls_;
  std::vector<TControl*> tab_order_;
  std::string caption_;
  TBorderStyle border_style_ = TBorderStyle::bsSizeable;
  TBorderIcons border_icons_;
  TPosition position_ = TPosition::poDesigned;
  TColor color_ = clBtnFace;
  bool color_set_ = false;
  TFontSpec font_;
  bool placed_ = false;
  bool visible_at_creation_ = false;
  bool centred_ = false;
  bool close_held_ = false;  // a close request waits for the running handler to return
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The window program's application object (views/qt/ViewApplication.cpp): it needs the
// window system.
class TApplication {
 public:
  // Makes the platform's application if there is none yet, with the views of the forms.
  void Initialize();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // Creates a window of class T and stores it in `ref`; the first one created is the main
  // window. Windows whose stored form makes them visible are shown at once.
  template <class T>
  void CreateForm(T*& ref) {
    auto form = std::make_unique<T>();
    ref = form.get();
    Adopt(std::move(form));
  }
  // Runs the message loop until the main window has been closed.
  void Run();
  // The error box of an escaping exception: its message, captioned with the title.
  void ShowException(const Exception& e);
  TForm* MainForm() const { return main_form_; }
  // Destroys the windows (done at the end of the program).
  void DestroyForms();
  // Quits the message loop.
  void Terminate();

 private:
  void Adopt(std::unique_ptr<TForm> form);
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
};

// The one application object.
extern TApplication* Application;
