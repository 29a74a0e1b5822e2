// The message boxes and the open dialog shown to the person at the screen.
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <optional>
#include <string>

#include "controls/Dialogs.h"
#include "controls/Forms.h"
#include "platform/win32/WideText.h"
#include "views/win32/Win32ControlView.h"
#include "views/win32/Win32Views.h"

namespace win32view {

namespace {

// Without an owner the box belongs to no window.
HWND OwnerWindow(TForm* owner) { return owner != nullptr ? WindowOf(*owner) : nullptr; }

// "S19 files (*s19)|*.s19|HEX files (*hex)|*.hex" -> "S19 files (*s19)\0*.s19\0HEX...\0\0"
std::wstring ToOpenFilter(const std::string& filter) {
  std::wstring wide = platform::Wide(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  // An empty string ends the list, so nulls follow the last pattern.
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

void ModalMessageBox(const TMessageBoxRequest& request) {
  MessageBoxW(OwnerWindow(request.owner), platform::Wide(request.text).c_str(),
              platform::Wide(request.caption).c_str(),
              MB_OK | (request.error_icon ? MB_ICONERROR : 0U));
}

bool ModalQuestion(const TMessageBoxRequest& request) {
  // MB_DEFBUTTON2 makes No the default, so Enter alone declines.
  return MessageBoxW(OwnerWindow(request.owner), platform::Wide(request.text).c_str(),
                     platform::Wide(request.caption).c_str(), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::string> ModalOpenDialog(const TOpenDialog& request) {
  const std::wstring filter = ToOpenFilter(request.Filter);
  const std::wstring initial_dir = platform::Wide(request.InitialDir);
  const std::wstring default_ext = platform::Wide(request.DefaultExt);
  // Room for the longest path the system takes.
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = OwnerWindow(request.Owner());
  dialog.lpstrFilter = filter.c_str();
  // Filter indexes count from 1, so this picks the first pair.
  dialog.nFilterIndex = 1;
  // The buffer starts empty, so no file is preselected.
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = initial_dir.empty() ? nullptr : initial_dir.c_str();
  dialog.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
  // OFN_NOCHANGEDIR leaves the process's current directory as it was.
  dialog.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Cancelling and failing both give no path.
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  // The buffer holds the path up to its first null.
  file.resize(file.find(L'\0'));
  return platform::Utf8(file);
}

}  // namespace

}  // namespace win32view

namespace platform {
void UseWin32Views() {
  win32view::UseWin32Factory();
  // Installs both the view factory and the modal dialogs, which go through the functions above.
  SetModalDialogs(win32view::ModalMessageBox, win32view::ModalQuestion, win32view::ModalOpenDialog);
}
}  // namespace platform
