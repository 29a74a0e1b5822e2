// The empty value ("Default Empty Value") is read when the read-back builds the image of the
// file; choosing it needs no action, except that a run keeps the one it started with.
#include "upgrade/UpgradeProcedure.h"

void TUpgradeProcedure::CB_DefaultChange(TObject* /*Sender*/) {
  // During a run the choice is taken back: the read-back compares what the file does not
  // cover with the value the run started with.
  if (RunHoldsControls()) CB_Default->SetItemIndex(run_empty_index_);
}
