/*
 * Names the sequencer's steps and, from the window's run state, tells where a cut-short run
 * stopped and what that leaves in the UPS.
 */
#include "upgrade/RunStop.h"

#include "upgrade/UpgradeProcedure.h"

const char* StepName(int32_t step) {
  switch (step) {
    case kStepAddressInquiry:
      return "address inquiry";
    case kStepErase:
      return "erase";
    case kStepProgram:
      return "programming";
    case kStepReadBack:
      return "read-back";
    case kStepChecksum:
      return "checksum comparison";
    default:
      // Any BurnStep outside 0 to 4.
      return "other";
  }
}

RunStop WhereTheRunStops(const TUpgradeProcedure& form) {
  // Before the tick handler takes the run up, only the negotiation has happened.
  if (!form.Run.TickStarted) {
    return {"negotiation", "interrupted during the negotiation: the UPS was not changed"};
  }
  // A run taken up but no longer burning has ended, so its last status text is quoted.
  if (!form.Burning) {
    return {"end",
            "interrupted as the run ended: its last status stands (" + form.ED_MSG->Text() + ")"};
  }
  const std::string step = StepName(form.BurnStep);
  const std::string again = "; run the upgrade again";
  switch (form.BurnStep) {
    case kStepAddressInquiry:
      return {step, "interrupted during the address inquiry: the UPS was not changed"};
    case kStepErase:
      // EraseRequest still set means the erase request has not gone out, so nothing was erased
      // yet.
      if (form.EraseRequest) return {step, "interrupted before the erase: the UPS was not changed"};
      return {step,
              "interrupted while erasing: the UPS may be erased in part and does not hold a "
              "complete firmware" +
                  again};
    case kStepProgram:
      return {step,
              "interrupted while programming: the UPS does not hold a complete firmware" + again};
    case kStepReadBack:
      return {step,
              "interrupted during the read-back: the UPS was programmed but not checked" + again};
    case kStepChecksum:
      return {step,
              "interrupted during the checksum comparison: the UPS was programmed but has not "
              "confirmed the firmware" +
                  again};
    default:
      return {step, "interrupted: the UPS may not hold a complete firmware" + again};
  }
}
