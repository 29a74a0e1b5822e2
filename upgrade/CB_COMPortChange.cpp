// Picking another port closes the open one; the user opens the new one with "&Open".
#include "serial/TRIComm.h"
#include "upgrade/UpgradeProcedure.h"

void TUpgradeProcedure::CB_COMPortChange(TObject* /*Sender*/) {
  // During a run the choice is taken back: the run's port stays open under it, and the port
  // that the run reopens and leaves open at its end is the one it started on.
  if (RunHoldsControls()) {
    CB_COMPort->SetItemIndex(run_port_index_);
    return;
  }
  if (OpenOnClick) return;
  if (ComOpened) RIComm->Close();
  ComOpened = false;
  OpenOnClick = true;
  BUT_OPEN->SetCaption("&Open");
}
