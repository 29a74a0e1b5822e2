// The window of a form.
#include <windows.h>

#include "controls/Forms.h"
#include "controls/StdCtrls.h"
#include "platform/win32/WideText.h"
#include "views/win32/Win32ControlView.h"
#include "views/win32/Win32Views.h"

namespace win32view {

namespace {

constexpr wchar_t kFormClass[] = L"upsfwForm";
// The program's icon in its resources (apps/upsfw/win32/upsfw.rc).
constexpr int kProgramIcon = 1;

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registered on first use; the atom also lets FormOfWindow tell form windows from others.
ATOM FormClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = FormProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(kProgramIcon));
    c.hIconSm = static_cast<HICON>(LoadImageW(c.hInstance, MAKEINTRESOURCEW(kProgramIcon),
                                              IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.lpszClassName = kFormClass;
    return RegisterClassExW(&c);
  }();
  return atom;
}

class FormViewImpl final : public TFormView, public TWindowView {
 public:
  explicit FormViewImpl(TForm& form) : form_(form) {
    FormClass();
    // Created hidden and at zero size; CW_USEDEFAULT leaves the position to the system until
    // kBounds moves it.
    window_ = CreateWindowExW(ExStyle(), kFormClass, L"", Style(), CW_USEDEFAULT, CW_USEDEFAULT, 0,
                              0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return;
    // The view pointer goes into the user data before any property is applied, so FormProc reaches
    // Handle for the messages SetWindowPos sends.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The caption and border come first, as the bounds turn the client size into a frame using the
    // style; kBorder applies the bounds itself as well.
    for (TProperty p : {TProperty::kCaption, TProperty::kBorder, TProperty::kBounds}) Changed(p);
  }
  ~FormViewImpl() override {
    if (window_ == nullptr) return;
    // Cleared first, so messages during DestroyWindow go to the default procedure.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  FormViewImpl(const FormViewImpl&) = delete;
  FormViewImpl& operator=(const FormViewImpl&) = delete;

  HWND Window() const override { return window_; }
  TForm& Form() const { return form_; }

  void Changed(TProperty property) override {
    if (window_ == nullptr) return;
    const bool was = applying_;
    applying_ = true;
    Apply(property);
    applying_ = was;
  }

  // Goes through WM_CLOSE, so the program's close takes the same path as the close box.
  void Close() override { SendMessageW(window_, WM_CLOSE, 0, 0); }

  void PaintNow() override {
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // What the system sends beside the painting (the frame, the activation) is handled too,
    // but no user input: the caller is about to block this thread.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
      DispatchMessageW(&message);
    }
  }

  // Shows the window without calling HandleShown.
  void ShowWithoutAnnouncing() override { Show(false); }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_COMMAND: {
        HWND from =
            lparam != 0 ? reinterpret_cast<HWND>(lparam) : GetDlgItem(window_, LOWORD(wparam));
        if (ChildView* child = from != nullptr ? ChildViewOf(from) : nullptr) {
          child->Command(HIWORD(wparam));
        }
        return 0;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORBTN:
        if (ChildView* child = ChildViewOf(reinterpret_cast<HWND>(lparam))) {
          if (HBRUSH brush = child->Colours(reinterpret_cast<HDC>(wparam))) {
            // A view with colours of its own gives its brush; a null brush leaves the colours to
            // the default procedure.
            return reinterpret_cast<LRESULT>(brush);
          }
        }
        break;
      case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(window_, &client);
        // The brush is made and deleted on each erase, in the form's current colour.
        HBRUSH brush = CreateSolidBrush(ToColorRef(form_.Color()));
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      case WM_CLOSE:
        // The close box, Alt+F4 or the program's Close: the form decides.
        if (form_.HandleClose()) {
          // Hidden, not destroyed: the view and its window live on.
          ShowWindow(window_, SW_HIDE);
          form_.ViewHidden();
        }
        return 0;
      case WM_MOVE:
      case WM_SIZE:
        // Moves and sizes caused by the program's own Apply are not read back; those from
        // elsewhere, such as the user's, reach the form.
        if (!applying_) TakeGeometry();
        break;
      case DM_GETDEFID:
        // Returns the default button's identifier with DC_HASDEFID in the high word; 0 means there
        // is no default button.
        if (const int id = DefaultButtonId(window_)) return MAKELRESULT(id, DC_HASDEFID);
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          // Remembers the focus only when it is on a direct child of this form.
          if (focus != nullptr && GetParent(focus) == window_) focus_ = focus;
        } else {
          RestoreFocus();
        }
        return 0;
      case WM_SETFOCUS:
        RestoreFocus();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
  }

 private:
  DWORD Style() const {
    const TBorderIcons icons = form_.BorderIcons();
    // Not WS_CLIPCHILDREN: a group box paints only its frame, and the form its inside.
    DWORD style = WS_OVERLAPPED | WS_CAPTION;
    if (icons.system_menu) {
      style |= WS_SYSMENU;
      if (icons.minimize && form_.BorderStyle() != TBorderStyle::bsToolWindow) {
        style |= WS_MINIMIZEBOX;
      }
      if (icons.maximize && form_.BorderStyle() == TBorderStyle::bsSizeable) {
        style |= WS_MAXIMIZEBOX;
      }
    }
    // Only a sizeable form gets a thick frame.
    if (form_.BorderStyle() == TBorderStyle::bsSizeable) style |= WS_THICKFRAME;
    return style;
  }
  DWORD ExStyle() const {
    return form_.BorderStyle() == TBorderStyle::bsToolWindow ? WS_EX_TOOLWINDOW : 0;
  }

  void Apply(TProperty property) {
    switch (property) {
      case TProperty::kCaption:
        SetWindowTextW(window_, platform::Wide(form_.Caption()).c_str());
        break;
      case TProperty::kBorder:
        SetWindowLongPtrW(
            window_, GWL_STYLE,
            static_cast<LONG_PTR>(Style() | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE)));
        SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyle()));
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        Apply(TProperty::kBounds);  // the same client size in the new frame
        break;
      case TProperty::kBounds: {
        const TBounds& b = form_.Bounds();
        RECT frame{0, 0, Scaled(b.width), Scaled(b.height)};
        // The stored size is the client's: a client of 300 by 200 grows by the border and caption
        // into the frame size passed to SetWindowPos.
        AdjustWindowRectEx(&frame, Style(), FALSE, ExStyle());
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // A form not yet placed keeps its position, and only its size changes.
        if (!form_.Placed()) flags |= SWP_NOMOVE;
        SetWindowPos(window_, nullptr, Scaled(b.left), Scaled(b.top), frame.right - frame.left,
                     frame.bottom - frame.top, flags);
        break;
      }
      case TProperty::kColour:
        InvalidateRect(window_, nullptr, TRUE);
        break;
      case TProperty::kEnabled:
        EnableWindow(window_, form_.OwnEnabled());
        break;
      case TProperty::kVisible:
        if (form_.OwnVisible()) {
          Show(true);
        } else {
          ShowWindow(window_, SW_HIDE);
        }
        break;
      case TProperty::kTabOrder: {
        // Tab follows the order of the windows among their siblings.
        HWND after = HWND_TOP;
        for (const TControl* control : form_.TabOrder()) {
          HWND child = WindowOf(*control);
          if (child == nullptr) continue;
          // Each window goes just after the one before it, so the first in the tab order ends on
          // top.
          SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          after = child;
        }
        for (const auto& control : form_.Controls()) {
          // Each control then sets its own tab stop.
          if (control->View() != nullptr) control->View()->Changed(TProperty::kTabOrder);
          // A group box lies under every control: the controls on it are clipped by it
          // otherwise, and it paints only its frame.
          if (dynamic_cast<const TGroupBox*>(control.get()) != nullptr) {
            SetWindowPos(WindowOf(*control), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          }
        }
        break;
      }
      default:
        // The controls take the form's font when they are made; the stored forms set it first.
        break;
    }
  }

  void Show(bool announce) {
    // The frame is centred on the work area: a 400-wide frame on a 1920-wide area starting at 0
    // goes to x = 760.
    if (form_.TakeCentring()) {
      RECT area{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      RECT frame{};
      GetWindowRect(window_, &frame);
      const int width = frame.right - frame.left;
      const int height = frame.bottom - frame.top;
      SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOW);
    // UpdateWindow paints at once rather than waiting for the queue.
    UpdateWindow(window_);
    if (announce) form_.HandleShown();
  }

  void TakeGeometry() {
    RECT frame{};
    RECT client{};
    GetWindowRect(window_, &frame);
    GetClientRect(window_, &client);
    // Takes the frame's corner but the client's size, the same pair kBounds uses, so a round trip
    // keeps the bounds.
    form_.ViewMovedTo(TBounds{Unscaled(frame.left), Unscaled(frame.top), Unscaled(client.right),
                              Unscaled(client.bottom)});
  }

  void RestoreFocus() {
    // A remembered control that is gone, disabled or hidden gives way to the form's first tab
    // stop.
    if (focus_ == nullptr || !IsWindow(focus_) || !IsWindowEnabled(focus_) ||
        !IsWindowVisible(focus_)) {
      focus_ = GetNextDlgTabItem(window_, nullptr, FALSE);
    }
    if (focus_ != nullptr) SetFocus(focus_);
  }

  TForm& form_;
  HWND window_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was last left
  bool applying_ = false;
};

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null before the constructor stores the pointer and after the destructor clears it.
  auto* view = reinterpret_cast<FormViewImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return view->Handle(message, wparam, lparam);
}

}  // namespace

TForm* FormOfWindow(HWND window) {
  // Only windows of the form class are read, so another window's user data is not taken for a
  // view.
  if (window == nullptr || GetClassLongPtrW(window, GCW_ATOM) != FormClass()) return nullptr;
  auto* view = reinterpret_cast<FormViewImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return view != nullptr ? &view->Form() : nullptr;
}

std::unique_ptr<TControlView> MakeFormView(TForm& form) {
  return std::make_unique<FormViewImpl>(form);
}

}  // namespace win32view
