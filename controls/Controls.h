// The base of our stand-ins for the window components. A control keeps its properties as plain data
// (bounds in pixels relative to the parent, texts as UTF-8 or, for a file name, its own bytes,
// captions with "&" accelerators, hints looked up the chain of parents, colours as 0x00BBGGRR
// values) and works with no window system at all: the upgrade, upsfw-cli and the fuzz targets drive
// it as it is. Only when the window program shows a form does a view (views/qt/Views.h) make the
// window-system objects, keep them in step with the data, and hand the user's input back to the
// control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// A colour as 0x00BBGGRR, or a system colour (high byte 0x80).
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clWindow = 0x80000005;

// A font by the names of the original description; the families map to this machine's
// sans and fixed-pitch fonts, and a negative height is a pixel height.
struct TFontSpec {
  std::string name = "MS Sans Serif";
  int height = -11;
  TColor color = clWindowText;
};

// What changed in a control, for its view to show.
enum class TProperty {
  kBounds,
  kEnabled,
  kVisible,
  kHint,
  kCaption,
  kText,
  kItems,
  kItemIndex,
  kChecked,
  kDefault,
  kReadOnly,
  kColour,
  kFont,
  kAlignment,
  kTransparent,
  kShape,
  kLines,
  kRange,
  kBorder,
  kTabOrder,
};

class TControl;
class TForm;

// The window-system side of one control (see views/qt/Views.h).
class TControlView {
 public:
  virtual ~TControlView() = default;
  // Shows the control's new value of `property`.
  virtual void Changed(TProperty property) = 0;
};

// Makes the views of the controls; installed by the window program (views/qt/Views.h).
class TViewFactory {
 public:
  virtual ~TViewFactory() = default;
  virtual std::unique_ptr<TControlView> MakeView(TControl& control) = 0;
  // Saves a picture of the form as it is shown; false when it cannot.
  virtual bool SavePicture(TForm& form, const std::string& path) = 0;
};

namespace platform {
// The factory the forms make their views with; none (the default): no form has a view.
void SetViewFactory(TViewFactory* factory);
TViewFactory* ViewFactory();
// A picture of `form` as the window shows it, saved as PNG at `path`. Needs the window
// system: false without a view factory or when the file cannot be written.
bool SaveWindowPicture(TForm& form, const std::string& path);
}  // namespace platform

struct TBounds {
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 30;
};

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TControl* Parent() const { return parent_; }
  // The form this control lies on (itself for a form).
  TForm* OwnerForm() const;
  TControlView* View() const { return view_.get(); }

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  const TBounds& Bounds() const { return bounds_; }

  // Enabled and Visible are the control's own and its parents' together, as the platform
  // has them: a control on a hidden form is not visible.
  bool Enabled() const;
  bool OwnEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const;
  bool OwnVisible() const { return visible_; }
  void SetVisible(bool visible);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show);
  // The hint shown: this control's own, else the first one up the chain of parents.
  std::string EffectiveHint() const;
  // Applies the hint chain to this control's tool tip (after the chain is complete).
  void ApplyHint();
  // Whether the control takes the focus with the Tab key.
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop);
  // Set once the stored form has been built; auto-sizing starts from then on.
  virtual void MarkLoaded() { loaded_ = true; }
  bool IsLoaded() const { return loaded_; }

  // For the view: the widget's own changes, taken into the data without showing them again.
  void ViewMovedTo(const TBounds& bounds) { bounds_ = bounds; }
  void SetView(std::unique_ptr<TControlView> view);

 protected:
  explicit TControl(TControl* parent);
  // Tells the view, if there is one, that `property` changed.
  void Changed(TProperty property) {
    if (view_) view_->Changed(property);
  }
  TControl* parent_;
  TBounds bounds_;
  bool enabled_ = true;
  bool visible_ = true;
  std::string hint_;
  bool show_hint_ = false;
  bool tab_stop_ = true;
  bool loaded_ = false;

 private:
  std::unique_ptr<TControlView> view_;
};
