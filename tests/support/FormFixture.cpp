/*
 * SetUp routes message boxes, questions and the open dialog to the fixture. It then builds the
 * form and the checking window and publishes them through the global pointers. TearDown undoes
 * this in reverse.
 */
#include "support/FormFixture.h"

#include "serial/TRIComm.h"
#include "support/WindowWatch.h"

void FormFixture::SetUp() {
  SetMessageBoxHandler([this](const TMessageBoxRequest& box) {
    boxes.push_back(RecordedBox{box.caption, box.text});
  });
  SetQuestionHandler([this](const TMessageBoxRequest& question) {
    questions.push_back(RecordedBox{question.caption, question.text});
    return question_answer_;
  });
  SetOpenDialogHandler([this](const TOpenDialog& dialog) {
    dialog_initial_dirs.push_back(dialog.InitialDir);
    return dialog_answer_;
  });
  form = std::make_unique<TTarvikUPSForm>();
  form->Timer1->SetEnabled(false);
  WatchText(*form->ED_MSG, [this](const std::string& shown) { status_history.push_back(shown); });
  TarvikUPSForm = form.get();
  checking = std::make_unique<TFormChecking>();
  FormChecking = checking.get();
  form->Show();
}

void FormFixture::TearDown() {
  // The port is closed while the form still exists, and the global pointers are cleared before the
  // objects they point at are freed.
  RIComm->Close();
  FormChecking = nullptr;
  TarvikUPSForm = nullptr;
  checking.reset();
  form.reset();
  SetMessageBoxHandler(nullptr);
  SetQuestionHandler(nullptr);
  SetOpenDialogHandler(nullptr);
}
