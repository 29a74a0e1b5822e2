/*
 * Shows message boxes, yes/no questions and a file-open dialog with Qt, unless a handler has been
 * installed for them; in that case the handler gets the request and no window appears. The three
 * handlers are file-scope state that the Set functions replace, and an empty handler means the Qt
 * window is used. AskYesNo falls back to the message-box handler and then answers no. The open
 * dialog converts its '|'-separated filter to Qt's form, and maps a chosen name that did not
 * decode back to the name on disk.
 */
#include "platform/Dialogs.h"

#include <dirent.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/Forms.h"

namespace {
MessageBoxHandler message_box_handler;
QuestionHandler question_handler;
OpenDialogHandler open_dialog_handler;

QWidget* OwnerWidget(TForm* owner) { return owner != nullptr ? owner->Widget() : nullptr; }

// "S19 files (*s19)|*.s19|HEX files (*hex)|*.hex" -> "S19 files (*s19) (*.s19);;..."
QString ToQtFilter(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    entries << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return entries.join(";;");
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { message_box_handler = std::move(handler); }

void ShowMessageBox(const TMessageBoxRequest& request) {
  if (message_box_handler) {
    message_box_handler(request);
    return;
  }
  QMessageBox box(request.error_icon ? QMessageBox::Critical : QMessageBox::NoIcon,
                  ToQString(request.caption), ToQString(request.text), QMessageBox::Ok,
                  OwnerWidget(request.owner));
  box.exec();
}

void MessageBox(TForm* owner, const std::string& text, const std::string& caption) {
  ShowMessageBox(TMessageBoxRequest{owner, text, caption, false});
}

void SetQuestionHandler(QuestionHandler handler) { question_handler = std::move(handler); }

bool AskYesNo(TForm* owner, const std::string& text, const std::string& caption) {
  const TMessageBoxRequest request{owner, text, caption, false};
  // The question handler decides the answer; with only a message handler set, the text is shown
  // and the answer is no.
  if (question_handler) return question_handler(request);
  if (message_box_handler) {
    message_box_handler(request);
    return false;
  }
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, OwnerWidget(owner));
  // No is the default button, so pressing Enter declines.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// A name holding the replacement character did not decode from the file system. It is looked up
// among its folder's entries by their decoded names, and the one matching entry's raw bytes are
// returned. With no folder, no match or several matches, the shown name is returned.
std::string ChosenFilePath(const QString& chosen) {
  const std::string shown = FromQString(chosen);
  if (!chosen.contains(QChar(QChar::ReplacementCharacter))) return shown;
  const QFileInfo info(chosen);
  const std::string folder = FromQString(info.path());
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), &closedir);
  if (!entries) return shown;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(entries.get())) {
    if (QFile::decodeName(entry->d_name) != info.fileName()) continue;
    if (found) return shown;  // several names look alike: none is taken for another
    found = folder + "/" + entry->d_name;
  }
  return found.value_or(shown);
}

void SetOpenDialogHandler(OpenDialogHandler handler) { open_dialog_handler = std::move(handler); }

bool TOpenDialog::Execute() {
  std::optional<std::string> chosen;
  if (open_dialog_handler) {
    chosen = open_dialog_handler(*this);
  } else {
    QFileDialog dialog(OwnerWidget(owner_), QString(), ToQString(InitialDir), ToQtFilter(Filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ToQString(DefaultExt));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = ChosenFilePath(dialog.selectedFiles().first());
    }
  }
  // A cancelled or empty choice leaves FileName as it was and returns false.
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
