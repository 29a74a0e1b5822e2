// Step 0: the address inquiry, the excluded range inquiry of 24-bit UPSes, the judgement of
// the file against the area and excluded range they give, and the target image of 2-byte
// listings.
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
  if (buffer[1] != static_cast<uint8_t>(protocol::Command::kAddressInquiry)) {
    // The answer to another request, come late (an excluded range reply has the length of an
    // area's): it names no area. The inquiry goes again, as after a stray byte.
    SendAddressInquiry(*this);
    return;
  }
  const uint8_t length = buffer[2];
  const uint8_t* p = buffer + protocol::kHeaderBytes;
  AreaSetAside.reset();
  switch (length) {
    case 2:
      StartAddr = protocol::FromLowFirst16(p);
      RomSize = kNarrowAreaEnd - StartAddr;
      break;
    case 4:
      StartAddr = protocol::FromLowFirst16(p);
      RomSize = protocol::FromLowFirst16(p + 2) - StartAddr + 1;
      break;
    case 6: {
      const TAddressRange named{protocol::FromLowFirst24(p), protocol::FromLowFirst24(p + 3)};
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
      // The file is judged against the area the UPS names, as for 2-byte addresses. An area
      // that cannot be its flash is not taken: the run keeps the area without limit and
      // says which area it set aside.
      if (const std::optional<TAreaDoubt> doubt = DoubtAboutArea(named, ExcludedRange())) {
        AreaSetAside = TAreaSetAside{named, *doubt};
        StartAddr = 0;
        RomSize = kUnboundedRomSize;
      } else {
        StartAddr = named.first;
        RomSize = named.last - named.first + 1;
      }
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
  } else if (Burning && length == 6 && AddrBytes == 2) {
    // A file for a UPS of 2-byte addresses: this UPS names 24-bit ones.
    ShowStatus("The file has 2-byte addresses, but the UPS takes 3-byte addresses.", clRed);
    Burning = false;
  } else if (Burning && length != 6 && WideAddress == 0 && AddrBytes == 3) {
    // A file for a UPS of 3-byte addresses, to a UPS that named a 2-byte area and took no
    // 3-byte mode: it would take the packets and refuse the image at the checksum comparison,
    // erased.
    ShowStatus("The file has 3-byte addresses, but the UPS takes 2-byte addresses.", clRed);
    Burning = false;
  } else if (Burning && !ListingSendable(*this, &why)) {
    ShowStatus(why, clRed);
    Burning = false;
  } else if (Burning && !ListingSendsWhole(*this, &why)) {
    // Lines out of order or overlapping: the UPS would not hold the file.
    ShowStatus(why, clRed);
    Burning = false;
  } else if (Burning && !ListingSendsAnything(*this, &why)) {
    // Every line outside the area or in the excluded range: the erase would be all.
    ShowStatus(why, clRed);
    Burning = false;
  }
  if (Burning && AddrBytes == 2 && !PrepareImage()) {
    // A run that ends here ends as a failure: in red, whatever was shown before.
    ShowStatus("UPS: Allocate Memory Error!", clRed);
    Burning = false;
  }
  // Only a run that goes on to the erase says so: a refusal above leaves the UPS as it was.
  if (Burning) ShowStatus("Erasing!", clBlue);
  BurnStep = kStepErase;
  Run.FailCount = 0;
  EraseRequest = true;
}
