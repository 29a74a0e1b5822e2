// Step 0: the address inquiry, the excluded range inquiry of 24-bit UPSes, and the target
// image of 2-byte listings.
#include <cstring>
#include <string>

#include "firmware/ListingAccess.h"
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

namespace {

void SendAddressInquiry(TUpgradeProcedure& form) {
  packet::SendRequest(*RIComm, packet::AddressInquiryRequest());
  form.ShowStatus("Inquiring Start/End Address!", clBlue);
}

}  // namespace

void TUpgradeProcedure::StepAddressInquiry() {
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kInquiryFirstLimit_ms, kInquiryRestLimit_ms);
  if (JudgeReply(kInquiryOutcomes, outcome) != TJudgement::kValid) {
    // A failure that ends the run (silence, NAK or a bad sum) leaves its red message
    // standing: "Inquiring Start/End Address!" in blue would otherwise be the last word of a
    // failed run.
    if (Run.FailCount >= kFailuresThatEndARun) return;
    SendAddressInquiry(*this);
    return;
  }
  const uint8_t length = buffer[2];
  const uint8_t* p = buffer + protocol::kHeaderBytes;
  switch (length) {
    case 2:
      StartAddr = protocol::FromLowFirst16(p);
      RomSize = kNarrowAreaEnd - StartAddr;
      ShowStatus("Erasing!", clBlue);
      break;
    case 4:
      StartAddr = protocol::FromLowFirst16(p);
      RomSize = protocol::FromLowFirst16(p + 2) - StartAddr + 1;
      ShowStatus("Erasing!", clBlue);
      break;
    case 6: {
      // The two 24-bit addresses do not enter the state: the area is without limit and
      // what must not be programmed comes from the excluded range inquiry.
      ShowStatus("Erasing!", clBlue);
      StartAddr = 0;
      RomSize = kUnboundedRomSize;
      packet::SendRequest(*RIComm, packet::ExcludedRangeInquiryRequest());
      const packet::ExcludedRange range = packet::ReadExcludedRangeReply(*RIComm);
      // Never erase without knowing what to keep out (a bootloader): a reply that is not
      // valid is a failure of this step, and the inquiry starts again; the fifth ends the
      // run before anything is erased.
      if (JudgeReply(kExcludedRangeOutcomes, range.outcome) != TJudgement::kValid) {
        if (Run.FailCount >= kFailuresThatEndARun) return;
        SendAddressInquiry(*this);
        return;
      }
      std::memcpy(ExcludeStart, range.start, sizeof ExcludeStart);
      std::memcpy(ExcludeEnd, range.end, sizeof ExcludeEnd);
      break;
    }
    default:
      RomSize = 0;
      ShowStatus("Illegel ROM size!", clRed);
      Burning = false;
      break;
  }

  // Never erase a UPS that this run then cannot program.
  std::string why;
  if (Burning && ListingLines().Count() == 0) {
    // Erasing for a file without data would leave the UPS with no firmware at all.
    ShowStatus("The file holds no data to program!", clRed);
    Burning = false;
  } else if (Burning && !ListingSendable(*this, &why)) {
    ShowStatus(why, clRed);
    Burning = false;
  } else if (Burning && !ListingSendsWhole(*this, &why)) {
    // Lines out of order or overlapping: the UPS would not hold the file.
    ShowStatus(why, clRed);
    Burning = false;
  }
  if (AddrBytes == 2 && !PrepareImage()) {
    // A run that ends here ends as a failure: in red, whatever was shown before.
    ShowStatus("UPS: Allocate Memory Error!", clRed);
    Burning = false;
  }
  BurnStep = kStepErase;
  Run.FailCount = 0;
  EraseRequest = true;
}
