// The main window: construction, FormShow, FormClose and the status line.
#include "shell/Main.h"

#include "serial/TRIComm.h"
#include "shell/checking.h"
#include "upgrade/UpgradeRecorder.h"

TTarvikUPSForm* TarvikUPSForm = nullptr;

TTarvikUPSForm::TTarvikUPSForm() {
  BuildStoredForm();
  ImageBuf.reset();
  CB_READ->SetChecked(true);
}

TTarvikUPSForm::~TTarvikUPSForm() = default;

void TTarvikUPSForm::FormShow(TObject* /*Sender*/) {
  OpenOnClick = true;
  CB_COMPort->SetItemIndex(0);
  CB_Default->SetItemIndex(1);
  ComOpened = false;
  FileLoaded = false;
  Burning = false;
  BurnedBytes = 0;
  BurnStep = kNoRun;
  StartAddr = 0;
  RomSize = 0xFFFF0000u;
}

void TTarvikUPSForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  CanClose = ConfirmCloseDuringRun();
}

bool TTarvikUPSForm::ConfirmCloseDuringRun() {
  if (!Burning) return true;
  const bool yes = AskYesNo(this,
                            "An upgrade is in progress. Closing now leaves the UPS without a "
                            "complete firmware. Close anyway?",
                            "Close");
  // The question is modal and the run goes on meanwhile. A run that has ended while it was
  // open leaves nothing to protect: the window closes as it was asked to, whatever the answer
  // to a question that no longer holds.
  return yes || !Burning;
}

void TTarvikUPSForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
  // A run still in progress ends here: no later tick may touch the port or the image that
  // is freed below.
  if (Recorder().InRun()) Recorder().RunCutShort(*this, "window closed");
  Timer1->SetEnabled(false);
  Burning = false;
  Run.TickStarted = false;
  BurnStep = kNoRun;
  // Whatever port the object holds is closed, also one the port control lost track of (a
  // failed reopen at the start of a run), so that the line gets its settings back.
  RIComm->Close();
  ComOpened = false;
  ImageBuf.reset();
}

void TTarvikUPSForm::WindowMessageBox(const std::string& text, const std::string& caption) {
  MessageBox(this, text, caption);
}

void TTarvikUPSForm::ShowWaitingWindow(bool shown) {
  if (FormChecking == nullptr) return;
  if (shown) {
    FormChecking->ShowAndPaint();
  } else {
    FormChecking->Hide();
  }
}
