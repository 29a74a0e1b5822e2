// The listing (a rich edit of the stored form): a window of our own that paints only the lines
// in sight, so that a listing of a million lines costs no more to show than a short one.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "controls/ComCtrls.h"
#include "controls/Forms.h"
#include "views/win32/Win32ControlView.h"
#include "views/win32/Win32Views.h"

namespace win32view {

namespace {

// Declared ahead so the constructor can register the window class with it.
LRESULT CALLBACK LinesProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A ControlView that draws the edit's Lines itself; the vertical bar counts lines, the horizontal
// bar counts pixels.
class ListingView final : public ControlView {
 public:
  explicit ListingView(TRichEdit& edit)
      : ControlView(edit, WindowClass(L"upsfwLines", LinesProc, 32513),
                    WS_VSCROLL | WS_HSCROLL | WS_GROUP, WS_EX_CLIENTEDGE),
        edit_(edit) {
    // The font comes before the lines, so the metrics are set when the ranges are worked out;
    // visibility is applied after both.
    ApplyAll({TProperty::kFont, TProperty::kLines});
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // painted whole by WM_PAINT
      // The page of each bar depends on the client size, so the ranges are set again before
      // repainting.
      case WM_SIZE:
        UpdateRanges();
        InvalidateRect(Window(), nullptr, FALSE);
        return 0;
      case WM_VSCROLL:
        // A vertical step is one line; a horizontal step is one average character width in pixels.
        ScrollTo(SB_VERT, Target(SB_VERT, LOWORD(wparam), 1));
        return 0;
      case WM_HSCROLL:
        ScrollTo(SB_HORZ, Target(SB_HORZ, LOWORD(wparam), char_width_));
        return 0;
      case WM_MOUSEWHEEL: {
        const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
        ScrollTo(SB_VERT, Position(SB_VERT) - 3 * notches);
        return 0;
      }
      case WM_KEYDOWN:
        if (Key(static_cast<int>(wparam))) return 0;
        break;
      // DLGC_WANTARROWS keeps dialog-style keyboard handling from taking the arrow keys, which Key
      // uses to scroll.
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      // Takes the focus on a click, so that later keys reach Key.
      case WM_LBUTTONDOWN:
        SetFocus(Window());
        return 0;
      default:
        break;
    }
    return DefWindowProcW(Window(), message, wparam, lparam);
  }

 private:
  void Apply(TProperty property) override {
    if (property == TProperty::kFont) {
      // The edit's own font when one is set, the form's otherwise; FontOf returns a shared handle.
      font_ = FontOf(edit_.FontSet() ? edit_.Font() : edit_.OwnerForm()->Font());
      // Measured before UpdateRanges, as the horizontal range and the page use the new metrics.
      Measure();
      UpdateRanges();
      InvalidateRect(Window(), nullptr, FALSE);
    } else if (property == TProperty::kLines) {
      UpdateRanges();
      InvalidateRect(Window(), nullptr, FALSE);
    } else {
      ControlView::Apply(property);
      // The text colour follows the enabled state, so a change needs a repaint.
      if (property == TProperty::kEnabled) InvalidateRect(Window(), nullptr, FALSE);
    }
  }

  void Measure() {
    HDC dc = GetDC(Window());
    HGDIOBJ was = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, was);
    ReleaseDC(Window(), dc);
    // At least 1, so VisibleRows and Paint never divide by zero.
    line_height_ = std::max<int>(1, metrics.tmHeight);
    char_width_ = std::max<int>(1, metrics.tmAveCharWidth);
  }

  int VisibleRows() const {
    RECT client{};
    GetClientRect(Window(), &client);
    // Only whole rows count: 100 pixels of 16-pixel lines give 6, and a window shorter than one
    // line still gives 1.
    return std::max(1, static_cast<int>(client.bottom) / line_height_);
  }

  void UpdateRanges() {
    RECT client{};
    GetClientRect(Window(), &client);
    SCROLLINFO vertical{};
    vertical.cbSize = sizeof(vertical);
    vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    // With 1000 lines and a page of 40 rows, the top line can go from 0 to 999 - 40 + 1 = 960; an
    // empty listing gets the range 0 to 0.
    vertical.nMax = std::max(0, edit_.Lines.Count() - 1);
    vertical.nPage = static_cast<UINT>(VisibleRows());
    SetScrollInfo(Window(), SB_VERT, &vertical, TRUE);
    SCROLLINFO horizontal{};
    horizontal.cbSize = sizeof(horizontal);
    horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    // Pixels, not columns: the longest line times the average width, plus 2.
    horizontal.nMax = char_width_ * static_cast<int>(edit_.Lines.LongestLine()) + 2;
    horizontal.nPage = static_cast<UINT>(std::max<LONG>(1, client.right));
    SetScrollInfo(Window(), SB_HORZ, &horizontal, TRUE);
    // The system may have moved the position to fit the new range, so the edit is told the top
    // line as it now stands.
    edit_.ViewScrolledTo(Position(SB_VERT));
  }

  int Position(int bar) const {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    GetScrollInfo(Window(), bar, &info);
    return info.nPos;
  }

  // Where a scroll bar's `request` leads; `step` is one line (or column) of it.
  int Target(int bar, int request, int step) const {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(Window(), bar, &info);
    const int page = static_cast<int>(info.nPage);
    switch (request) {
      case SB_LINEUP:
        return info.nPos - step;
      case SB_LINEDOWN:
        return info.nPos + step;
      case SB_PAGEUP:
        return info.nPos - page;
      case SB_PAGEDOWN:
        return info.nPos + page;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        // nTrackPos holds the full 32-bit thumb position, where the message's high word holds only
        // 16 bits.
        return info.nTrackPos;
      case SB_TOP:
        return info.nMin;
      case SB_BOTTOM:
        // This can lie past the last reachable position; ScrollTo's SetScrollInfo holds it within
        // the range.
        return info.nMax;
      default:
        return info.nPos;
    }
  }

  void ScrollTo(int bar, int position) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = position;  // the system holds it within the range
    SetScrollInfo(Window(), bar, &info, TRUE);
    // The position is read back after setting, so the edit gets the clamped value; only the
    // vertical position is reported.
    if (bar == SB_VERT) edit_.ViewScrolledTo(Position(SB_VERT));
    InvalidateRect(Window(), nullptr, FALSE);
  }

  bool Key(int key) {
    switch (key) {
      case VK_UP:
        ScrollTo(SB_VERT, Position(SB_VERT) - 1);
        return true;
      case VK_DOWN:
        ScrollTo(SB_VERT, Position(SB_VERT) + 1);
        return true;
      case VK_PRIOR:
        ScrollTo(SB_VERT, Position(SB_VERT) - VisibleRows());
        return true;
      case VK_NEXT:
        ScrollTo(SB_VERT, Position(SB_VERT) + VisibleRows());
        return true;
      case VK_HOME:
        ScrollTo(SB_VERT, 0);
        return true;
      case VK_END:
        // Count lies beyond the last position; the system clamps it to the last page.
        ScrollTo(SB_VERT, edit_.Lines.Count());
        return true;
      case VK_LEFT:
        ScrollTo(SB_HORZ, Position(SB_HORZ) - char_width_);
        return true;
      case VK_RIGHT:
        ScrollTo(SB_HORZ, Position(SB_HORZ) + char_width_);
        return true;
      default:
        return false;
    }
  }

  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Window(), &paint);
    RECT client{};
    GetClientRect(Window(), &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ was = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(Window()) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    const int first = Position(SB_VERT);
    // Shifted left by the horizontal position, with one pixel of margin.
    const int x = 1 - Position(SB_HORZ);
    // One row more than fit whole, for the row cut off at the bottom: 100 pixels of 16-pixel lines
    // draw 7 rows, the last starting at 96.
    const int rows = client.bottom / line_height_ + 1;
    std::wstring text;
    for (int row = 0; row < rows && first + row < edit_.Lines.Count(); ++row) {
      // The listing's bytes as Latin-1, one character each.
      const std::string_view line = edit_.Lines[first + row];
      text.assign(line.begin(), line.end());
      for (size_t i = 0; i < text.size(); ++i) {
        // The cast goes through unsigned char, so bytes 0x80 to 0xFF become U+0080 to U+00FF
        // rather than sign-extended values.
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(line[i]));
      }
      TextOutW(dc, x, row * line_height_, text.c_str(), static_cast<int>(text.size()));
    }
    SelectObject(dc, was);
    EndPaint(Window(), &paint);
  }

  TRichEdit& edit_;
  HFONT font_ = nullptr;
  int line_height_ = 1;
  int char_width_ = 1;
};

LRESULT CALLBACK LinesProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null while the ControlView constructor runs, as the object is not yet a ListingView, and
  // before the property is set; those messages get the default handling.
  auto* view = dynamic_cast<ListingView*>(ChildViewOf(window));
  if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return view->Handle(message, wparam, lparam);
}

}  // namespace

std::unique_ptr<TControlView> MakeListingView(TRichEdit& edit) {
  return std::make_unique<ListingView>(edit);
}

}  // namespace win32view
