// Message boxes and the open dialog, each with a seam: in the window program they are shown
// to the person at the screen (views/qt/Views.h installs the modal boxes); tests and the
// headless front end install a handler that receives them instead.
#pragma once

#include <functional>
#include <optional>
#include <string>

class TForm;

// One message box: owner window, text, caption; one OK button.
struct TMessageBoxRequest {
  TForm* owner = nullptr;
  std::string text;
  std::string caption;
  bool error_icon = false;  // only the application's exception display shows an icon
};

using MessageBoxHandler = std::function<void(const TMessageBoxRequest&)>;

// Shows a message box with one OK button and no icon, owned by `owner`; returns when it
// has been closed.
void MessageBox(TForm* owner, const std::string& text, const std::string& caption);
void ShowMessageBox(const TMessageBoxRequest& request);
// Installs a handler in place of the modal box (an empty one restores the modal box).
void SetMessageBoxHandler(MessageBoxHandler handler);

// A question with the buttons Yes and No (No the default), owned by `owner`; true when the
// answer is Yes. A question handler, when installed, answers in place of the person; without
// one, where message boxes go to a handler (no person at the screen), the question goes there
// too and the answer is No.
bool AskYesNo(TForm* owner, const std::string& text, const std::string& caption);
using QuestionHandler = std::function<bool(const TMessageBoxRequest&)>;
// Installs a handler that answers questions (an empty one restores the modal box).
void SetQuestionHandler(QuestionHandler handler);

class TOpenDialog;
// Answers an open dialog: the chosen path, or nothing for a cancelled dialog.
using OpenDialogHandler = std::function<std::optional<std::string>(const TOpenDialog&)>;
void SetOpenDialogHandler(OpenDialogHandler handler);

namespace platform {
// The boxes of the window system, used where no handler is installed. Without them (no
// window system) a message box goes to standard error as "caption: text", a question is
// answered No and the open dialog is cancelled.
void SetModalDialogs(MessageBoxHandler message_box, QuestionHandler question,
                     OpenDialogHandler open_dialog);
}  // namespace platform

class TOpenDialog {
 public:
  explicit TOpenDialog(TForm* owner) : owner_(owner) {}
  std::string InitialDir;
  // Pairs of description and pattern separated by "|", as "S19 files (*s19)|*.s19".
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;
  // Runs the dialog; true when a file was chosen (then in FileName).
  bool Execute();
  TForm* Owner() const { return owner_; }

 private:
  TForm* owner_;
};
