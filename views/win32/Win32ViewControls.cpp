// The views of the controls on a form, and the factory that makes every view.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "controls/ComCtrls.h"
#include "controls/ExtCtrls.h"
#include "controls/Forms.h"
#include "controls/StdCtrls.h"
#include "platform/win32/WideText.h"
#include "views/win32/Win32ControlView.h"
#include "views/win32/Win32Views.h"

namespace win32view {

namespace {

// The screen's vertical pixels per logical inch, read once; 96 when there is no screen DC or it
// reports no positive value.
int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

}  // namespace

// Converts between design units at 96 per inch and pixels: at 144 dpi, Scaled(100) is 150 and
// Unscaled(150) is 100, with MulDiv rounding rather than truncating.
int Scaled(int length) { return MulDiv(length, ScreenDpi(), 96); }
int Unscaled(int length) { return MulDiv(length, 96, ScreenDpi()); }

COLORREF ToColorRef(TColor color) {
  // The three system colour names follow the current system colours; every other value is taken as
  // a plain colour.
  switch (color) {
    case clBtnFace:
      return GetSysColor(COLOR_BTNFACE);
    case clWindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case clWindow:
      return GetSysColor(COLOR_WINDOW);
    default:
      // 0x00BBGGRR is a COLORREF already.
      return static_cast<COLORREF>(color & 0xFFFFFF);
  }
}

HFONT FontOf(const TFontSpec& spec) {
  // The original's faces by their TrueType successors, which scale with the screen: the
  // bitmap "MS Sans Serif" would stay small at 150 %.
  const bool fixed = spec.name == "Courier" || spec.name == "Courier New";
  const std::wstring face = fixed ? L"Courier New" : L"Microsoft Sans Serif";
  // Holds one handle per face and stored height, kept for the life of the process and shared by
  // every caller.
  static std::map<std::tuple<std::wstring, int>, HFONT> made;
  // "Courier" and "Courier New" share an entry, as the key holds the chosen face; Scaled keeps the
  // height's sign, so -12 at 144 dpi asks for an 18-pixel character.
  const auto key = std::make_tuple(face, spec.height);
  if (const auto found = made.find(key); found != made.end()) return found->second;
  // A negative height is a character height in pixels, a positive one a cell height.
  HFONT font = CreateFontW(
      Scaled(spec.height), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
      (fixed ? FIXED_PITCH : VARIABLE_PITCH) | (fixed ? FF_MODERN : FF_SWISS), face.c_str());
  // A failed creation falls back to the stock GUI font, which is cached too, so the creation is
  // not tried again for that key.
  if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  made.emplace(key, font);
  return font;
}

namespace {

// The window property under which each control window keeps its ChildView.
constexpr wchar_t kViewProperty[] = L"upsfw.view";
// Each control window gets the next identifier, from 100 up, so WM_COMMAND can find it with
// GetDlgItem and DefaultButtonId can name it.
int next_control_id = 100;

TPoint PositionInForm(const TControl& control) {
  TPoint at{control.Left(), control.Top()};
  // Every control window is a direct child of the form window, so the offsets of all containers
  // but the form, which has no parent, are added: a control at (8, 16) in a group box at (10, 20)
  // lies at (18, 36) on the form.
  for (const TControl* parent = control.Parent(); parent != nullptr && parent->Parent() != nullptr;
       parent = parent->Parent()) {
    at.x += parent->Left();
    at.y += parent->Top();
  }
  return at;
}

// Visible as far as the form: a control on a hidden form keeps its window shown, with the
// form's.
bool ShownInForm(const TControl& control) {
  for (const TControl* c = &control; c != nullptr && c->Parent() != nullptr; c = c->Parent()) {
    if (!c->OwnVisible()) return false;
  }
  return true;
}

// Only ancestors count: a control is not within itself.
bool Within(const TControl& control, const TControl& ancestor) {
  for (const TControl* c = control.Parent(); c != nullptr; c = c->Parent()) {
    if (c == &ancestor) return true;
  }
  return false;
}

}  // namespace

const wchar_t* WindowClass(const wchar_t* name, WNDPROC proc, int cursor) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof(c);
  // A class that is already registered keeps its first procedure and cursor; later calls only
  // return the name.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &c)) return name;
  c.lpfnWndProc = proc;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor));
  c.lpszClassName = name;
  RegisterClassExW(&c);
  return name;
}

ChildView* ChildViewOf(HWND window) {
  // Null for a window without the property, such as one not made by ControlView or one whose view
  // is being destroyed.
  return static_cast<ChildView*>(GetPropW(window, kViewProperty));
}

ControlView::ControlView(TControl& control, const wchar_t* window_class, DWORD style,
                         DWORD ex_style)
    : control_(control) {
  HWND form = WindowOf(*control.OwnerForm());
  // Every control is made on the form's window at zero size; ApplyAll in the derived constructor
  // places it and shows it.
  window_ =
      CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                      form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_control_id++)),
                      GetModuleHandleW(nullptr), nullptr);
  // With no window, Changed returns at once, so the view does nothing.
  if (window_ == nullptr) return;
  // Stored as a ChildView pointer, the type ChildViewOf casts back to.
  SetPropW(window_, kViewProperty, static_cast<ChildView*>(this));
  // Every control window starts with the form's font.
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control.OwnerForm()->Font())),
               FALSE);
}

ControlView::~ControlView() {
  if (tip_ != nullptr) DestroyWindow(tip_);
  if (window_ != nullptr) {
    // The property is removed first, so messages sent during DestroyWindow find no view.
    RemovePropW(window_, kViewProperty);
    DestroyWindow(window_);
  }
}

void ControlView::Changed(TProperty property) {
  if (window_ == nullptr) return;
  // The old flag is restored rather than cleared, so a Changed nested inside Apply leaves the
  // outer call still applying; the Command handlers test Applying() to ignore notifications caused
  // by the program's own updates.
  const bool was = applying_;
  applying_ = true;
  Apply(property);
  applying_ = was;
}

void ControlView::ApplyAll(std::initializer_list<TProperty> own) {
  // Visibility comes last, so a window is shown only once its place, state, hint and own
  // properties are set.
  for (TProperty p : {TProperty::kBounds, TProperty::kEnabled, TProperty::kHint}) Changed(p);
  for (TProperty p : own) Changed(p);
  Changed(TProperty::kVisible);
}

void ControlView::Apply(TProperty property) {
  switch (property) {
    case TProperty::kBounds: {
      const TPoint at = PositionInForm(control_);
      // ExtraHeight is in pixels already, so it is added after scaling.
      const int height = Scaled(control_.Height()) + ExtraHeight();
      SetWindowPos(window_, nullptr, Scaled(at.x), Scaled(at.y), Scaled(control_.Width()), height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // The controls inside have positions built from this one's, so they are placed again;
      // enabled and visible are passed on below too, because every window sits directly on the
      // form and inherits neither.
      ForEachWithin([](TControlView& view) { view.Changed(TProperty::kBounds); });
      break;
    }
    case TProperty::kEnabled:
      EnableWindow(window_, control_.Enabled());
      ForEachWithin([](TControlView& view) { view.Changed(TProperty::kEnabled); });
      break;
    case TProperty::kVisible:
      ShowWindow(window_, ShownInForm(control_) ? SW_SHOWNA : SW_HIDE);
      ForEachWithin([](TControlView& view) { view.Changed(TProperty::kVisible); });
      break;
    case TProperty::kHint:
      ApplyHint();
      break;
    case TProperty::kTabOrder: {
      LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
      // A tab stop needs both the control's TabStop and a view that takes focus.
      style = control_.TabStop() && TakesFocus() ? style | WS_TABSTOP : style & ~WS_TABSTOP;
      SetWindowLongPtrW(window_, GWL_STYLE, style);
      break;
    }
    default:
      break;
  }
}

void ControlView::ForEachWithin(void (*action)(TControlView&)) {
  TForm* form = control_.OwnerForm();
  if (form == nullptr) return;
  // Walks all the form's controls on each call and acts only on those that have a view.
  for (const auto& other : form->Controls()) {
    if (other->View() != nullptr && Within(*other, control_)) action(*other->View());
  }
}

void ControlView::ApplyHint() {
  const std::string hint = control_.ShowHint() ? control_.EffectiveHint() : std::string();
  // With no hint, or with hints turned off, the tooltip is removed.
  if (hint.empty()) {
    if (tip_ != nullptr) {
      DestroyWindow(tip_);
      tip_ = nullptr;
    }
    return;
  }
  std::wstring text = platform::Wide(hint);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The tool is the control's own window, named by its handle; TTF_SUBCLASS lets the tooltip watch
  // the mouse over it.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(window_);
  tool.uId = reinterpret_cast<UINT_PTR>(window_);
  tool.lpszText = text.data();
  if (tip_ == nullptr) {
    // One tooltip per control, made on the form window and destroyed with the view.
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           GetParent(window_), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tip_ == nullptr) return;
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    // An existing tooltip keeps its tool and only changes its text.
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void ControlView::SetText(const std::string& text) {
  SetWindowTextW(window_, platform::Wide(text).c_str());
}

namespace {

HBRUSH SolidBrush(COLORREF colour) {
  // One brush per colour, reused across paints.
  static std::map<COLORREF, HBRUSH> made;
  if (const auto found = made.find(colour); found != made.end()) return found->second;
  HBRUSH brush = CreateSolidBrush(colour);
  made.emplace(colour, brush);
  return brush;
}

// The background of the form a control lies on.
HBRUSH FormBrush(const TControl& control, HDC dc) {
  const TForm* form = control.OwnerForm();
  const COLORREF colour = ToColorRef(form != nullptr ? form->Color() : clBtnFace);
  // Sets the background colour too, so text the control draws opaque matches the form.
  SetBkColor(dc, colour);
  return SolidBrush(colour);
}

class GroupBoxView final : public ControlView {
 public:
  explicit GroupBoxView(TGroupBox& box) : ControlView(box, WC_BUTTONW, BS_GROUPBOX), box_(box) {
    ApplyAll({TProperty::kCaption});
    // Under the controls it holds.
    SetWindowPos(Window(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

 private:
  // Takes no focus, so the tab order gives it no tab stop.
  bool TakesFocus() const override { return false; }
  void Apply(TProperty property) override {
    if (property == TProperty::kCaption) {
      SetText(box_.Caption());
    } else {
      ControlView::Apply(property);
    }
  }
  HBRUSH Colours(HDC dc) override { return FormBrush(box_, dc); }
  TGroupBox& box_;
};

class ButtonView final : public ControlView {
 public:
  explicit ButtonView(TButton& button)
      : ControlView(button, WC_BUTTONW, BS_PUSHBUTTON | WS_GROUP), button_(button) {
    ApplyAll({TProperty::kCaption, TProperty::kDefault});
  }

 private:
  void Apply(TProperty property) override {
    if (property == TProperty::kCaption) {
      SetText(button_.Caption());
    } else if (property == TProperty::kDefault) {
      // BS_DEFPUSHBUTTON gives the default border, and TRUE redraws the button at once.
      SendMessageW(Window(), BM_SETSTYLE, button_.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                   TRUE);
    } else {
      ControlView::Apply(property);
    }
  }
  void Command(WORD code) override {
    // The system presses only an enabled button; a press queued before it was disabled is
    // dropped here.
    if (code == BN_CLICKED && IsWindowEnabled(Window())) button_.ViewClicked();
  }
  TButton& button_;
};

class ComboBoxView final : public ControlView {
 public:
  explicit ComboBoxView(TComboBox& combo)
      : ControlView(combo, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP), combo_(combo) {
    ApplyAll({TProperty::kItems});
  }

 private:
  // The window of a drop-down list holds its list too.
  int ExtraHeight() const override { return Scaled(160); }
  void Apply(TProperty property) override {
    if (property == TProperty::kItems) {
      SendMessageW(Window(), CB_RESETCONTENT, 0, 0);
      for (const auto& item : combo_.Items()) {
        SendMessageW(Window(), CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(platform::Wide(item).c_str()));
      }
      // The selection is set again after the refill, which clears it; an ItemIndex of -1 leaves
      // nothing selected.
      SendMessageW(Window(), CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
    } else if (property == TProperty::kItemIndex) {
      SendMessageW(Window(), CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
    } else {
      ControlView::Apply(property);
    }
  }
  void Command(WORD code) override {
    // The user's pick (the program's CB_SETCURSEL sends no notification).
    if (code == CBN_SELCHANGE && !Applying()) {
      combo_.ViewChosen(static_cast<int>(SendMessageW(Window(), CB_GETCURSEL, 0, 0)));
    }
  }
  TComboBox& combo_;
};

class CheckBoxView final : public ControlView {
 public:
  explicit CheckBoxView(TCheckBox& check)
      : ControlView(check, WC_BUTTONW, BS_AUTOCHECKBOX | WS_GROUP), check_(check) {
    ApplyAll({TProperty::kCaption, TProperty::kChecked});
  }

 private:
  void Apply(TProperty property) override {
    if (property == TProperty::kCaption) {
      SetText(check_.Caption());
    } else if (property == TProperty::kChecked) {
      SendMessageW(Window(), BM_SETCHECK, check_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else {
      ControlView::Apply(property);
    }
  }
  void Command(WORD code) override {
    // BS_AUTOCHECKBOX has already toggled the box, so its new state is read back and reported.
    if (code == BN_CLICKED && !Applying()) {
      check_.ViewToggled(SendMessageW(Window(), BM_GETCHECK, 0, 0) == BST_CHECKED);
    }
  }
  HBRUSH Colours(HDC dc) override { return FormBrush(check_, dc); }
  TCheckBox& check_;
};

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A label is drawn as one line of text, never wrapped and with no accelerator, as the Qt label
// shows it; an auto-sized label is as wide as its caption from the start.
class LabelView final : public ControlView {
 public:
  explicit LabelView(TLabel& label)
      : ControlView(label, WindowClass(L"upsfwLabel", LabelProc), 0),
        label_(label),
        font_(FontOf(label.OwnerForm()->Font())) {
    ApplyAll({TProperty::kCaption, TProperty::kAlignment});
    // Sized after the caption is applied, as the width comes from the caption's text.
    if (label_.AutoSize()) SizeToCaption();
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_NCHITTEST:
        return HTTRANSPARENT;  // the pointer's clicks and hints belong to what lies beneath
      case WM_SETFONT:
        // The label draws with whatever font it is sent.
        font_ = reinterpret_cast<HFONT>(wparam);
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
      default:
        return DefWindowProcW(Window(), message, wparam, lparam);
    }
  }

 private:
  bool TakesFocus() const override { return false; }
  // A line of the font, where the stored height is less.
  int ExtraHeight() const override { return std::max(0, LineHeight() - Scaled(label_.Height())); }
  void Apply(TProperty property) override {
    switch (property) {
      case TProperty::kCaption:
        text_ = platform::Wide(label_.Caption());
        if (label_.SizePending()) SizeToCaption();
        InvalidateRect(Window(), nullptr, FALSE);
        break;
      case TProperty::kAlignment:
      case TProperty::kTransparent:
        InvalidateRect(Window(), nullptr, FALSE);
        break;
      default:
        ControlView::Apply(property);
    }
  }
  SIZE TextSize() const {
    HDC dc = GetDC(Window());
    HGDIOBJ was = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text_.c_str(), static_cast<int>(text_.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, was);
    ReleaseDC(Window(), dc);
    // cy becomes the font's full cell height, tmHeight, in place of the extent's height.
    size.cy = metrics.tmHeight;
    return size;
  }
  // 0 while no font is set, so ExtraHeight then adds nothing.
  int LineHeight() const { return font_ != nullptr ? static_cast<int>(TextSize().cy) : 0; }
  void SizeToCaption() {
    const SIZE size = TextSize();
    // The model gets the width in design units and the window gets it in pixels; the window's
    // height stays as it is.
    label_.ViewSized(Unscaled(static_cast<int>(size.cx)));
    RECT now{};
    GetWindowRect(Window(), &now);
    SetWindowPos(Window(), nullptr, 0, 0, size.cx, now.bottom - now.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Window(), &paint);
    RECT client{};
    GetClientRect(Window(), &client);
    // Filled in the form's colour, as the erase step is skipped.
    FillRect(dc, &client, FormBrush(label_, dc));
    HGDIOBJ was = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(Window()) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    // Without DT_WORDBREAK the text stays on one line at the top; DT_NOPREFIX shows '&' as it is.
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_TOP;
    if (label_.Alignment() == TAlignment::taRightJustify) format |= DT_RIGHT;
    if (label_.Alignment() == TAlignment::taCenter) format |= DT_CENTER;
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &client, format);
    SelectObject(dc, was);
    EndPaint(Window(), &paint);
  }
  TLabel& label_;
  HFONT font_ = nullptr;
  std::wstring text_;
};

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = dynamic_cast<LabelView*>(ChildViewOf(window));
  if (view == nullptr) {
    // Clicks pass through even before the view is attached.
    return message == WM_NCHITTEST ? HTTRANSPARENT
                                   : DefWindowProcW(window, message, wparam, lparam);
  }
  return view->Handle(message, wparam, lparam);
}

class EditView final : public ControlView {
 public:
  explicit EditView(TEdit& edit)
      : ControlView(edit, WC_EDITW, ES_AUTOHSCROLL | WS_GROUP, WS_EX_CLIENTEDGE), edit_(edit) {
    ApplyAll({TProperty::kText, TProperty::kReadOnly, TProperty::kColour});
  }

 private:
  void Apply(TProperty property) override {
    if (property == TProperty::kText) {
      SetText(edit_.Text());
    } else if (property == TProperty::kReadOnly) {
      SendMessageW(Window(), EM_SETREADONLY, edit_.ReadOnly() ? TRUE : FALSE, 0);
    } else if (property == TProperty::kColour) {
      // TRUE erases, so the control asks for its colours again through WM_CTLCOLOREDIT.
      InvalidateRect(Window(), nullptr, TRUE);
    } else {
      ControlView::Apply(property);
    }
  }
  void Command(WORD code) override {
    if (code != EN_CHANGE || Applying()) return;
    // One more character for the terminator GetWindowTextW writes; the string is then cut to the
    // count it returns.
    const int length = GetWindowTextLengthW(Window());
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(Window(), text.data(), length + 1)));
    edit_.ViewEdited(platform::Utf8(text));
  }
  HBRUSH Colours(HDC dc) override {
    if (!edit_.ColoursSet()) return nullptr;  // the system's own
    SetTextColor(dc, ToColorRef(edit_.FontColor()));
    const COLORREF back = ToColorRef(edit_.Color());
    SetBkColor(dc, back);
    return SolidBrush(back);
  }
  TEdit& edit_;
};

class BevelView final : public ControlView {
 public:
  explicit BevelView(TBevel& bevel)
      : ControlView(bevel, WC_STATICW, ShapeStyle(bevel.Shape())), bevel_(bevel) {
    ApplyAll({});
  }

 private:
  bool TakesFocus() const override { return false; }
  void Apply(TProperty property) override {
    if (property != TProperty::kShape) {
      ControlView::Apply(property);
      return;
    }
    // Only the type bits are replaced; the other styles are kept.
    LONG_PTR style = GetWindowLongPtrW(Window(), GWL_STYLE) & ~SS_TYPEMASK;
    SetWindowLongPtrW(Window(), GWL_STYLE, style | ShapeStyle(bevel_.Shape()));
    InvalidateRect(Window(), nullptr, TRUE);
  }
  // A top line is an etched rule along the top edge of the bounds.
  static DWORD ShapeStyle(TBevelShape shape) {
    return shape == TBevelShape::bsTopLine ? SS_ETCHEDHORZ : SS_ETCHEDFRAME;
  }
  TBevel& bevel_;
};

class ProgressBarView final : public ControlView {
 public:
  explicit ProgressBarView(TProgressBar& bar)
      : ControlView(bar, PROGRESS_CLASSW, PBS_SMOOTH), bar_(bar) {
    ApplyAll({TProperty::kRange});
  }

 private:
  bool TakesFocus() const override { return false; }
  void Apply(TProperty property) override {
    if (property != TProperty::kRange) {
      ControlView::Apply(property);
      return;
    }
    SendMessageW(Window(), PBM_SETRANGE32, static_cast<WPARAM>(bar_.Min()),
                 static_cast<LPARAM>(std::max(bar_.Max(), bar_.Min() + 1)));
    // Set after the range, as the bar clamps the position to the range it holds.
    SendMessageW(Window(), PBM_SETPOS, static_cast<WPARAM>(bar_.Position()), 0);
  }
  TProgressBar& bar_;
};

class Win32Factory final : public TViewFactory {
 public:
  std::unique_ptr<TControlView> MakeView(TControl& control) override {
    // The first type that matches decides; a control of a type not listed here gets no view.
    if (auto* form = dynamic_cast<TForm*>(&control)) return MakeFormView(*form);
    if (auto* c = dynamic_cast<TGroupBox*>(&control)) return std::make_unique<GroupBoxView>(*c);
    if (auto* c = dynamic_cast<TButton*>(&control)) return std::make_unique<ButtonView>(*c);
    if (auto* c = dynamic_cast<TComboBox*>(&control)) return std::make_unique<ComboBoxView>(*c);
    if (auto* c = dynamic_cast<TCheckBox*>(&control)) return std::make_unique<CheckBoxView>(*c);
    if (auto* c = dynamic_cast<TLabel*>(&control)) return std::make_unique<LabelView>(*c);
    if (auto* c = dynamic_cast<TEdit*>(&control)) return std::make_unique<EditView>(*c);
    if (auto* c = dynamic_cast<TBevel*>(&control)) return std::make_unique<BevelView>(*c);
    if (auto* c = dynamic_cast<TRichEdit*>(&control)) return MakeListingView(*c);
    if (auto* c = dynamic_cast<TProgressBar*>(&control)) {
      return std::make_unique<ProgressBarView>(*c);
    }
    return nullptr;
  }

  bool SavePicture(TForm& form, const std::string& path) override {
    return SaveWindowPicture(form, path);
  }
};

}  // namespace

HWND WindowOf(const TControl& control) {
  if (control.View() == nullptr) {
    // A control with no view yet has its form attach the views first; a control without a form is
    // left as it is.
    if (TForm* form = control.OwnerForm()) form->AttachViews();
  }
  const auto* view = dynamic_cast<const TWindowView*>(control.View());
  // Null when the view is not a window view.
  return view != nullptr ? view->Window() : nullptr;
}

int DefaultButtonId(HWND form_window) {
  const TForm* form = FormOfWindow(form_window);
  if (form == nullptr) return 0;
  for (const auto& control : form->Controls()) {
    const auto* button = dynamic_cast<const TButton*>(control.get());
    // The first default button that is both enabled and visible gives its identifier; 0 when no
    // button qualifies.
    if (button == nullptr || !button->Default()) continue;
    const auto* view = dynamic_cast<const TWindowView*>(button->View());
    if (view != nullptr && IsWindowEnabled(view->Window()) && IsWindowVisible(view->Window())) {
      return GetDlgCtrlID(view->Window());
    }
  }
  return 0;
}

void UseWin32Factory() {
  // Lives for the whole program, as the platform keeps its address.
  static Win32Factory factory;
  platform::SetViewFactory(&factory);
}

}  // namespace win32view
