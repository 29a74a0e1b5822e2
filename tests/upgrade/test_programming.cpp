// Programming: the listing goes to the UPS in packets of one or two contiguous lines, one
// packet outstanding at a time, with resending, progress and the hand-over to the read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "StepFixture.h"
#include "upgrade/Sequencer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Adds to StepFixture a builder for listing lines too long to write out by hand; the tests below
// set the listing, queue the UPS's answers with Answer and then drive the run one Tick at a time.
class Programming : public StepFixture {
 protected:
  // A listing line of `count` data bytes starting at `address`, the data counting up from
  // `first`.
  static std::string CountingLine(const char* address, int count, int first) {
    // The line keeps the listing's own form: the address text, a space, then two uppercase hex
    // digits and a space per byte, so CountingLine("4000", 2, 0xFE) gives "4000 FE FF ".
    std::string line = std::string(address) + " ";
    static const char kDigits[] = "0123456789ABCDEF";
    for (int k = 0; k < count; ++k) {
      // The mask wraps a count past 0xFF back to 0x00; the 64-byte lines built below start at 0
      // and 64, so their bytes run 0x00 to 0x7F without wrapping.
      const int value = (first + k) & 0xFF;
      line += kDigits[value >> 4];
      line += kDigits[value & 0xF];
      line += ' ';
    }
    return line;
  }
};

// The lines cover 0x4000–0x4001, 0x4002 and 0x4003; the first two join, and since a packet holds
// at most two lines, 0x4003 goes in a packet of its own although it is contiguous too.
TEST_F(Programming, JoinsTwoContiguousLinesAndSendsTheLastLineAlone) {
  // Every line starts where the one before it ends; the third has no line after it.
  Listing({"4000 11 22 ", "4002 33 ", "4003 44 "});
  EnterProgramming();
  // One acceptance for each of the two packets; each is read in the tick after its packet went
  // out.
  Answer(ProgramReply(0x00));
  Answer(ProgramReply(0x00));

  Tick();  // the erase sent nothing, so nothing is read; the first packet goes out
  ASSERT_EQ(Requests().size(), 1u);
  // The payload is the data-byte count 3, the address 0x4000 low byte first, then the bytes of
  // both lines in order.
  EXPECT_EQ(Requests()[0], Frame(0x01, {0x03, 0x00, 0x40, 0x11, 0x22, 0x33}));
  EXPECT_EQ(form->Run.LinesPerPacket, 2);
  EXPECT_EQ(form->Run.LineIndex, 0);
  // While a packet is out, the progress stands one past LineIndex: 1 here, 3 once LineIndex
  // reaches 2.
  EXPECT_EQ(form->PB_BURN->Position(), 1);

  Tick();
  EXPECT_EQ(Status(), "UPS: Programming!");
  EXPECT_EQ(StatusColour(), clBlue);
  // Acceptance moves LineIndex past both lines of the packet, from 0 to 2, before the next packet
  // is built.
  EXPECT_EQ(form->Run.LineIndex, 2);
  EXPECT_EQ(form->PB_BURN->Position(), 3);
  ASSERT_EQ(Requests().size(), 2u);
  // The last line alone: count 1, address 0x4003 low byte first, and LinesPerPacket falls back to
  // 1.
  EXPECT_EQ(Requests()[1], Frame(0x01, {0x01, 0x03, 0x40, 0x44}));
  EXPECT_EQ(form->Run.LinesPerPacket, 1);

  // This tick reads the acceptance of the last packet and hands over to the read-back without
  // sending anything; LineIndex restarts at 1, the value the read-back starts from.
  Tick();
  EXPECT_EQ(form->BurnStep, kStepReadBack);
  EXPECT_EQ(form->Run.LineIndex, 1);
  EXPECT_EQ(Requests().size(), 2u);
}

// The range 0x4002–0x40FF covers the second line, so it is neither joined to the first nor sent,
// and 0x4100 does not follow 0x4001, so it goes in a packet of its own.
TEST_F(Programming, AContiguousLineInTheExcludedRangeIsNotAppendedButPassedOver) {
  Exclude(0x4002, 0x40FF);
  Listing({"4000 11 22 ", "4002 33 ", "4100 44 "});
  EnterProgramming();
  Answer(ProgramReply(0x00));
  Answer(ProgramReply(0x00));

  Tick();
  ASSERT_EQ(Requests().size(), 1u);
  // Count 2: only the first line's two bytes travel.
  EXPECT_EQ(Requests()[0], Frame(0x01, {0x02, 0x00, 0x40, 0x11, 0x22}));
  Tick();
  // The tick that accepts the first packet also steps over the excluded line, landing on the line
  // at 0x4100.
  EXPECT_EQ(form->Run.LineIndex, 2);
  EXPECT_EQ(form->PB_BURN->Position(), 3);
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[1], Frame(0x01, {0x01, 0x00, 0x41, 0x44}));
  Tick();
  EXPECT_EQ(form->BurnStep, kStepReadBack);
}

TEST_F(Programming, LinesBelowTheRangeAndInTheExcludedRangeAreNeverSent) {
  Exclude(0x4800, 0x48FF);
  // With RomSize 0x1000 the range ends at 0x5000 and so starts at 0x4000, leaving 0x3000 below it;
  // 0x4800 and 0x4801 fall in the excluded range.
  Listing({"3000 01 ", "4000 11 ", "4800 22 ", "4801 33 ", "4900 44 "});
  EnterProgramming();
  Answer(ProgramReply(0x00));
  Answer(ProgramReply(0x00));

  // Line 0 is passed over in the first tick, the two excluded lines in the tick that accepts
  // line 1; each of the two ticks goes on to send the next line that is sent, so no tick
  // waits for an answer to a line that never went.
  const int ticks = TickUntil([&] { return form->BurnStep != kStepProgram; });
  // Three ticks: two that each send a packet and one that reads the second acceptance and leaves
  // programming.
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(Requests(), (std::vector<Bytes>{Frame(0x01, {0x01, 0x00, 0x40, 0x11}),
                                            Frame(0x01, {0x01, 0x00, 0x49, 0x44})}));
  const std::vector<uint64_t>& sent_us = scripted.device.request_times_us;
  ASSERT_EQ(sent_us.size(), 2u);
  // The second packet went out well inside kProgramFirstLimit_ms, converted here to microseconds,
  // after the first, so no answer was waited for on behalf of a skipped line.
  EXPECT_LT(sent_us[1] - sent_us[0], uint64_t{kProgramFirstLimit_ms} * 1000);
  EXPECT_EQ(form->Run.FailCount, 0);
  EXPECT_EQ(Status(), "UPS: Programming!");
  EXPECT_EQ(StatusColour(), clBlue);
  // Counting in status_history, not only the status shown now, checks that "No Response!" never
  // appeared during the run.
  EXPECT_EQ(std::count(status_history.begin(), status_history.end(), "No Response!"), 0);
  EXPECT_TRUE(form->Burning);
}

// Each case sets the address size and layout of the run; packet is every byte written to the line:
// 0x01, the command, the payload length, the payload and the low byte of the sum of all before it,
// e.g. 0x01+0x05+0x02+0x00+0x40+0xAA+0x55 = 0x148 gives 0x48.
TEST_F(Programming, ASingleLineGoesOutInTheLayoutOfTheRun) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    int32_t wide;
    const char* line;
    Bytes packet;
  } cases[] = {
      {"narrow", 2, 0, "4000 AA 55 ", {0x01, 0x01, 0x05, 0x02, 0x00, 0x40, 0xAA, 0x55, 0x48}},
      {"wide, 2-byte listing",
       2,
       1,
       "4000 AA 55 ",
       {0x01, 0x09, 0x06, 0x02, 0x00, 0x00, 0x40, 0xAA, 0x55, 0x51}},
      {"3-byte listing",
       3,
       0,
       "004000 AA 55 ",
       {0x01, 0x09, 0x06, 0x02, 0x00, 0x00, 0x40, 0xAA, 0x55, 0x51}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    Listing({c.line});
    // In the wide layout and with a 3-byte listing the command is 0x09 and the address takes three
    // bytes, bits 16–23 first and then the 16-bit address low byte first, so 0x4000 becomes 00 00
    // 40.
    form->AddrBytes = c.addr_bytes;
    form->WideAddress = c.wide;
    // Clearing the written bytes keeps the comparison to this case's packet alone.
    scripted.line.ClearHostWritten();
    EnterProgramming();
    Tick();
    // HostWritten is the raw line traffic, so header, length and sum are checked as well as the
    // payload.
    EXPECT_EQ(scripted.line.HostWritten(), c.packet);
    EXPECT_EQ(form->Run.LinesPerPacket, 1);
  }
}

// One resend scenario: burned and fails are the BurnedBytes and FailCount expected after the
// ticks, status and colour the status line then shown.
struct ResendCase {
  const char* name;
  int32_t wide;
  std::vector<Bytes> replies;  // the answers to the packets, in order; empty: silence
  int32_t burned;
  int32_t fails;
  const char* status;
  TColor colour;
};

// gtest prints a parameter through PrintTo, so failures name the case instead of dumping its
// fields.
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

class Resending : public Programming, public ::testing::WithParamInterface<ResendCase> {};

// Two lines of 2 and 3 data bytes that do not join.
TEST_P(Resending, CountsBurnedBytesOncePerAcceptedPacket) {
  const ResendCase& c = GetParam();
  form->WideAddress = c.wide;
  // 0x4000–0x4001 ends before 0x4010, so the lines do not join and each goes in its own packet.
  Listing({"4000 AA 55 ", "4010 01 02 03 "});
  EnterProgramming();
  for (const Bytes& reply : c.replies) Answer(reply);

  // One tick more than there are replies: the first tick finds no reply to read and sends the
  // first packet; each later one reads a reply and sends the next packet or the same one again.
  for (size_t tick = 0; tick <= c.replies.size(); ++tick) Tick();
  // BurnedBytes grows only when a packet is accepted: 2 after the first acceptance in the narrow
  // cases, and 0 in WideLayout, as the 128-byte test also shows for command 0x09.
  EXPECT_EQ(form->BurnedBytes, c.burned);
  EXPECT_EQ(form->Run.FailCount, c.fails);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(StatusColour(), c.colour);
  EXPECT_TRUE(form->Burning);
  // Whatever went wrong, the packet sent last is sent again.
  ASSERT_EQ(Requests().size(), c.replies.size() + 1);
  if (!c.replies.empty()) {
    EXPECT_EQ(Requests().back(), Requests()[Requests().size() - 2]);
  }
}

// An accepting program reply; kStray is a lone byte that does not start a frame, and kLostHeader a
// header byte with nothing after it.
const Bytes kAccept = StepFixture::ProgramReply(0x00);
const Bytes kStray = {0x02};
const Bytes kLostHeader = {0x01};

// The name generator turns each case's name into its test name, which gtest accepts only when made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Programming, Resending,
    ::testing::Values(
        // Bytes count when the UPS accepts their packet, never when it is sent or sent again.
        ResendCase{"FirstPacket", 0, {}, 0, 1, "UPS: Sections Cleard!", clBlue},
        ResendCase{"Silence", 0, {{}}, 0, 2, "No Response!", clRed},
        ResendCase{"Nak", 0, {{0x15}}, 0, 2, "Rx: NAK!", clRed},
        ResendCase{
            "SumError", 0, {StepFixture::WithBadSum(kAccept)}, 0, 2, "Rx: CheckSum Error!", clRed},
        ResendCase{"UnrecognisedStatus",
                   0,
                   {StepFixture::ProgramReply(0x35)},
                   0,
                   0,
                   "UPS: Sections Cleard!",
                   clBlue},
        ResendCase{
            "StrayByteAfterAcceptance", 0, {kAccept, kStray}, 2, 0, "UPS: Programming!", clBlue},
        ResendCase{"LostHeaderAfterAcceptance",
                   0,
                   {kAccept, kLostHeader},
                   2,
                   0,
                   "UPS: Programming!",
                   clBlue},
        ResendCase{"StrayByteAfterSilence", 0, {{}, kStray}, 0, 2, "No Response!", clRed},
        ResendCase{"WideLayout",
                   1,
                   {kAccept, StepFixture::ProgramReply(0x35)},
                   0,
                   0,
                   "UPS: Programming!",
                   clBlue}),
    [](const ::testing::TestParamInfo<ResendCase>& param_info) { return param_info.param.name; });

// One way programming can end: step, line_index, position and max are the BurnStep, LineIndex and
// progress expected afterwards, packets the requests sent and ticks how many it took.
struct HandOverCase {
  const char* name;
  std::vector<std::string> lines;
  bool read_back;
  int32_t step;
  int32_t line_index;
  int position;
  int max;
  size_t packets;
  int ticks;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class HandOver : public Programming, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOver, EndsProgrammingWithTheProgressTheNextStepExpects) {
  const HandOverCase& c = GetParam();
  for (const std::string& line : c.lines) form->MM_HEX->Lines.Add(line);
  // CB_READ selects what follows programming: with it the cases expect step 3 and progress back at
  // 0, without it step 4 and progress one short of its maximum.
  form->CB_READ->SetChecked(c.read_back);
  EnterProgramming();
  // Three acceptances, at least one for every packet any case sends; those not read stay queued.
  for (int i = 0; i < 3; ++i) Answer(ProgramReply(0x00));

  EXPECT_EQ(TickUntil([&] { return form->BurnStep != kStepProgram; }), c.ticks);
  EXPECT_EQ(form->BurnStep, c.step);
  EXPECT_EQ(form->Run.LineIndex, c.line_index);
  EXPECT_EQ(form->PB_BURN->Position(), c.position);
  EXPECT_EQ(form->PB_BURN->Max(), c.max);
  EXPECT_EQ(Requests().size(), c.packets);
  // With no packet sent, nothing at all may have been written to the line.
  if (c.packets == 0) {
    EXPECT_TRUE(scripted.line.HostWritten().empty());
  }
  EXPECT_EQ(form->Run.FailCount, 0);
  EXPECT_TRUE(form->Burning);
}

// RomSize 0x1000 is 64 blocks of 64 bytes; the range ends at 0x5000.
INSTANTIATE_TEST_SUITE_P(
    Programming, HandOver,
    ::testing::Values(
        HandOverCase{
            "AcceptedWithReadBack", {"4000 11 ", "4001 22 ", "4010 33 "}, true, 3, 1, 0, 3, 2, 3},
        HandOverCase{"AcceptedWithoutReadBack",
                     {"4000 11 ", "4001 22 ", "4010 33 "},
                     false,
                     4,
                     1,
                     4,
                     5,
                     2,
                     3},
        // The line at the range's end ends programming; the line inside after it is not sent.
        HandOverCase{
            "RangeEndWithReadBack", {"4000 11 ", "5000 22 ", "4800 33 "}, true, 3, 2, 0, 64, 1, 2},
        HandOverCase{"RangeEndWithoutReadBack",
                     {"4000 11 ", "5000 22 ", "4800 33 "},
                     false,
                     4,
                     2,
                     4,
                     5,
                     1,
                     2},
        HandOverCase{"LineBeyondTheRangeFirst", {"6000 11 ", "4000 22 "}, true, 3, 1, 0, 64, 0, 1},
        // ParseLine(0) finds no line: LineIndex 1 is past the line count 0.
        HandOverCase{"EmptyListingWithReadBack", {}, true, 3, 1, 0, 64, 0, 1},
        HandOverCase{"EmptyListingWithoutReadBack", {}, false, 4, 1, 1, 2, 0, 1}),
    [](const ::testing::TestParamInfo<HandOverCase>& param_info) { return param_info.param.name; });

// Each status here is a refusal: the packet goes out once more and the run stops, each with its
// own red message.
TEST_F(Programming, ARefusalSendsThePacketOnceMoreAndEndsTheRun) {
  const struct {
    uint8_t status;
    const char* message;
  } cases[] = {
      {0x10, "UPS: Operation Failed!"},
      {0x2F, "UPS: Vpp Voltage Out of Range!"},
      {0x40, "UPS: Incorrect Cmd/Para!"},
      {0x8A, "UPS: Busy!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    form->MM_HEX->Lines.Clear();
    Listing({"4000 AA 55 ", "4010 01 "});
    // Requests from the previous case are cleared, so the counts below are this case's own.
    scripted.device.requests.clear();
    EnterProgramming();
    // Only the refusal is queued; the repeat sent after it gets no answer within these ticks.
    Answer(ProgramReply(c.status));
    Tick();
    Tick();
    EXPECT_EQ(Status(), c.message);
    EXPECT_EQ(StatusColour(), clRed);
    EXPECT_FALSE(form->Burning);
    // LineIndex stays 0: a refused packet does not count its lines as done.
    EXPECT_EQ(form->Run.LineIndex, 0);
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[1], Requests()[0]);

    // The tick after Burning went false returns the sequencer to kNoRun and re-enables the burn
    // button, keeping the red message and sending nothing.
    Tick();  // the stop transition
    EXPECT_EQ(form->BurnStep, kNoRun);
    EXPECT_TRUE(form->BUT_BURN->Enabled());
    EXPECT_EQ(Status(), c.message);
    EXPECT_EQ(Requests().size(), 2u);
  }
}

TEST_F(Programming, FiveFailuresInARowEndTheRun) {
  const struct {
    const char* name;
    Bytes reply;
    const char* status;
  } cases[] = {
      {"silence", {}, "No Response!"},
      {"NAK", {0x15}, "Rx: NAK!"},
      {"sum error", WithBadSum(ProgramReply(0x00)), "Rx: CheckSum Error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    Listing({"4000 AA 55 "});
    scripted.device.requests.clear();
    EnterProgramming();
    // Six failing answers, one more than the five ticks read, so every tick meets the same fault.
    for (int i = 0; i < 6; ++i) Answer(c.reply);
    // Four ticks leave four failures counted and the run still going.
    for (int tick = 1; tick < 5; ++tick) Tick();
    EXPECT_TRUE(form->Burning);
    EXPECT_EQ(form->Run.FailCount, 4);
    // The fifth failure in a row stops the run and sets FailCount back to 0.
    Tick();
    EXPECT_FALSE(form->Burning);
    EXPECT_EQ(form->Run.FailCount, 0);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), clRed);
    ASSERT_EQ(Requests().size(), 5u);
    // All five requests are the same packet: a failure resends it and never moves on.
    for (const Bytes& packet : Requests()) EXPECT_EQ(packet, Requests()[0]);
    Tick();
    EXPECT_EQ(form->BurnStep, kNoRun);
    EXPECT_EQ(Requests().size(), 5u);
  }
}

// Two contiguous 64-byte lines join into a 128-byte packet that still goes in a single frame.
TEST_F(Programming, TwoJoinedLinesOfSixtyFourBytesFitOneFrame) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    int32_t wide;
    const char* first;
    const char* second;
    uint8_t command;
    Bytes address;
  } cases[] = {
      {"narrow", 2, 0, "4000", "4040", 0x01, {0x00, 0x40}},
      {"wide", 2, 1, "4000", "4040", 0x09, {0x00, 0x00, 0x40}},
      {"3-byte listing", 3, 0, "014000", "014040", 0x09, {0x01, 0x00, 0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    Listing({CountingLine(c.first, 64, 0), CountingLine(c.second, 64, 64)});
    form->AddrBytes = c.addr_bytes;
    form->WideAddress = c.wide;
    // StartAddr 0 and RomSize 0x20000 put both lines, up to 0x1407F in the 3-byte case, inside the
    // range.
    form->StartAddr = 0;
    form->RomSize = 0x20000;
    scripted.device.requests.clear();
    EnterProgramming();
    Answer(ProgramReply(0x00));
    Tick();

    // Payload: count 128, the address in the run's layout, then bytes 0 to 127 as CountingLine
    // made them.
    Bytes payload = {128};
    payload.insert(payload.end(), c.address.begin(), c.address.end());
    for (int k = 0; k < 128; ++k) payload.push_back(static_cast<uint8_t>(k));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0], Frame(c.command, payload));
    // The length byte at index 2 holds the whole payload, 131 bytes narrow or 132 wide, so it
    // still fits in one byte.
    EXPECT_EQ(Requests()[0][2], payload.size());
    Tick();
    // Only the narrow layout, command 0x01, adds to BurnedBytes.
    EXPECT_EQ(form->BurnedBytes, c.command == 0x01 ? 128 : 0);
    EXPECT_EQ(form->Run.LineIndex, 1);  // both lines accepted: the whole listing is done
    EXPECT_EQ(form->BurnStep, kStepReadBack);
  }
}

}  // namespace
