// Step 2: programming. One packet of one or two contiguous listing lines is outstanding at a
// time; a packet that was not accepted is sent again.
#include <cstdint>

#include "firmware/ListingAccess.h"
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

namespace {
// ParseLine's address entries ahead of the data bytes.
constexpr int kAddressEntries = 3;
// Two joined lines carry at most twice a line's data bytes.
constexpr int kMaxPacketDataBytes = 2 * kMaxLineDataBytes;
}  // namespace

void TUpgradeProcedure::StepProgram() {
  uint8_t buffer[kTickBufferBytes] = {};
  const packet::Outcome outcome =
      packet::ReadStepwise(*RIComm, buffer, kProgramFirstLimit_ms, kProgramRestLimit_ms);
  if (JudgeReply(kProgramOutcomes, outcome) == TJudgement::kValid) {
    Run.FailCount = 0;
    const packet::StatusVerdict verdict = packet::JudgeProgramStatus(packet::StatusByte(buffer));
    if (verdict.kind == packet::StatusVerdict::Kind::kSuccess) {
      ShowStatus("UPS: Programming!", clBlue);
      // A reply met before the run's first packet has gone out (a late second answer to a
      // resent erase) accepts nothing: no line of this run was sent yet.
      if (Run.FirstPacket == 0) {
        BurnedBytes += Run.PacketDataBytes;
        Run.PacketDataBytes = 0;
        Run.Check.Accept();
        Run.LineIndex += Run.LinesPerPacket;
        PB_BURN->SetPosition(PB_BURN->Position() + Run.LinesPerPacket);
      }
      if (Run.LineIndex >= ListingLines().Count()) {
        // The read-back of 3- and 4-byte runs asks for what the UPS accepted, whatever the
        // line, and sets the progress range of its own requests when it starts.
        BurnStep = kStepReadBack;
        Run.LineIndex = 1;
        if (CB_READ->Checked()) {
          PB_BURN->SetPosition(0);
          PB_BURN->SetMax(ListingLines().Count());
        } else {
          BurnStep = kStepChecksum;
        }
        return;
      }
    } else if (verdict.kind == packet::StatusVerdict::Kind::kRefused) {
      ShowStatus(verdict.message, clRed);
      Burning = false;
    }
  }
  SendProgramPacket();
}

void TUpgradeProcedure::SendProgramPacket() {
  RIComm->Flush();
  int32_t first[kAddressEntries + kMaxPacketDataBytes] = {};
  int32_t r = ParseLine(Run.LineIndex, first);
  // Lines without data to send (below the area, in the excluded range) are passed over in
  // this tick, up to the next line that is sent: no reply can come for a line that never
  // went, and a tick without a packet would leave the next one waiting out the full limit
  // for it, line after line, until the UPS stops listening at this speed.
  const int32_t lines = ListingLines().Count();
  while (r <= 0 && r != -2 && Run.LineIndex < lines) {
    ++Run.LineIndex;
    r = ParseLine(Run.LineIndex, first);
  }
  Run.SentLine = Run.LineIndex;

  if (r <= 0) {
    // The end of the listing, or a line at or beyond the end of the area: programming is
    // over, and nothing is sent in this tick.
    Run.FailCount = 0;
    ++Run.LineIndex;
    Run.SentLine = Run.LineIndex;
    BurnStep = kStepReadBack;
    PB_BURN->SetPosition(lines + 1);
    if (CB_READ->Checked()) {
      PB_BURN->SetPosition(0);
      PB_BURN->SetMax(static_cast<int>(RomSize / protocol::kReadBackBlockBytes));
    } else {
      BurnStep = kStepChecksum;
    }
    return;
  }

  const bool wide = WideAddress == 1 || AddrBytes == 3;
  const bool narrow = !wide && AddrBytes == 2;
  // The first line's data start after its address entries: three in the wide layout, two in
  // the narrow one.
  const int data_at = wide ? kAddressEntries : kAddressEntries - 1;
  int32_t n = r;
  if (LinesContiguous(Run.LineIndex, Run.LineIndex + 1) != 0) {
    Run.LinesPerPacket = 2;
    int32_t second[kAddressEntries + kMaxLineDataBytes] = {};
    const int32_t r2 = ParseLine(Run.LineIndex + 1, second);
    if (r2 > 0) {
      for (int32_t k = 0; k < r2; ++k) first[data_at + r + k] = second[data_at + k];
      n = r + r2;
    }
  } else {
    Run.LinesPerPacket = 1;
  }

  uint8_t data[kMaxPacketDataBytes];
  for (int32_t k = 0; k < n; ++k) data[k] = static_cast<uint8_t>(first[data_at + k]);

  if (wide) {
    const uint8_t wire[3] = {static_cast<uint8_t>(first[0]), static_cast<uint8_t>(first[1]),
                             static_cast<uint8_t>(first[2])};
    Run.FirstPacket = 0;
    Run.PacketDataBytes = 0;  // the wide layout counts no bytes
    Run.Check.Pending = {protocol::FromWireAddress(wire), {data, data + n}};
    packet::WriteFrame(*RIComm, packet::WideProgramRequest(wire, {data, static_cast<size_t>(n)}));
    return;
  }
  if (!narrow) {
    // A listing without a packet layout is refused before the erase; should one get here,
    // no frame goes out whose command and length were never set.
    ShowStatus("UPS: Incorrect Cmd/Para!", clRed);
    Burning = false;
    return;
  }
  // The bytes count as programmed once the UPS accepts the packet: counting them when the
  // packet is built would count a packet sent again after a stray byte or a lost header
  // twice, and the expected sum would then make the UPS refuse a good image.
  Run.PacketDataBytes = n;
  Run.FirstPacket = 0;
  const auto address = static_cast<uint16_t>(first[0] | first[1] << 8);
  Run.Check.Pending = {address, {data, data + n}};
  packet::WriteFrame(*RIComm, packet::ProgramRequest(address, {data, static_cast<size_t>(n)}));
}
