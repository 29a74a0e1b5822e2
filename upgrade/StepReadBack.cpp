// Step 3: the read-back comparison. 2-byte listings are read back in 64-byte blocks and
// compared with the target image; 3- and 4-byte listings (sent in the wide layout) are read
// back packet by packet: every program packet the UPS accepted is asked for again and
// compared with the bytes it carried, so nothing that went out is left out.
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
  TVerification& check = Run.Check;
  if (check.ReadBack == TReadBackState::kNotRun) StartReadBack();
  if (check.ReadBack != TReadBackState::kReading) {
    BurnStep = kStepChecksum;
    return;
  }
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kReadBackFirstLimit_ms, kReadBackRestLimit_ms);
  // One NAK or silence more than is borne gives the read-back up: on to the checksum
  // comparison, with nothing sent. What it did not compare keeps the run from ending blue.
  const TJudgement judged = JudgeReply(kReadBackOutcomes, outcome);
  if (judged == TJudgement::kGivenUp) {
    check.ReadBack =
        outcome == packet::Outcome::kNak ? TReadBackState::kRefused : TReadBackState::kUnanswered;
    // The checksum comparison starts with its own count: the read-back's silences are not its
    // failures, and would leave it one fault from the end of the run.
    Run.FailCount = 0;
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

void TUpgradeProcedure::StartReadBack() {
  TVerification& check = Run.Check;
  check.ReadBack = TReadBackState::kReading;
  check.BytesVerified = 0;
  if (AddrBytes == 2) {
    // Without an image there is nothing to compare with: whatever was sent stays unverified.
    if (!ImageBuf || ReadOffset >= RomSize) check.ReadBack = TReadBackState::kComplete;
    return;
  }
  check.Requests = PlanReadBack(check.Accepted, protocol::kReadBackBlockBytes);
  check.NextRequest = 0;
  PB_BURN->SetPosition(0);
  PB_BURN->SetMax(static_cast<int>(check.Requests.size()));
  if (check.Requests.empty()) check.ReadBack = TReadBackState::kComplete;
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
      Run.Check.BytesVerified +=
          Run.Check.BytesSentIn(uint64_t{StartAddr} + ReadOffset, expected_bytes);
      ReadOffset += expected_bytes;
      PB_BURN->SetPosition(PB_BURN->Position() + 1);
      if (ReadOffset >= RomSize) {
        Run.Check.ReadBack = TReadBackState::kComplete;
        BurnStep = kStepChecksum;
        return;
      }
    } else {
      ++Run.Check.Mismatches;
      CountedFailure("Rx: Reading Comparison Error!");
      // The memory does not hold the file: after a few tries the run ends in red.
      if (++Run.BlockMismatches >= kMaxComparisonRepeats) Run.FailCount = kFailuresThatEndARun;
    }
  }
  const uint32_t address = StartAddr + ReadOffset;
  const uint8_t wire[3] = {0, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
  packet::SendRequest(*RIComm, packet::ReadBackRequest(BlockBytes(RomSize, ReadOffset), wire));
}

uint32_t TUpgradeProcedure::ReadBackMatches(const TReadRequest& request,
                                            const uint8_t* reply) const {
  // The whole request must come back: a shorter reply leaves bytes unread.
  if (reply[2] != request.Count) return kNoMatch;
  const std::vector<uint8_t>& sent = Run.Check.Accepted[request.Packet].Data;
  // The UPS holds the first bytes of the area it named back until the checksum comparison has
  // confirmed the image: they may still read back as erased, as in the block read-back. Such
  // a byte proves nothing by itself; it counts as verified only beside a byte of the same
  // request that was written (sent other than erased, and read back so): then the packet
  // reached the flash. A packet acknowledged but never written reads back erased throughout.
  const uint32_t area_start = AreaSetAside ? AreaSetAside->named.first : StartAddr;
  uint32_t verified = 0;
  uint32_t held_erased = 0;
  bool written = false;
  for (uint32_t k = 0; k < request.Count; ++k) {
    const uint8_t got = reply[protocol::kHeaderBytes + k];
    const uint8_t expected = sent[request.Offset + k];
    const uint32_t address = request.Address + k;
    const bool held = address >= area_start && address - area_start < kHeldStartBytes;
    if (got == expected) {
      ++verified;
      written = written || (!held && expected != kErasedByte);
    } else if (held && got == kErasedByte) {
      ++held_erased;
    } else {
      return kNoMatch;
    }
  }
  return written ? verified + held_erased : verified;
}

void TUpgradeProcedure::StepLineReadBack(const uint8_t* buffer) {
  TVerification& check = Run.Check;
  // Only a read-back answer is compared; any other valid reply asks again.
  if (buffer != nullptr && buffer[1] == static_cast<uint8_t>(protocol::Command::kReadBack)) {
    ShowStatus("UPS: Reading!", clBlue);
    const TReadRequest& request = check.Requests[check.NextRequest];
    if (const uint32_t verified = ReadBackMatches(request, buffer); verified != kNoMatch) {
      Run.FailCount = 0;
      check.BytesVerified += verified;
      PB_BURN->SetPosition(PB_BURN->Position() + 1);
      if (++check.NextRequest >= check.Requests.size()) {
        check.ReadBack = TReadBackState::kComplete;
        BurnStep = kStepChecksum;
        return;
      }
    } else {
      // Five in a row end the run: only an equal comparison sets FailCount back.
      ++check.Mismatches;
      CountedFailure("Rx: Reading Comparison Error!");
    }
  }
  const TReadRequest& request = check.Requests[check.NextRequest];
  const auto wire = protocol::WireAddress(request.Address);
  const uint8_t address[3] = {wire[0], wire[1], wire[2]};
  packet::SendRequest(*RIComm, packet::ReadBackRequest(request.Count, address));
}
