// Step 4: the checksum comparison, which ends the run.
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

void TUpgradeProcedure::StepChecksum() {
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kChecksumFirstLimit_ms, kChecksumRestLimit_ms);
  if (JudgeReply(kChecksumOutcomes, outcome) == TJudgement::kValid) {
    Run.FailCount = 0;
    BurnStep = kStepFinished;
    Burning = false;
    const bool confirmed =
        buffer[1] == static_cast<uint8_t>(protocol::Command::kChecksumComparison) &&
        buffer[protocol::kHeaderBytes] == 0;
    if (confirmed && Run.Check.LeftUnverified()) {
      // With "Reading Comparison" ticked, blue means that every byte sent was read back as
      // sent: a read-back that was given up or fell short says so in red.
      ShowStatus(Run.Check.NotVerifiedText(), clRed);
    } else if (confirmed) {
      ShowStatus(AddrBytes == 2 ? "UPS: Upgrade OK!" : "UPS: Checksum Comparison OK!", clBlue);
      PB_BURN->SetPosition(PB_BURN->Max());
    } else {
      ShowStatus("UPS: Checksum Comparison Failed!", clRed);
    }
    return;
  }

  const uint32_t expected = (RomSize - static_cast<uint32_t>(BurnedBytes)) * 255u + ImageSum;
  // Every run waits for the UPS's verdict, 2-byte listings too: the UPS is the only one that
  // knows whether the image it holds is whole, and a run must not end blue on its refusal.
  packet::SendRequest(*RIComm, packet::ChecksumComparisonRequest(static_cast<uint16_t>(expected)));
}
