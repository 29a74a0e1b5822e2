// The message boxes and the open dialog shown to the person at the screen.
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "controls/Dialogs.h"
#include "controls/Forms.h"
#include "views/qt/ChosenFilePath.h"
#include "views/qt/TextConversion.h"
#include "views/qt/Views.h"
#include "views/qt/WidgetOf.h"

void UseWidgetFactory();  // views/qt/ViewControls.cpp

namespace {

// A form with no owner gives a box with no parent widget; otherwise WidgetOf may build the owner
// form's widgets on this first request.
QWidget* OwnerWidget(TForm* owner) { return owner != nullptr ? WidgetOf(*owner) : nullptr; }

// "S19 files (*s19)|*.s19|HEX files (*hex)|*.hex" -> "S19 files (*s19) (*.s19);;..."
QString ToQtFilter(const std::string& filter) {
  // Splitting on '|' gives descriptions and patterns in turn: "A|*.a|B|*.b" gives four parts,
  // which pair as (0,1) and (2,3).
  const QStringList parts = ToQString(filter).split('|');
  QStringList entries;
  // The i + 1 < size test drops a trailing description that has no pattern, so three parts give
  // one entry.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt separates the patterns of one entry with spaces, so "*.s19;*.hex" becomes "*.s19 *.hex".
    entries << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return entries.join(";;");
}

void ModalMessageBox(const TMessageBoxRequest& request) {
  QMessageBox box(request.error_icon ? QMessageBox::Critical : QMessageBox::NoIcon,
                  ToQString(request.caption), ToQString(request.text), QMessageBox::Ok,
                  OwnerWidget(request.owner));
  box.exec();
}

bool ModalQuestion(const TMessageBoxRequest& request) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(request.caption), ToQString(request.text),
                  QMessageBox::Yes | QMessageBox::No, OwnerWidget(request.owner));
  // No is the default, so pressing Enter without choosing answers false.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> ModalOpenDialog(const TOpenDialog& request) {
  QFileDialog dialog(OwnerWidget(request.Owner()), QString(), ToQString(request.InitialDir),
                     ToQtFilter(request.Filter));
  // Only a file that already exists can be chosen.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(ToQString(request.DefaultExt));
  // A cancelled dialog and an accepted one with no selection both give nullopt.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    return ChosenFilePath(dialog.selectedFiles().first());
  }
  return std::nullopt;
}

}  // namespace

namespace platform {
void UseWidgetViews() {
  UseWidgetFactory();
  // The controls' message box, question and open dialog requests are handled by these three
  // functions from now on.
  SetModalDialogs(ModalMessageBox, ModalQuestion, ModalOpenDialog);
}
}  // namespace platform
