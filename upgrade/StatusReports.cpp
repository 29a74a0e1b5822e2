/*
 * Shows status lines in the window and records each one, with failures also counted toward ending
 * the run.
 */
#include "upgrade/UpgradeProcedure.h"
#include "upgrade/UpgradeRecorder.h"

void TUpgradeProcedure::CountedFailure(const std::string& text) {
  ShowStatus(text, clRed);
  ++Run.FailCount;
}

void TUpgradeProcedure::ShowStatus(const std::string& text, std::optional<TColor> colour) {
  // Without a colour the current one stays, and the recorder gets the colour actually shown.
  if (colour) ED_MSG->SetFontColor(*colour);
  ED_MSG->SetText(text);
  Recorder().StatusShown(text, ED_MSG->FontColor());
}
