// Step 1: the erase. The UPS answers the erase only when it is done, so wait up to 40 s.
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

void TUpgradeProcedure::StepErase() {
  if (EraseRequest) {
    EraseRequest = false;
    packet::SendRequest(*RIComm, packet::EraseRequest());
    return;
  }
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kEraseFirstLimit_ms, kEraseRestLimit_ms);
  if (JudgeReply(kEraseOutcomes, outcome) == TJudgement::kValid) {
    Run.FailCount = 0;
    const packet::StatusVerdict verdict = packet::JudgeEraseStatus(packet::StatusByte(buffer));
    if (verdict.kind == packet::StatusVerdict::Kind::kSuccess) {
      ShowStatus("UPS: Sections Cleard!", kKeepColour);
      BurnStep = kStepProgram;
      PB_BURN->SetPosition(1);
      BurnedBytes = 0;
      // No packet of this run has gone out yet; nothing of an earlier run's last packet
      // may count for it.
      Run.FirstPacket = 1;
      Run.LineIndex = 0;
      Run.SentLine = 0;
      Run.LinesPerPacket = 0;
      Run.PacketDataBytes = 0;
      Run.Check = {};
      return;
    }
    if (verdict.kind == packet::StatusVerdict::Kind::kRefused) {
      ShowStatus(verdict.message, clRed);
      Burning = false;
    }
  }
  packet::SendRequest(*RIComm, packet::EraseRequest());
}
