// "&Open" / "&Close": opens the selected port at 2400 baud, or closes it.
#include "serial/TRIComm.h"
#include "upgrade/PortFailure.h"
#include "upgrade/PortSpeeds.h"
#include "upgrade/UpgradeProcedure.h"

void TUpgradeProcedure::BUT_OPENClick(TObject* /*Sender*/) {
  // The run's port stays open under it until the run has ended.
  if (RunHoldsControls()) return;
  if (OpenOnClick) {
    if (!RIComm->Open(SelectedPort(), kBaseSpeed)) {
      WindowMessageBox("Open COM Port Failed!", "");
      ReportPortFailure();
      ComOpened = false;
      return;
    }
    ComOpened = true;
    OpenOnClick = false;
    BUT_OPEN->SetCaption("&Close");
    return;
  }
  if (ComOpened) RIComm->Close();
  ComOpened = false;
  OpenOnClick = true;
  BUT_OPEN->SetCaption("&Open");
}
