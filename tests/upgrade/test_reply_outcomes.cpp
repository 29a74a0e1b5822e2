// Every step of a run against every reply that is not a valid one: silence, a NAK, a stray
// byte, a lost header and a bad sum. One tick each, from a known state: what the status line
// shows and in which colour, how FailCount moves, where the run goes (BurnStep, and whether it
// goes on at all), and which requests the tick sends. Programming goes back to the line of the
// packet it sent only where the reply says the packet may not have arrived.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "StepFixture.h"
#include "serial/Protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;
using protocol::Command;

enum class Step { kInquiry, kErase, kProgramming, kBlockReadBack, kLineReadBack, kChecksum };
enum class Reply { kNone, kNak, kStrayByte, kLostHeader, kSumError };

// The requests of the steps, as the UPS receives them.
const Bytes kInquiry = {0x01, 0x08, 0x00, 0x09};
const Bytes kErase = {0x01, 0x03, 0x01, 0x01, 0x06};
// Programming: the packets of listing lines 0 and 1 (below).
const Bytes kPacketOfLine0 = FrameOf(Command::kProgram, {0x01, 0x00, 0x40, 0xA0});
const Bytes kPacketOfLine1 = FrameOf(Command::kProgram, {0x01, 0x10, 0x40, 0xB1});
// The first block of the image at 0x4000, and the read back of the second accepted packet of
// the 3-byte run (below).
const Bytes kFirstBlock = {0x01, 0x0D, 0x04, 0x40, 0x00, 0x00, 0x40, 0x92};
const Bytes kLine1ReadBack = FrameOf(Command::kReadBack, {0x01, 0x01, 0x10, 0x40});
// The expected sum of the checksum step's state (below): (0x1000 - 0x10) * 255 + 0x2345,
// of which the low 16 bits go, low byte first.
const Bytes kChecksum = FrameOf(Command::kChecksumComparison, {0x55, 0x03});

// What the status line shows before the tick: a text no step ever shows.
constexpr const char* kBefore = "(before the tick)";

struct OutcomeCase {
  const char* name;
  Step step;
  Reply reply;
  int32_t fails_before;
  std::vector<std::string> shown;  // the texts the status line took in the tick, in order
  TColor colour;                   // the status line's colour after the tick
  int32_t fails_after;             // after the end-of-tick rule
  int32_t burn_step;
  bool burning;
  std::vector<Bytes> requests;  // sent in the tick
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class ReplyOutcomes : public StepFixture, public ::testing::WithParamInterface<OutcomeCase> {
 protected:
  // The step's state, with one request outstanding.
  void Enter(Step step) {
    switch (step) {
      case Step::kInquiry:
        Listing({"4000 AA 55 "});
        EnterStep(kStepAddressInquiry);
        break;
      case Step::kErase:
        Listing({"4000 AA 55 "});
        EnterStep(kStepErase);
        form->EraseRequest = false;
        break;
      case Step::kProgramming:
        // Line 0 was sent; the line after it is already taken as the next, so that going
        // back to the line sent shows.
        Listing({"4000 A0 ", "4010 B1 ", "4020 C2 "});
        EnterProgramming();
        Vars().SentLine = 0;
        Vars().LineIndex = 1;
        Vars().LinesPerPacket = 1;
        Vars().PacketDataBytes = 1;
        break;
      case Step::kBlockReadBack:
        Listing({"4000 AA 55 "});
        ASSERT_TRUE(form->PrepareImage());
        EnterStep(kStepReadBack);
        break;
      case Step::kLineReadBack:
        Listing({"014000 AA BB ", "014010 01 "});
        form->AddrBytes = 3;
        form->StartAddr = 0;
        form->RomSize = 0xFFFF0000u;
        EnterStep(kStepReadBack);
        // Both lines were accepted and the first was read back: the request for the second
        // is outstanding.
        Vars().Check.Accepted = {{0x14000, {0xAA, 0xBB}}, {0x14010, {0x01}}};
        Vars().Check.ReadBack = TReadBackState::kReading;
        Vars().Check.Requests = PlanReadBack(Vars().Check.Accepted, 64);
        Vars().Check.NextRequest = 1;
        break;
      case Step::kChecksum:
        Listing({"4000 AA 55 "});
        form->BurnedBytes = 0x10;
        form->ImageSum = 0x2345;
        EnterStep(kStepChecksum);
        break;
    }
  }

  // The reply's bytes, as they come on the line.
  static Bytes BytesOf(Reply reply, Step step) {
    switch (reply) {
      case Reply::kNone:
        return {};
      case Reply::kNak:
        return {protocol::kNak};
      case Reply::kStrayByte:
        return {0x7F};
      case Reply::kLostHeader:
        return {protocol::kStartByte};
      case Reply::kSumError:
        return WithBadSum(GoodReply(step));
    }
    return {};
  }
  static Bytes GoodReply(Step step) {
    switch (step) {
      case Step::kInquiry:
        return Frame(0x08, {0x00, 0x40, 0xFF, 0x4F});
      case Step::kErase:
        return Frame(0x03, {0x00});
      case Step::kProgramming:
        return ProgramReply(0x00);
      case Step::kBlockReadBack:
        return ReadBackReply(Bytes(64, 0xFF));
      case Step::kLineReadBack:
        return ReadBackReply({0x01});
      case Step::kChecksum:
        return ChecksumReply(0x00);
    }
    return {};
  }
};

TEST_P(ReplyOutcomes, OneTick) {
  const OutcomeCase& c = GetParam();
  Enter(c.step);
  Vars().FailCount = c.fails_before;
  form->ShowStatus(kBefore, clBlue);
  status_history.clear();
  scripted.device.requests.clear();
  const Bytes reply = BytesOf(c.reply, c.step);
  if (!reply.empty()) scripted.line.DeviceSend(reply, scripted.clock.Now_us());

  Tick();
  EXPECT_EQ(status_history, c.shown);
  EXPECT_EQ(StatusColour(), c.colour);
  EXPECT_EQ(Vars().FailCount, c.fails_after);
  EXPECT_EQ(form->BurnStep, c.burn_step);
  EXPECT_EQ(form->Burning, c.burning);
  EXPECT_EQ(Requests(), c.requests);
  if (c.step == Step::kProgramming) {
    // Nothing that is not an acceptance counts bytes as programmed.
    EXPECT_EQ(form->BurnedBytes, 0);
  }
}

const std::vector<std::string> kNothing = {};
const std::string kInquiring = "Inquiring Start/End Address!";
const std::string kInquirySilence = "Inquiring Start Address: No Response!";
const std::string kSilence = "No Response!";
const std::string kNakText = "Rx: NAK!";
const std::string kSumText = "Rx: CheckSum Error!";

// Each case: its name, the step, the reply and FailCount before the tick; then the texts
// shown, the colour, FailCount after, BurnStep, whether the run goes on, and the requests sent.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sequencer, ReplyOutcomes,
    ::testing::Values(
        // --- Address inquiry: every reply that is not valid asks again, and the question
        // replaces what was shown; only a failure that ends the run leaves its message.
        OutcomeCase{"InquiryNoReplyFirst", Step::kInquiry, Reply::kNone, 0,
                    {kInquiring}, clBlue, 1, kStepAddressInquiry, true, {kInquiry}},
        OutcomeCase{"InquiryNoReplyAgain", Step::kInquiry, Reply::kNone, 1,
                    {kInquirySilence, kInquiring}, clBlue, 2, kStepAddressInquiry, true,
                    {kInquiry}},
        OutcomeCase{"InquiryNoReplyFifth", Step::kInquiry, Reply::kNone, 4,
                    {kInquirySilence}, clRed, 0, kStepAddressInquiry, false, {}},
        OutcomeCase{"InquiryNak", Step::kInquiry, Reply::kNak, 0,
                    {kNakText, kInquiring}, clBlue, 1, kStepAddressInquiry, true, {kInquiry}},
        OutcomeCase{"InquiryNakFifth", Step::kInquiry, Reply::kNak, 4,
                    {kNakText}, clRed, 0, kStepAddressInquiry, false, {}},
        OutcomeCase{"InquiryStrayByte", Step::kInquiry, Reply::kStrayByte, 1,
                    {kInquiring}, clBlue, 1, kStepAddressInquiry, true, {kInquiry}},
        OutcomeCase{"InquiryLostHeader", Step::kInquiry, Reply::kLostHeader, 1,
                    {kInquiring}, clBlue, 1, kStepAddressInquiry, true, {kInquiry}},
        OutcomeCase{"InquirySumError", Step::kInquiry, Reply::kSumError, 0,
                    {kSumText, kInquiring}, clBlue, 1, kStepAddressInquiry, true, {kInquiry}},
        OutcomeCase{"InquirySumErrorFifth", Step::kInquiry, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepAddressInquiry, false, {}},

        // --- Erase: a NAK is shown but not counted; the erase is asked for again after every
        // reply that is not valid, also after the failure that ends the run.
        OutcomeCase{"EraseNoReplyFirst", Step::kErase, Reply::kNone, 0,
                    kNothing, clBlue, 1, kStepErase, true, {kErase}},
        OutcomeCase{"EraseNoReplyAgain", Step::kErase, Reply::kNone, 1,
                    {kSilence}, clRed, 2, kStepErase, true, {kErase}},
        OutcomeCase{"EraseNoReplyFifth", Step::kErase, Reply::kNone, 4,
                    {kSilence}, clRed, 0, kStepErase, false, {kErase}},
        OutcomeCase{"EraseNak", Step::kErase, Reply::kNak, 0,
                    {kNakText}, clRed, 0, kStepErase, true, {kErase}},
        OutcomeCase{"EraseNakAfterFourFailures", Step::kErase, Reply::kNak, 4,
                    {kNakText}, clRed, 4, kStepErase, true, {kErase}},
        OutcomeCase{"EraseStrayByte", Step::kErase, Reply::kStrayByte, 1,
                    kNothing, clBlue, 1, kStepErase, true, {kErase}},
        OutcomeCase{"EraseLostHeader", Step::kErase, Reply::kLostHeader, 1,
                    kNothing, clBlue, 1, kStepErase, true, {kErase}},
        OutcomeCase{"EraseSumError", Step::kErase, Reply::kSumError, 0,
                    {kSumText}, clRed, 1, kStepErase, true, {kErase}},
        OutcomeCase{"EraseSumErrorFifth", Step::kErase, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepErase, false, {kErase}},

        // --- Programming: silence and a NAK go back to the line of the packet sent and send
        // it again; a stray byte, a lost header and a bad sum go on from the line taken.
        OutcomeCase{"ProgrammingNoReplyFirst", Step::kProgramming, Reply::kNone, 0,
                    kNothing, clBlue, 1, kStepProgram, true, {kPacketOfLine0}},
        OutcomeCase{"ProgrammingNoReplyAgain", Step::kProgramming, Reply::kNone, 1,
                    {kSilence}, clRed, 2, kStepProgram, true, {kPacketOfLine0}},
        OutcomeCase{"ProgrammingNoReplyFifth", Step::kProgramming, Reply::kNone, 4,
                    {kSilence}, clRed, 0, kStepProgram, false, {kPacketOfLine0}},
        OutcomeCase{"ProgrammingNak", Step::kProgramming, Reply::kNak, 0,
                    {kNakText}, clRed, 1, kStepProgram, true, {kPacketOfLine0}},
        OutcomeCase{"ProgrammingNakFifth", Step::kProgramming, Reply::kNak, 4,
                    {kNakText}, clRed, 0, kStepProgram, false, {kPacketOfLine0}},
        OutcomeCase{"ProgrammingStrayByte", Step::kProgramming, Reply::kStrayByte, 1,
                    kNothing, clBlue, 1, kStepProgram, true, {kPacketOfLine1}},
        OutcomeCase{"ProgrammingLostHeader", Step::kProgramming, Reply::kLostHeader, 1,
                    kNothing, clBlue, 1, kStepProgram, true, {kPacketOfLine1}},
        OutcomeCase{"ProgrammingSumError", Step::kProgramming, Reply::kSumError, 0,
                    {kSumText}, clRed, 1, kStepProgram, true, {kPacketOfLine1}},
        OutcomeCase{"ProgrammingSumErrorFifth", Step::kProgramming, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepProgram, false, {kPacketOfLine1}},

        // --- Block read-back: silence and a NAK are counted without a word and tolerated
        // twice; the third gives the read-back up for the checksum step, sending nothing,
        // which starts its own count.
        OutcomeCase{"BlockReadBackNoReplyFirst", Step::kBlockReadBack, Reply::kNone, 0,
                    kNothing, clBlue, 1, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackNoReplySecond", Step::kBlockReadBack, Reply::kNone, 1,
                    kNothing, clBlue, 2, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackNoReplyThird", Step::kBlockReadBack, Reply::kNone, 2,
                    kNothing, clBlue, 0, kStepChecksum, true, {}},
        OutcomeCase{"BlockReadBackNak", Step::kBlockReadBack, Reply::kNak, 1,
                    kNothing, clBlue, 2, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackNakThird", Step::kBlockReadBack, Reply::kNak, 2,
                    kNothing, clBlue, 0, kStepChecksum, true, {}},
        OutcomeCase{"BlockReadBackStrayByte", Step::kBlockReadBack, Reply::kStrayByte, 1,
                    kNothing, clBlue, 1, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackLostHeader", Step::kBlockReadBack, Reply::kLostHeader, 1,
                    kNothing, clBlue, 1, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackSumError", Step::kBlockReadBack, Reply::kSumError, 0,
                    {kSumText}, clRed, 1, kStepReadBack, true, {kFirstBlock}},
        OutcomeCase{"BlockReadBackSumErrorFifth", Step::kBlockReadBack, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepReadBack, false, {kFirstBlock}},

        // --- Read-back of accepted packets: judged as the block read-back.
        OutcomeCase{"LineReadBackNoReplyFirst", Step::kLineReadBack, Reply::kNone, 0,
                    kNothing, clBlue, 1, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackNoReplySecond", Step::kLineReadBack, Reply::kNone, 1,
                    kNothing, clBlue, 2, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackNoReplyThird", Step::kLineReadBack, Reply::kNone, 2,
                    kNothing, clBlue, 0, kStepChecksum, true, {}},
        OutcomeCase{"LineReadBackNak", Step::kLineReadBack, Reply::kNak, 1,
                    kNothing, clBlue, 2, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackNakThird", Step::kLineReadBack, Reply::kNak, 2,
                    kNothing, clBlue, 0, kStepChecksum, true, {}},
        OutcomeCase{"LineReadBackStrayByte", Step::kLineReadBack, Reply::kStrayByte, 1,
                    kNothing, clBlue, 1, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackLostHeader", Step::kLineReadBack, Reply::kLostHeader, 1,
                    kNothing, clBlue, 1, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackSumError", Step::kLineReadBack, Reply::kSumError, 0,
                    {kSumText}, clRed, 1, kStepReadBack, true, {kLine1ReadBack}},
        OutcomeCase{"LineReadBackSumErrorFifth", Step::kLineReadBack, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepReadBack, false, {kLine1ReadBack}},

        // --- Checksum comparison: every reply that is not valid asks again.
        OutcomeCase{"ChecksumNoReplyFirst", Step::kChecksum, Reply::kNone, 0,
                    kNothing, clBlue, 1, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumNoReplyAgain", Step::kChecksum, Reply::kNone, 1,
                    {kSilence}, clRed, 2, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumNoReplyFifth", Step::kChecksum, Reply::kNone, 4,
                    {kSilence}, clRed, 0, kStepChecksum, false, {kChecksum}},
        OutcomeCase{"ChecksumNak", Step::kChecksum, Reply::kNak, 0,
                    {kNakText}, clRed, 1, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumNakFifth", Step::kChecksum, Reply::kNak, 4,
                    {kNakText}, clRed, 0, kStepChecksum, false, {kChecksum}},
        OutcomeCase{"ChecksumStrayByte", Step::kChecksum, Reply::kStrayByte, 1,
                    kNothing, clBlue, 1, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumLostHeader", Step::kChecksum, Reply::kLostHeader, 1,
                    kNothing, clBlue, 1, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumSumError", Step::kChecksum, Reply::kSumError, 0,
                    {kSumText}, clRed, 1, kStepChecksum, true, {kChecksum}},
        OutcomeCase{"ChecksumSumErrorFifth", Step::kChecksum, Reply::kSumError, 4,
                    {kSumText}, clRed, 0, kStepChecksum, false, {kChecksum}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& param_info) { return param_info.param.name; });
// clang-format on

}  // namespace
