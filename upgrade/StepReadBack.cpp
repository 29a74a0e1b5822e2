// Step 3: the read-back comparison. 2-byte listings are read back in 64-byte blocks and
// compared with the target image; 3-byte listings line by line against the listing; other
// widths are not read back.
#include <algorithm>
#include <cstring>

#include "firmware/ListingAccess.h"
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

namespace {

// The bytes the block at `read_offset` asks for: 64, or what is left of the image.
uint8_t BlockBytes(uint32_t rom_size, uint32_t read_offset) {
  return static_cast<uint8_t>(
      std::min<uint32_t>(protocol::kReadBackBlockBytes, rom_size - read_offset));
}

}  // namespace

void TUpgradeProcedure::StepReadBack() {
  const bool blocks = AddrBytes == 2;
  // Nothing to read back: another width, or no image (or all of it read back).
  if ((!blocks && AddrBytes != 3) || (blocks && (!ImageBuf || ReadOffset >= RomSize))) {
    BurnStep = kStepChecksum;
    return;
  }
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kReadBackFirstLimit_ms, kReadBackRestLimit_ms);
  // A NAK, or one silence more than is borne, gives the read-back up: on to the checksum
  // comparison, with nothing sent.
  const TJudgement judged = JudgeReply(kReadBackOutcomes, outcome);
  if (judged == TJudgement::kGivenUp) {
    BurnStep = kStepChecksum;
    return;
  }
  const uint8_t* const reply = judged == TJudgement::kValid ? buffer : nullptr;
  if (blocks) {
    StepBlockReadBack(reply);
  } else {
    StepLineReadBack(reply);
  }
}

void TUpgradeProcedure::StepBlockReadBack(const uint8_t* buffer) {
  if (buffer != nullptr) Run.FailCount = 0;
  const uint8_t expected_bytes = BlockBytes(RomSize, ReadOffset);
  // Only this block's answer is compared; any other valid reply asks again.
  if (buffer != nullptr && buffer[1] == static_cast<uint8_t>(protocol::Command::kReadBack) &&
      buffer[2] == expected_bytes) {
    ShowStatus("UPS: Reading!", clBlue);
    if (std::memcmp(buffer + protocol::kHeaderBytes, ImageBuf.get() + ReadOffset, expected_bytes) ==
        0) {
      Run.BlockMismatches = 0;
      ReadOffset += expected_bytes;
      PB_BURN->SetPosition(PB_BURN->Position() + 1);
      if (ReadOffset >= RomSize) {
        BurnStep = kStepChecksum;
        return;
      }
    } else {
      CountedFailure("Rx: Reading Comparison Error!");
      // The memory does not hold the file: after a few tries the run ends in red.
      if (++Run.BlockMismatches >= kMaxComparisonRepeats) Run.FailCount = kFailuresThatEndARun;
    }
  }
  const uint32_t address = StartAddr + ReadOffset;
  const uint8_t wire[3] = {0, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
  packet::SendRequest(*RIComm, packet::ReadBackRequest(BlockBytes(RomSize, ReadOffset), wire));
}

void TUpgradeProcedure::StepLineReadBack(const uint8_t* buffer) {
  // Only a read-back answer is compared; any other valid reply asks again.
  if (buffer != nullptr && buffer[1] == static_cast<uint8_t>(protocol::Command::kReadBack)) {
    ShowStatus("UPS: Reading!", clBlue);
    // Compared over the reply's own length; a reply longer than a line cannot match.
    const uint8_t length = buffer[2];
    const bool equal = length <= kMaxLineDataBytes &&
                       std::memcmp(LineBytes, buffer + protocol::kHeaderBytes, length) == 0;
    if (equal) {
      Run.FailCount = 0;
      PB_BURN->SetPosition(PB_BURN->Position() + 1);
      ++Run.LineIndex;
    } else {
      CountedFailure("Rx: Reading Comparison Error!");
    }
  }

  RIComm->Flush();
  int32_t out[3 + kMaxLineDataBytes];
  const int32_t r = ParseLine(Run.LineIndex, out);
  if (r > 0) {
    const uint8_t wire[3] = {static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]),
                             static_cast<uint8_t>(out[2])};
    packet::WriteFrame(*RIComm, packet::ReadBackRequest(static_cast<uint8_t>(r), wire));
    return;
  }
  if (Run.LineIndex < ListingLines().Count()) {
    ++Run.LineIndex;
    while (ParseLine(Run.LineIndex, out) == -3) ++Run.LineIndex;
    Run.FailCount = 0;
    return;
  }
  BurnStep = kStepChecksum;
}
