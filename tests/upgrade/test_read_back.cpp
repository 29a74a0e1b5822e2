// The read-back comparison (blocks against the target image, or lines against the listing)
// and the checksum comparison that ends a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "StepFixture.h"
#include "upgrade/Sequencer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the sequencer in the state programming leaves behind and starts the read-back there, either
// block by block against the image or packet by packet against Check.Accepted.
class ReadBack : public StepFixture {
 protected:
  // The block read-back as programming hands it over after acceptance: the progress bar at 0
  // of the line count.
  void EnterBlockReadBack(uint32_t rom_size) {
    // PrepareImage builds ImageBuf from the listing for this RomSize; the block read-back compares
    // every reply against it, so it must succeed.
    form->RomSize = rom_size;
    ASSERT_TRUE(form->PrepareImage());
    EnterReadBack();
  }
  // The read-back of a run with 3-byte addresses, after the UPS accepted the packets
  // `accepted`.
  void EnterLineReadBack(std::vector<TSentPacket> accepted) {
    // With 3-byte addresses the read-back goes by the accepted packets rather than by image
    // blocks, as the tests below show.
    form->AddrBytes = 3;
    form->WideAddress = 1;
    EnterReadBack();
    // Accepted, set once the step is entered, is the list the line read-back walks: its addresses
    // are asked for and its bytes are what replies must match.
    Vars().Check.Accepted = std::move(accepted);
  }
  void EnterReadBack() {
    // Progress as programming hands it over: maximum the line count, position 0; the read-back
    // keeps that maximum.
    form->PB_BURN->SetMax(form->MM_HEX->Lines.Count());
    form->PB_BURN->SetPosition(0);
    form->ShowStatus("UPS: Programming!", clBlue);
    // LineIndex 1 is what programming leaves at hand-over.
    form->Run.LineIndex = 1;
    // Clearing the log keeps Requests to what the read-back itself asks.
    scripted.device.requests.clear();
    EnterStep(kStepReadBack);
  }
  void Restart(std::initializer_list<std::string> lines) {
    form->MM_HEX->Lines.Clear();
    Listing(lines);
  }
  // Bytes of the target image.
  Bytes Image(uint32_t offset, uint32_t count) const {
    // offset counts from the image's start, which holds address 0x4000 in these tests, so
    // Image(64, 64) is the block at 0x4040.
    const uint8_t* image = form->ImageBuf.get();
    return Bytes(image + offset, image + offset + count);
  }
};

TEST_F(ReadBack, AsksForConsecutiveBlocksWithAddressBits16To23AtZero) {
  for (const int32_t wide : {0, 1}) {
    SCOPED_TRACE(wide);
    Restart({"4000 12 34 56 "});
    form->WideAddress = wide;
    EnterBlockReadBack(0x1000);
    // Only the first block's reply is queued; the first tick reads nothing because programming
    // sent nothing.
    Answer(ReadBackReply(Image(0, 64)));

    Tick();  // programming sent nothing: silence, not shown
    // That silence still counts: FailCount 1.
    EXPECT_EQ(form->Run.FailCount, 1);
    EXPECT_EQ(Status(), "UPS: Programming!");
    Tick();
    // Each request: 0x01, command 0x0D, length 4, count 0x40, then bits 16–23 of the address (0),
    // its low and middle bytes, and the sum, e.g. 0x01+0x0D+0x04+0x40+0x00+0x00+0x40 = 0x92; the
    // block at 0x4040 makes 0xD2.
    EXPECT_EQ(Requests(), (std::vector<Bytes>{{0x01, 0x0D, 0x04, 0x40, 0x00, 0x00, 0x40, 0x92},
                                              {0x01, 0x0D, 0x04, 0x40, 0x00, 0x40, 0x40, 0xD2}}));
    // A matching block moves ReadOffset by 64 and progress by one, and sets FailCount back to 0.
    EXPECT_EQ(form->ReadOffset, 64u);
    EXPECT_EQ(form->PB_BURN->Position(), 1);
    EXPECT_EQ(form->Run.FailCount, 0);
    EXPECT_EQ(Status(), "UPS: Reading!");
    EXPECT_EQ(StatusColour(), clBlue);
  }
}

TEST_F(ReadBack, TheFirstBlockReadsBack0xFFAtItsFirstTwoBytes) {
  // The image's first two bytes read back as 0xFF whatever the listing holds there, while the
  // block after the listed bytes must hold the empty value chosen in CB_Default.
  const struct {
    const char* name;
    int empty_value_index;  // CB_Default: 0x00 or 0xFF
    Bytes head;             // the reply's first bytes; the rest repeats the last of them
    bool equal;
  } cases[] = {
      {"as the image", 1, {0xFF, 0xFF, 0x56, 0xFF}, true},
      {"as the listing", 1, {0x12, 0x34, 0x56, 0xFF}, false},
      {"empty value 0x00", 0, {0xFF, 0xFF, 0x56, 0x00}, true},
      {"0xFF where 0x00 is empty", 0, {0xFF, 0xFF, 0x56, 0xFF}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart({"4000 12 34 56 "});
    // Item 0 makes 0x00 the empty value, item 1 0xFF.
    form->CB_Default->SetItemIndex(c.empty_value_index);
    EnterBlockReadBack(0x1000);
    // The block is filled with head's last byte and head is copied over its start, so 0x4003
    // onwards reads back as that byte.
    Bytes block(64, c.head.back());
    std::copy(c.head.begin(), c.head.end(), block.begin());
    Answer(ReadBackReply(block));
    Tick();
    Tick();
    if (c.equal) {
      EXPECT_EQ(form->ReadOffset, 64u);
      EXPECT_EQ(Status(), "UPS: Reading!");
      EXPECT_EQ(StatusColour(), clBlue);
      EXPECT_EQ(form->Run.FailCount, 0);
    } else {
      // On a mismatch the offset stays, one failure counts, the red message shows and the same
      // block is asked for again.
      EXPECT_EQ(form->ReadOffset, 0u);
      EXPECT_EQ(Status(), "Rx: Reading Comparison Error!");
      EXPECT_EQ(StatusColour(), clRed);
      EXPECT_EQ(form->Run.FailCount, 1);
      ASSERT_EQ(Requests().size(), 2u);
      EXPECT_EQ(Requests()[1], Requests()[0]);
    }
  }
}

TEST_F(ReadBack, ABlockReplyOfAnotherShapeIsAskedForAgain) {
  // Replies of the wrong size or command are passed over: FailCount ends at 0, the status stays
  // and the block is asked for again; only a reply longer than 252 bytes counts, as a sum error on
  // top of the first tick's silence, hence 2.
  const struct {
    const char* name;
    Bytes reply;
    int32_t fails;
    const char* status;
  } cases[] = {
      {"32 bytes", ReadBackReply(Bytes(32, 0xFF)), 0, "UPS: Programming!"},
      {"another command", Frame(0x0C, Bytes(64, 0xFF)), 0, "UPS: Programming!"},
      {"252 bytes: the most the buffer holds", ReadBackReply(Bytes(252, 0xFF)), 0,
       "UPS: Programming!"},
      // Longer than the buffer holds: read off the line, stored nowhere, a sum error.
      {"253 bytes", ReadBackReply(Bytes(253, 0xFF)), 2, "Rx: CheckSum Error!"},
      {"255 bytes", ReadBackReply(Bytes(255, 0xFF)), 2, "Rx: CheckSum Error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart({"4000 12 34 56 "});
    EnterBlockReadBack(0x1000);
    Answer(c.reply);
    // A proper reply waits behind the odd one and is read by the third tick.
    Answer(ReadBackReply(Image(0, 64)));
    Tick();
    Tick();
    EXPECT_EQ(form->ReadOffset, 0u);
    EXPECT_EQ(form->Run.FailCount, c.fails);
    EXPECT_EQ(Status(), c.status);
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[1], Requests()[0]);
    Tick();  // the same block, answered properly
    EXPECT_EQ(form->ReadOffset, 64u);
  }
}

TEST_F(ReadBack, ABlockThatKeepsDifferingEndsTheRunInRed) {
  Listing({"4000 12 34 56 "});
  EnterBlockReadBack(0x1000);
  // One bit flipped at byte 10 makes every reply for block 0 differ from the image.
  Bytes wrong = Image(0, 64);
  wrong[10] ^= 0x01;
  // One reply more than the ticks below read.
  for (int i = 0; i <= kMaxComparisonRepeats; ++i) Answer(ReadBackReply(wrong));

  // The first tick reads nothing and asks for block 0; each later tick reads one differing reply
  // and asks again.
  Tick();
  for (int repeat = 1; repeat < kMaxComparisonRepeats; ++repeat) {
    Tick();
    ASSERT_TRUE(form->Burning) << "after " << repeat << " different blocks";
  }
  // The kMaxComparisonRepeats-th differing reply in a row ends the run, with ReadOffset still 0.
  Tick();
  EXPECT_FALSE(form->Burning);
  EXPECT_EQ(Status(), "Rx: Reading Comparison Error!");
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_EQ(form->ReadOffset, 0u);
  Tick();  // the stop transition
  EXPECT_EQ(form->BurnStep, kNoRun);
  EXPECT_EQ(Status(), "Rx: Reading Comparison Error!");
  EXPECT_EQ(StatusColour(), clRed);
}

TEST_F(ReadBack, OnlyDifferencesInARowCountTowardTheLimit) {
  Listing({"4000 12 34 56 ", "4040 77 "});
  EnterBlockReadBack(0x80);
  // Each block first differs kMaxComparisonRepeats - 1 times, one short of the limit, then
  // matches.
  for (const uint32_t offset : {0u, 64u}) {
    Bytes wrong = Image(offset, 64);
    wrong[63] ^= 0x01;
    for (int i = 1; i < kMaxComparisonRepeats; ++i) Answer(ReadBackReply(wrong));
    Answer(ReadBackReply(Image(offset, 64)));
  }
  const int ticks = TickUntil([&] { return form->BurnStep != kStepReadBack || !form->Burning; });
  // One tick to ask, then kMaxComparisonRepeats ticks per block; a match starts the count again,
  // so the run reaches the checksum step.
  EXPECT_EQ(ticks, 1 + 2 * kMaxComparisonRepeats);
  EXPECT_TRUE(form->Burning);
  EXPECT_EQ(form->BurnStep, kStepChecksum);
}

TEST_F(ReadBack, TheLastBlockOfAnUnevenImageAsksForTheBytesLeft) {
  const struct {
    const char* name;
    size_t length;    // of the reply to the last block: the image's bytes, then 0xFF
    bool last_wrong;  // the reply's last byte differs from the image
    bool complete;
    const char* status;
  } cases[] = {
      {"the 16 bytes left", 16, false, true, "UPS: Reading!"},
      {"a whole block", 64, false, false, "UPS: Reading!"},
      {"16 bytes, the last different", 16, true, false, "Rx: Reading Comparison Error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart({"4000 12 34 56 ", "4040 77 88 "});
    // RomSize 0x50 is one full block and 16 bytes more, so the second request asks for 0x10 bytes
    // at 0x4040.
    EnterBlockReadBack(0x50);
    const Bytes image_left = Image(64, 16);
    Bytes last(c.length, 0xFF);
    // The reply starts with the image's 16 bytes; any further bytes stay 0xFF.
    std::copy_n(image_left.begin(), std::min(image_left.size(), last.size()), last.begin());
    if (c.last_wrong) last.back() ^= 0x01;
    Answer(ReadBackReply(Image(0, 64)));
    Answer(ReadBackReply(last));
    Tick();
    Tick();
    ASSERT_EQ(Requests().size(), 2u);
    // Length 4, count 0x10, address 0x4040; sum 0x01+0x0D+0x04+0x10+0x00+0x40+0x40 = 0xA2.
    EXPECT_EQ(Requests()[1], (Bytes{0x01, 0x0D, 0x04, 0x10, 0x00, 0x40, 0x40, 0xA2}));
    Tick();
    EXPECT_EQ(Status(), c.status);
    // Only exactly the 16 matching bytes end the read-back at 0x50 and hand over without a further
    // request; a whole block or a wrong byte gets the last block asked for again.
    if (c.complete) {
      EXPECT_EQ(form->ReadOffset, 0x50u);
      EXPECT_EQ(form->BurnStep, kStepChecksum);
      EXPECT_EQ(Requests().size(), 2u);
    } else {
      EXPECT_EQ(form->ReadOffset, 64u);
      ASSERT_EQ(Requests().size(), 3u);
      EXPECT_EQ(Requests()[2], Requests()[1]);
    }
  }
}

// A packet's bytes must all come back as sent: a reply shorter than the request leaves bytes
// unread and is no match, however its bytes compare.
TEST_F(ReadBack, AnAcceptedPacketIsComparedWhole) {
  const struct {
    const char* name;
    Bytes data;
    bool equal;
  } cases[] = {
      {"as sent", {0x11, 0x22, 0x33}, true},
      {"shorter", {0x11, 0x22}, false},
      {"shorter and different", {0x11, 0x99}, false},
      {"the last byte different", {0x11, 0x22, 0x34}, false},
      {"longer", {0x11, 0x22, 0x33, 0x44}, false},
      {"longer than any line", Bytes(100, 0x11), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two accepted packets: 3 bytes at 0x4010 and 1 byte at 0x4020.
    EnterLineReadBack({{0x4010, {0x11, 0x22, 0x33}}, {0x4020, {0x44}}});
    Answer(ReadBackReply(c.data));
    Tick();  // programming sent nothing: silence, not shown; the first request
    ASSERT_EQ(Requests().size(), 1u);
    // Count 3 and address 0x4010 as bits 16–23 (0), low byte 0x10 and middle byte 0x40.
    EXPECT_EQ(Requests()[0], Frame(0x0D, {0x03, 0x00, 0x10, 0x40}));
    EXPECT_EQ(form->PB_BURN->Max(), 2);  // one request per packet
    Tick();
    ASSERT_EQ(Requests().size(), 2u);
    if (c.equal) {
      EXPECT_EQ(Vars().Check.BytesVerified, 3u);
      EXPECT_EQ(form->Run.FailCount, 0);
      EXPECT_EQ(form->PB_BURN->Position(), 1);
      EXPECT_EQ(Status(), "UPS: Reading!");
      EXPECT_EQ(StatusColour(), clBlue);
      EXPECT_EQ(Requests()[1], Frame(0x0D, {0x01, 0x00, 0x20, 0x40}));
    } else {
      EXPECT_EQ(Vars().Check.BytesVerified, 0u);
      // A mismatch counts one failure on top of the first tick's silence, verifies nothing and
      // asks for the same packet again.
      EXPECT_EQ(form->Run.FailCount, 2);
      EXPECT_EQ(form->PB_BURN->Position(), 0);
      EXPECT_EQ(Status(), "Rx: Reading Comparison Error!");
      EXPECT_EQ(StatusColour(), clRed);
      EXPECT_EQ(Requests()[1], Requests()[0]);
    }
  }
}

// Whatever ends programming and whatever the address width, the read-back asks for every
// packet the UPS accepted, the one with the listing's first line too, and nothing else.
TEST_F(ReadBack, EveryAcceptedPacketIsReadBackTheFirstLineToo) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    std::vector<std::string> lines;
    bool exclude_5000;
    std::vector<Bytes> program_requests;
    std::vector<Bytes> read_requests;
  } cases[] = {
      {"the last packet accepted",
       3,
       {"004100 11 ", "004110 22 "},
       false,
       {Frame(0x09, {0x01, 0x00, 0x00, 0x41, 0x11}), Frame(0x09, {0x01, 0x00, 0x10, 0x41, 0x22})},
       {Frame(0x0D, {0x01, 0x00, 0x00, 0x41}), Frame(0x0D, {0x01, 0x00, 0x10, 0x41})}},
      {"an excluded tail",
       3,
       {"004100 11 ", "004110 22 ", "005000 33 ", "005010 44 "},
       true,
       {Frame(0x09, {0x01, 0x00, 0x00, 0x41, 0x11}), Frame(0x09, {0x01, 0x00, 0x10, 0x41, 0x22})},
       {Frame(0x0D, {0x01, 0x00, 0x00, 0x41}), Frame(0x0D, {0x01, 0x00, 0x10, 0x41})}},
      {"4-byte addresses",
       4,
       {"00014100 11 ", "00014110 22 "},
       false,
       {Frame(0x09, {0x01, 0x01, 0x00, 0x41, 0x11}), Frame(0x09, {0x01, 0x01, 0x10, 0x41, 0x22})},
       {Frame(0x0D, {0x01, 0x01, 0x00, 0x41}), Frame(0x0D, {0x01, 0x01, 0x10, 0x41})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    form->AddrBytes = c.addr_bytes;
    form->WideAddress = 1;
    form->RomSize = 0x20000;
    // In the excluded-tail case the lines at 0x5000 and 0x5010 are never programmed, so the
    // read-back must not ask for them either.
    Exclude(c.exclude_5000 ? 0x5000 : 0xFFFFFF, c.exclude_5000 ? 0x5FFF : 0);
    for (const std::string& line : c.lines) form->MM_HEX->Lines.Add(line);
    form->MM_HEX->LinesChanged();
    scripted.device.requests.clear();
    EnterProgramming();
    // One acceptance per expected packet, then one read-back reply per packet and the checksum
    // verdict, in the order the run asks.
    for (size_t i = 0; i < c.program_requests.size(); ++i) Answer(ProgramReply(0x00));
    Answer(ReadBackReply({0x11}));
    Answer(ReadBackReply({0x22}));
    Answer(ChecksumReply(0x00));
    TickUntil([&] { return !form->Burning; });

    std::vector<Bytes> expected = c.program_requests;
    expected.insert(expected.end(), c.read_requests.begin(), c.read_requests.end());
    // One request more than programming and read-back: the checksum request, with command 0x06 at
    // index 1.
    ASSERT_EQ(Requests().size(), expected.size() + 1);
    EXPECT_EQ(std::vector<Bytes>(Requests().begin(), Requests().end() - 1), expected);
    EXPECT_EQ(Requests().back()[1], 0x06);
    // Two packets of one byte each: two bytes sent and both verified.
    EXPECT_EQ(Vars().Check.BytesSent(), 2u);
    EXPECT_EQ(Vars().Check.BytesVerified, 2u);
    EXPECT_EQ(Status(), "UPS: Checksum Comparison OK!");
    EXPECT_EQ(StatusColour(), clBlue);
    Tick();  // the stop transition
  }
}

// A packet can carry two joined lines, 128 bytes; each request asks for at most one block's
// worth, and the progress range counts the requests.
TEST_F(ReadBack, AskForAtMost64BytesARequest) {
  // joined stands for a packet of two 64-byte lines, odd for one whose length is not a multiple of
  // 64.
  Bytes joined(128);
  Bytes odd(100);
  for (size_t i = 0; i < joined.size(); ++i) joined[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<uint8_t>(i * 3 + 1);
  EnterLineReadBack({{0x14000, joined}, {0x15000, odd}});
  Answer(ReadBackReply(Bytes(joined.begin(), joined.begin() + 64)));
  Answer(ReadBackReply(Bytes(joined.begin() + 64, joined.end())));
  Answer(ReadBackReply(Bytes(odd.begin(), odd.begin() + 64)));
  Answer(ReadBackReply(Bytes(odd.begin() + 64, odd.end())));

  TickUntil([&] { return form->BurnStep != kStepReadBack; });
  // 128 bytes at 0x14000 take two requests of 0x40; 100 bytes at 0x15000 take 0x40 and then 0x24
  // (36) at 0x15040.
  EXPECT_EQ(Requests(),
            (std::vector<Bytes>{
                Frame(0x0D, {0x40, 0x01, 0x00, 0x40}), Frame(0x0D, {0x40, 0x01, 0x40, 0x40}),
                Frame(0x0D, {0x40, 0x01, 0x00, 0x50}), Frame(0x0D, {0x24, 0x01, 0x40, 0x50})}));
  EXPECT_EQ(form->PB_BURN->Max(), 4);
  EXPECT_EQ(form->PB_BURN->Position(), 4);
  // 128 + 100 = 228 bytes verified.
  EXPECT_EQ(Vars().Check.BytesVerified, 228u);
  EXPECT_EQ(Vars().Check.ReadBack, TReadBackState::kComplete);
  EXPECT_EQ(form->BurnStep, kStepChecksum);
  EXPECT_TRUE(form->Burning);
}

// The UPS holds the first two bytes of its area back until the checksum comparison: there,
// and only there, a byte may read back erased, as the block read-back takes it.
TEST_F(ReadBack, OnlyTheHeldStartBytesMayReadBackErased) {
  // At 0x4000 either of the first two bytes may read back 0xFF; the third byte may not, nor any
  // byte of a packet at 0x4100.
  const struct {
    const char* name;
    uint32_t address;
    Bytes data;
    bool equal;
  } cases[] = {
      {"as sent", 0x4000, {0xAA, 0xBB, 0xCC}, true},
      {"the two held bytes erased", 0x4000, {0xFF, 0xFF, 0xCC}, true},
      {"one held byte erased", 0x4000, {0xFF, 0xBB, 0xCC}, true},
      {"the byte after them erased", 0x4000, {0xAA, 0xBB, 0xFF}, false},
      {"erased elsewhere", 0x4100, {0xFF, 0xFF, 0xCC}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterLineReadBack({{c.address, {0xAA, 0xBB, 0xCC}}});
    Answer(ReadBackReply(c.data));
    Tick();
    Tick();
    // A mismatch keeps the run in the read-back with nothing verified; a match hands over with all
    // three bytes counted.
    EXPECT_EQ(form->BurnStep, c.equal ? kStepChecksum : kStepReadBack);
    EXPECT_EQ(Vars().Check.BytesVerified, c.equal ? 3u : 0u);
  }
}

TEST_F(ReadBack, NothingAcceptedHandsOverAtTheFirstTick) {
  // With no packet accepted there is nothing to ask: the first tick goes straight to the checksum
  // without writing to the line.
  EnterLineReadBack({});
  Answer(ChecksumReply(0x00));
  Tick();
  EXPECT_EQ(form->BurnStep, kStepChecksum);
  EXPECT_TRUE(scripted.line.HostWritten().empty());
  TickUntil([&] { return !form->Burning; });
  EXPECT_EQ(Status(), "UPS: Checksum Comparison OK!");
  EXPECT_EQ(StatusColour(), clBlue);
}

// A read-back given up (a third NAK or silence in a row) goes on to the checksum
// comparison, so that the UPS can still confirm its image; but the run ends blue only when
// every programmed byte was read back as sent before: what was not read back is not verified.
TEST_F(ReadBack, AReadBackGivenUpEndsBlueOnlyWhenEveryProgrammedByteMatched) {
  // The two tails of the red messages: after a NAK the message also suggests running without
  // Reading Comparison, after silence it does not.
  const std::string nak =
      " programmed bytes matched, though it confirmed the checksum; run the upgrade again "
      "(without Reading Comparison if this UPS cannot read back)";
  const std::string silent =
      " programmed bytes matched, though it confirmed the checksum; run the upgrade again";
  const Bytes kNakReply = {protocol::kNak};
  const struct {
    const char* name;
    int32_t addr_bytes;
    size_t good_replies;  // before the fault: blocks of the image, or the packets as sent
    std::vector<Bytes> fault;
    std::string status;
    TColor colour;
  } cases[] = {
      // The read-back's first tick meets no reply (nothing was asked yet): two NAKs then give
      // it up; after a matching reply it takes three.
      {"blocks, NAKs",
       2,
       0,
       {kNakReply, kNakReply},
       "Not verified: the UPS refused the read-back after 0 of 3" + nak,
       clRed},
      {"blocks, silences",
       2,
       0,
       {{}, {}},
       "Not verified: the UPS stopped answering the read-back after 0 of 3" + silent,
       clRed},
      // Blocks 0 to 4 hold every programmed byte; the rest of the area was never written.
      {"blocks, NAKs after the last programmed byte",
       2,
       5,
       {kNakReply, kNakReply, kNakReply},
       "UPS: Upgrade OK!",
       clBlue},
      {"packets, NAKs after the first",
       3,
       1,
       {kNakReply, kNakReply, kNakReply},
       "Not verified: the UPS refused the read-back after 2 of 3" + nak,
       clRed},
      {"packets, silences",
       3,
       0,
       {{}, {}},
       "Not verified: the UPS stopped answering the read-back after 0 of 3" + silent,
       clRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->AddrBytes = c.addr_bytes;
    // 2-byte runs read back blocks of the image; 3-byte runs read back the packets in Accepted.
    if (c.addr_bytes == 2) {
      Restart({"4100 12 34 ", "4110 56 "});
      EnterBlockReadBack(0x1000);
    } else {
      Restart({"004100 12 34 ", "004110 56 "});
      EnterReadBack();
    }
    // The same two packets, 3 bytes in all, are set for both kinds, so the messages count "of 3".
    Vars().Check.Accepted = {{0x4100, {0x12, 0x34}}, {0x4110, {0x56}}};
    for (size_t i = 0; i < c.good_replies; ++i) {
      // Good replies are whole image blocks or the packets' data as sent.
      Answer(ReadBackReply(c.addr_bytes == 2 ? Image(static_cast<uint32_t>(64 * i), 64)
                                             : Vars().Check.Accepted[i].Data));
    }
    for (const Bytes& reply : c.fault) Answer(reply);
    // The checksum verdict is queued after the fault, so the run still reaches the checksum
    // comparison and gets a match.
    Answer(ChecksumReply(0x00));
    TickUntil([&] { return form->BurnStep == kStepChecksum; });
    // The read-back handed over to the checksum without completing.
    EXPECT_NE(Vars().Check.ReadBack, TReadBackState::kComplete);
    TickUntil([&] { return !form->Burning; });
    EXPECT_EQ(Requests().back()[1], 0x06);  // the UPS was asked to confirm its image
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), c.colour);
    Tick();  // the stop transition
  }
}

TEST_F(ReadBack, ProgressKeepsTheMaximumThatProgrammingSet) {
  Listing({"4000 11 ", "4010 22 ", "4040 33 "});
  // RomSize 0x80 makes two blocks, while the listing has three lines.
  form->RomSize = 0x80;
  ASSERT_TRUE(form->PrepareImage());
  EnterProgramming();
  for (int i = 0; i < 3; ++i) Answer(ProgramReply(0x00));
  Answer(ReadBackReply(Image(0, 64)));
  Answer(ReadBackReply(Image(64, 64)));
  Answer(ChecksumReply(0x00));

  TickUntil([&] { return form->BurnStep == kStepChecksum; });
  EXPECT_EQ(form->PB_BURN->Max(), 3);  // the line count, not the two blocks
  // Position counts the two blocks read against the line-count maximum; the checksum verdict then
  // fills it to 3.
  EXPECT_EQ(form->PB_BURN->Position(), 2);
  TickUntil([&] { return !form->Burning; });
  EXPECT_EQ(Status(), "UPS: Upgrade OK!");
  EXPECT_EQ(form->PB_BURN->Position(), 3);
  EXPECT_EQ(form->PB_BURN->Max(), 3);
  // Three packets, two blocks, and the sum: (0x80 - 3) x 255 + 0x7CE9 = 0xF96C.
  ASSERT_EQ(Requests().size(), 6u);
  EXPECT_EQ(Requests()[3], (Bytes{0x01, 0x0D, 0x04, 0x40, 0x00, 0x00, 0x40, 0x92}));
  EXPECT_EQ(Requests()[4], (Bytes{0x01, 0x0D, 0x04, 0x40, 0x00, 0x40, 0x40, 0xD2}));
  // Command 0x06 with the 16-bit sum 0xF96C low byte first; 0x01+0x06+0x02+0x6C+0xF9 = 0x16E gives
  // the last byte 0x6E.
  EXPECT_EQ(Requests()[5], (Bytes{0x01, 0x06, 0x02, 0x6C, 0xF9, 0x6E}));
}

// Puts the sequencer straight into the checksum step with known sums and progress.
class Checksum : public StepFixture {
 protected:
  void EnterChecksum(int32_t addr_bytes) {
    form->AddrBytes = addr_bytes;
    form->RomSize = 0x1000;
    form->BurnedBytes = 0x0F00;
    form->ImageSum = 0x2345;
    // Progress 4 of 10 and the blue "UPS: Reading!" show whether the verdict moves them: a match
    // fills the bar to 10, a failure leaves it at 4.
    form->PB_BURN->SetMax(10);
    form->PB_BURN->SetPosition(4);
    form->ShowStatus("UPS: Reading!", clBlue);
    scripted.device.requests.clear();
    scripted.line.ClearHostWritten();
    EnterStep(kStepChecksum);
  }
  // The request each case expects: command 0x06, two value bytes low byte first, and 0x70, the low
  // byte of 0x01+0x06+0x02+0x45+0x22.
  const Bytes kRequest = {0x01, 0x06, 0x02, 0x45, 0x22, 0x70};
};

TEST_F(Checksum, TwoByteRunsWaitForTheVerdictToo) {
  // Two-byte runs also send the request and end only on the reply, and a match there shows "UPS:
  // Upgrade OK!" rather than the comparison message.
  const struct {
    const char* name;
    Bytes reply;
    const char* status;
    TColor colour;
    int position;
  } cases[] = {
      {"match", ChecksumReply(0x00), "UPS: Upgrade OK!", clBlue, 10},
      {"refused", ChecksumReply(0x01), "UPS: Checksum Comparison Failed!", clRed, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterChecksum(2);
    scripted.line.ClearHostWritten();
    Answer(c.reply);
    Tick();  // the request
    EXPECT_EQ(scripted.line.HostWritten(), kRequest);
    EXPECT_TRUE(form->Burning);
    Tick();  // the verdict
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), c.colour);
    EXPECT_EQ(form->BurnStep, kStepFinished);
    EXPECT_FALSE(form->Burning);
    EXPECT_EQ(form->PB_BURN->Position(), c.position);
    Tick();  // the stop transition
    EXPECT_EQ(form->BurnStep, kNoRun);
  }
}

TEST_F(Checksum, OtherRunsWaitForTheVerdict) {
  // Any reply other than a checksum reply with status 0x00, even one of another command or with no
  // payload, ends the run as a failed comparison with no failure counted.
  const struct {
    const char* name;
    Bytes reply;
    const char* status;
    TColor colour;
    int position;
  } cases[] = {
      {"match", ChecksumReply(0x00), "UPS: Checksum Comparison OK!", clBlue, 10},
      {"mismatch", ChecksumReply(0x01), "UPS: Checksum Comparison Failed!", clRed, 4},
      {"another command", Frame(0x0D, {0x00}), "UPS: Checksum Comparison Failed!", clRed, 4},
      {"no payload", Frame(0x06, {}), "UPS: Checksum Comparison Failed!", clRed, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterChecksum(3);
    Answer(c.reply);
    Tick();
    EXPECT_EQ(scripted.line.HostWritten(), kRequest);
    EXPECT_TRUE(form->Burning);
    EXPECT_EQ(Status(), "UPS: Reading!");
    Tick();
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), c.colour);
    EXPECT_EQ(form->PB_BURN->Position(), c.position);
    EXPECT_EQ(form->BurnStep, kStepFinished);
    EXPECT_FALSE(form->Burning);
    EXPECT_EQ(form->Run.FailCount, 0);
    // One request only: a failed verdict is not asked for again.
    EXPECT_EQ(Requests().size(), 1u);
    Tick();  // the stop transition
  }
}

TEST_F(Checksum, ALateValidReplyIsTakenAsTheVerdict) {
  // A reply already waiting when the step starts is taken as the verdict, and the request is never
  // sent.
  const struct {
    const char* name;
    int32_t addr_bytes;
    Bytes late;
    const char* status;
    TColor colour;
  } cases[] = {
      {"2-byte run, match", 2, ChecksumReply(0x00), "UPS: Upgrade OK!", clBlue},
      {"2-byte run, a read back reply", 2, ReadBackReply(Bytes(64, 0x00)),
       "UPS: Checksum Comparison Failed!", clRed},
      {"3-byte run, a program reply", 3, ProgramReply(0x00), "UPS: Checksum Comparison Failed!",
       clRed},
      {"3-byte run, mismatch", 3, ChecksumReply(0x02), "UPS: Checksum Comparison Failed!", clRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterChecksum(c.addr_bytes);
    // Sent at the current time, before the first tick, so the tick finds it on the line.
    scripted.line.DeviceSend(c.late, scripted.clock.Now_us());
    Tick();
    EXPECT_TRUE(scripted.line.HostWritten().empty());
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), c.colour);
    EXPECT_EQ(form->BurnStep, kStepFinished);
    EXPECT_FALSE(form->Burning);
    Tick();  // the stop transition
  }
}

// Outcomes that are not counted may repeat for as long as the UPS answers so; the run ends
// when it has not moved for a while.
struct StandStillCase {
  const char* name;
  // The step to start in: 2 goes through programming, 3 is the read-back and 4 the checksum, as
  // the cases below use them.
  int32_t step;
  int32_t addr_bytes;
  // The answer the UPS gives to every request.
  Bytes reply;
};

void PrintTo(const StandStillCase& c, std::ostream* os) { *os << c.name; }

// Derives from ReadBack to reuse EnterReadBack for the read-back and checksum cases.
class StandStill : public ReadBack, public ::testing::WithParamInterface<StandStillCase> {};

TEST_P(StandStill, EndsTheRunInRed) {
  const StandStillCase& c = GetParam();
  form->AddrBytes = c.addr_bytes;
  Listing({c.addr_bytes == 2 ? "4000 AA 55 " : "004000 AA 55 ",
           c.addr_bytes == 2 ? "4010 01 " : "004010 01 "});
  // The block read-back cases compare against the image, so it is built for every case.
  ASSERT_TRUE(form->PrepareImage());
  if (c.step == kStepProgram) {
    EnterProgramming();
  } else {
    EnterReadBack();
    // EnterReadBack sets the read-back step; the checksum cases then move BurnStep on to 4.
    form->BurnStep = c.step;
    // 3-byte runs read back packets, so they need an accepted list.
    if (c.addr_bytes != 2) Vars().Check.Accepted = {{0x4000, {0xAA, 0x55}}, {0x4010, {0x01}}};
  }
  // Five answers more than the limit, so the UPS keeps answering the same way until the run ends.
  for (int i = 0; i < kMaxTicksWithoutProgress + 5; ++i) Answer(c.reply);

  // The run ends on exactly the kMaxTicksWithoutProgress-th tick, in red with some message.
  EXPECT_EQ(TickUntil([&] { return !form->Burning; }), kMaxTicksWithoutProgress);
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_FALSE(Status().empty());
  Tick();
  EXPECT_EQ(form->BurnStep, kNoRun);
  EXPECT_TRUE(form->BUT_BURN->Enabled());
}

// Each case gives step, address bytes and reply; the program reply 01 01 01 35 38 carries status
// 0x35, its last byte 0x38 the low byte of 0x01+0x01+0x01+0x35.
INSTANTIATE_TEST_SUITE_P(Run, StandStill,
                         ::testing::Values(
                             StandStillCase{
                                 "ProgramUnrecognisedStatus", 2, 2, {0x01, 0x01, 0x01, 0x35, 0x38}},
                             StandStillCase{"ProgramStrayByte", 2, 3, {0x02}},
                             StandStillCase{"BlockReadBackStrayByte", 3, 2, {0x02}},
                             StandStillCase{"BlockReadBackLostHeader", 3, 2, {0x01}},
                             StandStillCase{"LineReadBackStrayByte", 3, 3, {0x7F}},
                             StandStillCase{"ChecksumStrayByte", 4, 3, {0x02}},
                             StandStillCase{"ChecksumLostHeader", 4, 3, {0x01, 0x06}}),
                         [](const ::testing::TestParamInfo<StandStillCase>& param_info) {
                           // Case names become test names.
                           return param_info.param.name;
                         });

}  // namespace
