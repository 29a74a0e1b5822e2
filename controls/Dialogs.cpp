/*
 * Sends message boxes, yes/no questions and the open dialog to an installed handler first, then to
 * the window system's modal boxes, and otherwise to a fallback: standard error for a box, No for a
 * question, a cancel for the dialog. Six file-scope function objects hold these targets, filled by
 * the setters.
 */
#include "controls/Dialogs.h"

#include <cstdio>
#include <optional>

namespace {
// Handlers for tests and headless front ends; each one is tried before the matching modal box
// below.
MessageBoxHandler message_box_handler;
QuestionHandler question_handler;
OpenDialogHandler open_dialog_handler;
MessageBoxHandler modal_message_box;
QuestionHandler modal_question;
OpenDialogHandler modal_open_dialog;
}  // namespace

namespace platform {
void SetModalDialogs(MessageBoxHandler message_box, QuestionHandler question,
                     OpenDialogHandler open_dialog) {
  modal_message_box = std::move(message_box);
  modal_question = std::move(question);
  modal_open_dialog = std::move(open_dialog);
}
}  // namespace platform

void SetMessageBoxHandler(MessageBoxHandler handler) { message_box_handler = std::move(handler); }

void ShowMessageBox(const TMessageBoxRequest& request) {
  if (message_box_handler) {
    message_box_handler(request);
  } else if (modal_message_box) {
    modal_message_box(request);
  } else {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  }
}

void MessageBox(TForm* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(TMessageBoxRequest{owner, text, caption, false});
}

void SetQuestionHandler(QuestionHandler handler) { question_handler = std::move(handler); }

bool AskYesNo(TForm* owner, const std::string& text, const std::string& caption) {
  const TMessageBoxRequest request{owner, text, caption, false};
  if (question_handler) return question_handler(request);
  // With no question handler but a message-box handler, no person is at the screen, so the
  // question goes there as a plain box and the answer is No, even when a modal question box
  // exists.
  if (message_box_handler) {
    message_box_handler(request);
    return false;
  }
  if (modal_question) return modal_question(request);
  // Reached only with neither handler nor modal question: the box goes to the modal message box if
  // any, else to standard error.
  ShowMessageBox(request);
  return false;
}

void SetOpenDialogHandler(OpenDialogHandler handler) { open_dialog_handler = std::move(handler); }

bool TOpenDialog::Execute() {
  std::optional<std::string> chosen;
  if (open_dialog_handler) {
    chosen = open_dialog_handler(*this);
  } else if (modal_open_dialog) {
    chosen = modal_open_dialog(*this);
  }
  // A cancelled dialog, or one with neither handler nor modal dialog, leaves FileName as it was.
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
