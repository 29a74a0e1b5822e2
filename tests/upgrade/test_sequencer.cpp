// The tick of a run: start and stop transitions, the address inquiry and the erase.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "firmware/ListingFixture.h"
#include "serial/Protocol.h"
#include "serial/TRIComm.h"
#include "support/FormFixture.h"
#include "support/Frames.h"
#include "support/ScriptedDevice.h"
#include "upgrade/AreaSetAside.h"
#include "upgrade/Sequencer.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kInquiry = {0x01, 0x08, 0x00, 0x09};
const Bytes kExcludedInquiry = {0x01, 0x0E, 0x00, 0x0F};
const Bytes kErase = {0x01, 0x03, 0x01, 0x01, 0x06};
const Bytes kNak = {0x15};

class Sequencer : public FormFixture {
 protected:
  ScriptedLine scripted;

  void SetUp() override {
    FormFixture::SetUp();
    form->BUT_OPEN->Click();
    ASSERT_TRUE(form->ComOpened);
    UseListing(2, {"4000 AA 55 "});
  }
  void UseListing(int32_t addr_bytes, std::initializer_list<const char*> lines) {
    form->MM_HEX->Lines.Clear();
    for (const char* line : lines) form->MM_HEX->Lines.Add(line);
    form->AddrBytes = addr_bytes;
    form->FileLoaded = true;
  }
  // The state "&Upgrade" leaves when the negotiation succeeded.
  void Negotiated() {
    form->Burning = true;
    form->PB_BURN->SetMax(form->MM_HEX->Lines.Count() + 2);
    form->PB_BURN->SetPosition(0);
  }
  void Tick() { form->Timer1Timer(form->Timer1.get()); }
  // Ticks until the run has ended and the window is unlocked; returns the ticks taken.
  int TickToEnd(int limit = 200) {
    for (int ticks = 1; ticks <= limit; ++ticks) {
      Tick();
      if (!form->RunInProgress()) return ticks;
    }
    ADD_FAILURE() << "the run did not end";
    return limit;
  }
  int Count(const Bytes& request) const {
    return static_cast<int>(
        std::count(scripted.device.requests.begin(), scripted.device.requests.end(), request));
  }
  std::vector<TControl*> Locked() const {
    return {form->BUT_LOAD,   form->BUT_OPEN, form->BUT_BURN,
            form->CB_COMPort, form->Button1,  form->CB_Default};
  }
  bool Shown(const std::string& text) const {
    return std::find(status_history.begin(), status_history.end(), text) != status_history.end();
  }
  // Brings the run through the address inquiry with a 4-byte reply for 0x4000-0xEFFF.
  void ThroughInquiry() {
    Negotiated();
    scripted.device.Queue(FrameOf(protocol::Command::kAddressInquiry, {0x00, 0x40, 0xFF, 0xEF}));
    Tick();  // silence, then the inquiry
    Tick();  // the reply
    ASSERT_EQ(form->BurnStep, kStepErase);
  }
};

TEST_F(Sequencer, FirstTickLocksTheWindowAndSendsTheInquiry) {
  Negotiated();
  const uint64_t start = scripted.clock.Now_us();
  Tick();
  for (TControl* control : Locked()) EXPECT_FALSE(control->Enabled());
  EXPECT_TRUE(form->Run.TickStarted);
  EXPECT_EQ(form->BurnStep, kStepAddressInquiry);
  EXPECT_EQ(form->Run.FailCount, 1);  // the silence before the first request, not reported
  EXPECT_FALSE(Shown("Inquiring Start Address: No Response!"));
  EXPECT_EQ(scripted.device.requests, std::vector<Bytes>{kInquiry});
  EXPECT_EQ(Status(), "Inquiring Start/End Address!");
  EXPECT_EQ(StatusColour(), clBlue);
  EXPECT_GE(scripted.clock.Now_us() - start, 500'000u);
}

TEST_F(Sequencer, ASilentUpsEndsTheRunAfterFourInquiries) {
  // The run goes at 9600; its end brings the line back to 2400.
  RIComm->Close();
  ASSERT_TRUE(RIComm->Open(1, 9600));
  scripted.line.SetDeviceBaud(9600);
  Negotiated();
  const int ticks = TickToEnd();
  EXPECT_EQ(ticks, 6);  // five silences, then the stop transition
  EXPECT_EQ(Count(kInquiry), 4);
  EXPECT_EQ(Status(), "Inquiring Start Address: No Response!");
  EXPECT_EQ(StatusColour(), clRed);
  for (TControl* control : Locked()) EXPECT_TRUE(control->Enabled());
  EXPECT_EQ(form->BurnStep, kNoRun);
  EXPECT_EQ(scripted.line.HostBaud(), 2400);
  EXPECT_TRUE(form->ComOpened);  // the port control is left as it was
  EXPECT_EQ(form->BUT_OPEN->Caption(), "&Close");
}

TEST_F(Sequencer, InquiryRepliesSetTheTargetArea) {
  const struct {
    const char* name;
    Bytes reply;
    uint32_t start, size;
  } cases[] = {
      {"2 bytes", {0x01, 0x08, 0x02, 0x00, 0x10, 0x1B}, 0x1000, 0xE000},
      {"4 bytes", {0x01, 0x08, 0x04, 0x00, 0x10, 0xFF, 0xEF, 0x0B}, 0x1000, 0xE000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Negotiated();
    scripted.device.Queue(c.reply);
    Tick();
    Tick();
    EXPECT_EQ(form->StartAddr, c.start);
    EXPECT_EQ(form->RomSize, c.size);
    EXPECT_EQ(Status(), "Erasing!");
    EXPECT_EQ(StatusColour(), clBlue);
    EXPECT_EQ(form->BurnStep, kStepErase);
    EXPECT_TRUE(form->EraseRequest);
    EXPECT_EQ(form->Run.FailCount, 0);
    EXPECT_NE(form->ImageBuf, nullptr);  // a 2-byte listing gets its image
    form->Burning = false;
    TickToEnd();
  }
}

TEST_F(Sequencer, SixByteReplyAsksForTheExcludedRangeInTheSameTick) {
  UseListing(3, {"014000 AA "});
  Negotiated();
  scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
  scripted.device.Queue({0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x75});
  Tick();
  Tick();
  EXPECT_EQ(scripted.device.requests, (std::vector<Bytes>{kInquiry, kExcludedInquiry}));
  // The area the UPS names, 0x010000-0x01FFFF, holds its excluded range: the run takes it.
  EXPECT_EQ(form->StartAddr, 0x010000u);
  EXPECT_EQ(form->RomSize, 0x010000u);
  EXPECT_FALSE(form->AreaSetAside.has_value());
  EXPECT_EQ(Bytes(form->ExcludeStart, form->ExcludeStart + 3), (Bytes{0x01, 0x00, 0x20}));
  EXPECT_EQ(Bytes(form->ExcludeEnd, form->ExcludeEnd + 3), (Bytes{0x01, 0xFF, 0x3F}));
  EXPECT_EQ(form->BurnStep, kStepErase);
  EXPECT_EQ(form->ImageBuf, nullptr);  // 3-byte listings get no image
}

TEST_F(Sequencer, BadExcludedRangeSumIsACountedFailureAndAsksAgain) {
  UseListing(3, {"014000 AA "});
  Negotiated();
  scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
  scripted.device.Queue({0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x76});
  Tick();
  Tick();
  EXPECT_TRUE(Shown("Rx: CheckSum Error!"));
  EXPECT_EQ(form->Run.FailCount, 2);  // the first silence, then the bad sum
  EXPECT_EQ(form->BurnStep, kStepAddressInquiry);
  // The inquiry goes again in the same tick; the excluded range comes with its reply.
  EXPECT_EQ(scripted.device.requests, (std::vector<Bytes>{kInquiry, kExcludedInquiry, kInquiry}));
  EXPECT_EQ(Status(), "Inquiring Start/End Address!");
}

// Replies to the excluded range inquiry that are not valid, each forever (with a good 6-byte
// address inquiry reply before each): the run never learns what it must keep out, so it ends
// red at the fifth failure of the step, before anything is erased.
TEST_F(Sequencer, AnExcludedRangeNeverValidlyAnsweredEndsTheRunBeforeTheErase) {
  const Bytes good = {0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x75};
  Bytes stray_first = {0x7F};
  stray_first.insert(stray_first.end(), good.begin(), good.end());
  const struct {
    const char* name;
    std::optional<Bytes> reply;  // nothing: silence
    const char* last_status;
  } cases[] = {
      {"silence", std::nullopt, "Inquiring Excluded Range: No Response!"},
      {"a cut reply", Bytes{0x01, 0x0E, 0x06, 0x01}, "Inquiring Excluded Range: No Response!"},
      {"a NAK", kNak, "Inquiring Excluded Range: No Response!"},
      {"a stray byte before the reply", stray_first, "Inquiring Excluded Range: No Response!"},
      {"a bad sum", Bytes{0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x76},
       "Rx: CheckSum Error!"},
      {"another length", Bytes{0x01, 0x0E, 0x04, 0x01, 0x00, 0x20, 0x01, 0x35, 0x00, 0x00},
       "Rx: CheckSum Error!"},
      {"the reply of another command",
       Bytes{0x01, 0x08, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x6F},
       "Inquiring Excluded Range: No Response!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseListing(3, {"014000 AA "});
    std::fill(std::begin(form->ExcludeStart), std::end(form->ExcludeStart), 0);
    std::fill(std::begin(form->ExcludeEnd), std::end(form->ExcludeEnd), 0);
    scripted.device.requests.clear();
    Negotiated();
    for (int i = 0; i < 4; ++i) {
      scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
      if (c.reply) {
        scripted.device.Queue(*c.reply);
      } else {
        scripted.device.QueueSilence();
      }
    }
    const int ticks = TickToEnd();
    EXPECT_EQ(ticks, 6);  // the first silence, four failed excluded ranges, the stop
    EXPECT_EQ(Count(kExcludedInquiry), 4);
    EXPECT_EQ(Count(kErase), 0);
    EXPECT_EQ(Status(), c.last_status);
    EXPECT_EQ(StatusColour(), clRed);
    EXPECT_EQ(Bytes(form->ExcludeStart, form->ExcludeStart + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(scripted.device.Unused(), 0u);
  }
}

// The first reply to the excluded range inquiry is lost (or comes late, cut, or wrong), the
// second is good: the run goes on to the erase with the range of the good reply. One that
// comes late meets the next address inquiry's read: the answer to another request, it names
// no area, and the inquiry goes once more.
TEST_F(Sequencer, ALostExcludedRangeReplyIsAskedAgainAndTheRunGoesOn) {
  const Bytes good = {0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x75};
  const struct {
    const char* name;
    std::optional<Bytes> reply;  // nothing: silence
    uint32_t delay_ms;
  } cases[] = {
      {"silence", std::nullopt, 0},
      {"a cut reply", Bytes{0x01, 0x0E}, 0},
      {"a late reply", good, 1500},
      {"a NAK", kNak, 0},
      {"a bad sum", Bytes{0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x76}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseListing(3, {"014000 AA "});
    std::fill(std::begin(form->ExcludeStart), std::end(form->ExcludeStart), 0);
    std::fill(std::begin(form->ExcludeEnd), std::end(form->ExcludeEnd), 0);
    scripted.device.requests.clear();
    Negotiated();
    scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
    if (c.reply) {
      scripted.device.Queue(*c.reply, c.delay_ms);
    } else {
      scripted.device.QueueSilence();
    }
    scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
    const bool late = c.delay_ms > 0;
    if (late) {
      // The inquiry's reply above is flushed away with the late one; the inquiry once more.
      scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
    }
    scripted.device.Queue(good);
    Tick();  // silence, then the inquiry
    Tick();  // its reply, the excluded range inquiry that fails, the inquiry again
    EXPECT_EQ(form->BurnStep, kStepAddressInquiry);
    EXPECT_EQ(Status(), "Inquiring Start/End Address!");
    if (late) {
      const int32_t failures = form->Run.FailCount;
      Tick();  // the late excluded range reply: the inquiry once more
      EXPECT_EQ(form->BurnStep, kStepAddressInquiry);
      EXPECT_EQ(form->Run.FailCount, failures);  // not counted
    }
    Tick();  // its reply and the excluded range
    ASSERT_EQ(form->BurnStep, kStepErase);
    EXPECT_TRUE(form->Burning);
    EXPECT_EQ(form->Run.FailCount, 0);
    EXPECT_EQ(Bytes(form->ExcludeStart, form->ExcludeStart + 3), (Bytes{0x01, 0x00, 0x20}));
    EXPECT_EQ(Bytes(form->ExcludeEnd, form->ExcludeEnd + 3), (Bytes{0x01, 0xFF, 0x3F}));
    Tick();  // the erase request
    std::vector<Bytes> requests = {kInquiry, kExcludedInquiry, kInquiry, kExcludedInquiry, kErase};
    if (late) requests.insert(requests.begin() + 3, kInquiry);
    EXPECT_EQ(scripted.device.requests, requests);
    form->Burning = false;
    TickToEnd();
    scripted.clock.Advance_us(3'000'000);  // whatever came late is gone before the next case
    RIComm->Flush();
  }
}

TEST_F(Sequencer, ABadExcludedRangeForeverEndsTheRunInRed) {
  UseListing(3, {"014000 AA "});
  Negotiated();
  for (int i = 0; i < 100; ++i) {
    scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
    scripted.device.Queue({0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x76});
  }
  TickToEnd(3 * kMaxTicksWithoutProgress);
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_EQ(Count(kErase), 0);
}

TEST_F(Sequencer, IllegalLengthEndsTheRunWithoutErasing) {
  Negotiated();
  scripted.device.Queue({0x01, 0x08, 0x03, 0x00, 0x10, 0x00, 0x1C});
  Tick();
  Tick();
  EXPECT_EQ(Status(), "Illegel ROM size!");
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_EQ(form->RomSize, 0u);
  EXPECT_FALSE(form->Burning);
  TickToEnd();
  EXPECT_EQ(Count(kErase), 0);
}

// A file of 2-byte addresses is for a UPS of 2-byte addresses: one that names its area in
// 24-bit addresses is refused it before the erase, with what is wrong, whatever its area.
TEST_F(Sequencer, ATwoByteFileForAThreeByteUpsIsRefusedBeforeTheErase) {
  Negotiated();
  scripted.device.Queue(
      FrameOf(protocol::Command::kAddressInquiry, {0x00, 0x00, 0x00, 0xFF, 0xEF, 0x00}));
  scripted.device.Queue(
      FrameOf(protocol::Command::kExcludedRangeInquiry, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
  Tick();
  Tick();
  EXPECT_EQ(form->RomSize, 0xF000u);  // 0x0000-0xEFFF holds the file's 0x4000
  EXPECT_EQ(Status(), "The file has 2-byte addresses, but the UPS takes 3-byte addresses.");
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_FALSE(Shown("UPS: Allocate Memory Error!"));
  EXPECT_EQ(form->ImageBuf, nullptr);
  TickToEnd();
  EXPECT_EQ(Count(kErase), 0);
}

// The area a UPS of 3-byte addresses names in its 6-byte reply (start and end, each low byte
// first) is the run's area, unless it cannot be the UPS's flash: one that holds no address,
// or one that does not hold the excluded range the UPS names. Such an area is set aside, and
// the run keeps the area without limit.
TEST_F(Sequencer, AThreeByteUpsNamesItsArea) {
  const Bytes kNoRange = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  const struct {
    const char* name;
    TAddressRange named;
    Bytes excluded;  // the excluded range reply's payload, wire order
    uint32_t start, size;
    std::optional<TAreaDoubt> set_aside;
  } cases[] = {
      {"with its excluded range",
       {0x010000, 0x01FFFF},
       {0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F},
       0x010000,
       0x010000,
       std::nullopt},
      {"without an excluded range", {0x000000, 0x03FFFF}, kNoRange, 0, 0x040000, std::nullopt},
      {"to the top of 24 bits", {0x000000, 0xFFFFFF}, kNoRange, 0, 0x1000000, std::nullopt},
      {"a single byte", {0x014000, 0x014000}, kNoRange, 0x014000, 1, std::nullopt},
      {"its excluded range at its start",
       {0x010000, 0x01FFFF},
       {0x01, 0x00, 0x00, 0x01, 0xFF, 0x3F},
       0x010000,
       0x010000,
       std::nullopt},
      {"that holds no address",
       {0x020000, 0x01FFFF},
       kNoRange,
       0,
       0xFFFF0000u,
       TAreaDoubt::kHoldsNoAddress},
      {"its excluded range outside it",
       {0x010000, 0x01FFFF},
       {0x00, 0x00, 0x00, 0x00, 0xFF, 0x3F},
       0,
       0xFFFF0000u,
       TAreaDoubt::kWithoutExcludedRange},
      {"its excluded range across its end",
       {0x010000, 0x01FFFF},
       {0x01, 0x00, 0xF0, 0x02, 0xFF, 0x0F},
       0,
       0xFFFF0000u,
       TAreaDoubt::kWithoutExcludedRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseListing(3, {"014000 AA "});
    scripted.device.requests.clear();
    Negotiated();
    Bytes area;
    for (const uint32_t address : {c.named.first, c.named.last}) {
      for (int i = 0; i < 3; ++i) area.push_back(static_cast<uint8_t>(address >> (8 * i)));
    }
    scripted.device.Queue(FrameOf(protocol::Command::kAddressInquiry, area));
    scripted.device.Queue(FrameOf(protocol::Command::kExcludedRangeInquiry, c.excluded));
    Tick();
    Tick();
    ASSERT_EQ(form->BurnStep, kStepErase);
    EXPECT_EQ(form->StartAddr, c.start);
    EXPECT_EQ(form->RomSize, c.size);
    ASSERT_EQ(form->AreaSetAside.has_value(), c.set_aside.has_value());
    if (c.set_aside) {
      EXPECT_EQ(form->AreaSetAside->named, c.named);
      EXPECT_EQ(form->AreaSetAside->why, *c.set_aside);
    }
    // The line at 0x014000 lies in every area, taken or set aside.
    EXPECT_TRUE(form->Burning) << Status();
    Tick();
    EXPECT_EQ(Count(kErase), 1);
    form->Burning = false;
    TickToEnd();
  }
}

// Files of which the UPS takes no byte: every record beyond or below its area, or in its
// excluded range. Erasing for them would leave the UPS without firmware and program nothing
// in its place; each is refused before the erase, saying where the UPS's area lies.
TEST_F(Sequencer, FilesOfWhichTheUpsTakesNothingAreRefusedBeforeTheErase) {
  const Bytes kNarrow = {0x00, 0x40, 0xFF, 0x47};                  // 0x4000-0x47FF
  const Bytes kWideArea = {0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01};    // 0x010000-0x01FFFF
  const Bytes kBootloader = {0x01, 0x00, 0xC1, 0x01, 0x3F, 0xC1};  // 0x01C100-0x01C13F
  const Bytes kNoRange = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  const struct {
    const char* name;
    int32_t addr_bytes;
    std::vector<std::string> lines;
    Bytes area;
    Bytes excluded;  // for a 6-byte area
    const char* refusal;
  } cases[] = {
      {"every record beyond the area",
       2,
       {DataLine("5000", 16), DataLine("5010", 16), DataLine("F000", 16)},
       kNarrow,
       {},
       "The UPS takes none of the file's bytes: they lie outside its area 0x4000-0x47FF."},
      {"every record below the area",
       2,
       {DataLine("0000", 16), DataLine("3FF0", 16)},
       kNarrow,
       {},
       "The UPS takes none of the file's bytes: they lie outside its area 0x4000-0x47FF."},
      {"every record beyond a 3-byte UPS's area",
       3,
       {DataLine("020000", 16), DataLine("020010", 16)},
       kWideArea,
       kNoRange,
       "The UPS takes none of the file's bytes: they lie outside its area 0x010000-0x01FFFF."},
      {"every record in the excluded range",
       3,
       {DataLine("01C100", 32), DataLine("01C120", 32)},
       kWideArea,
       kBootloader,
       "The UPS takes none of the file's bytes: they lie outside its area 0x010000-0x01FFFF "
       "or in its excluded range 0x01C100-0x01C13F."},
      {"in the excluded range or beyond the area",
       3,
       {DataLine("01C100", 32), DataLine("030000", 16), DataLine("00F000", 16)},
       kWideArea,
       kBootloader,
       "The UPS takes none of the file's bytes: they lie outside its area 0x010000-0x01FFFF "
       "or in its excluded range 0x01C100-0x01C13F."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    for (const std::string& line : c.lines) form->MM_HEX->Lines.Add(line);
    form->AddrBytes = c.addr_bytes;
    form->ExcludeNothing();
    scripted.device.requests.clear();
    Negotiated();
    scripted.device.Queue(FrameOf(protocol::Command::kAddressInquiry, c.area));
    if (c.area.size() == 6)
      scripted.device.Queue(FrameOf(protocol::Command::kExcludedRangeInquiry, c.excluded));
    TickToEnd();
    EXPECT_EQ(Status(), c.refusal);
    EXPECT_EQ(StatusColour(), clRed);
    EXPECT_EQ(Count(kErase), 0);
  }
}

TEST_F(Sequencer, ListingsThatCannotBeSentAreRefusedBeforeTheErase) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    int32_t wide;
    const char* line;
  } cases[] = {
      {"4-byte addresses, narrow UPS", 4, 0, "00014000 AA "},
      {"4-byte address beyond 24 bits", 4, 1, "01014000 AA "},
      {"no address width", 0, 0, "4000 AA "},
      {"no data at all", 2, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.line != nullptr) {
      UseListing(c.addr_bytes, {c.line});
    } else {
      UseListing(c.addr_bytes, {});
    }
    scripted.device.requests.clear();
    Negotiated();
    form->WideAddress = c.wide;
    scripted.device.Queue({0x01, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x01, 0x0F});
    scripted.device.Queue({0x01, 0x0E, 0x06, 0x01, 0x00, 0x20, 0x01, 0xFF, 0x3F, 0x75});
    TickToEnd();
    EXPECT_EQ(StatusColour(), clRed);
    EXPECT_FALSE(Status().empty());
    EXPECT_EQ(Count(kErase), 0);
  }
}

// The area and excluded range a listing shape meets: the address inquiry's reply, and for a
// 6-byte reply the excluded range reply; for the other replies the excluded range as left set.
struct UpsShape {
  Bytes inquiry_payload;
  uint32_t exclude_first;
  uint32_t exclude_last;
};
const UpsShape kNarrowArea = {{0x00, 0x40, 0xFF, 0xEF}, 0x8000, 0x80FF};  // 0x4000-0xEFFF
const UpsShape kAreaToTheTop = {{0x00, 0x40, 0xFF, 0xFF}, 0x8000, 0x80FF};
const UpsShape kAreaFromZero = {{0x00, 0x00, 0xFF, 0xEF}, 0x8000, 0x80FF};
const UpsShape kIssueNarrow = {{0x08, 0x40, 0xFF, 0x41}, 0x8000, 0x80FF};  // 0x4008-0x41FF
const UpsShape kWide = {{0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01}, 0x1C100, 0x1C13F};
const UpsShape kWideShortExcluded = {{0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01}, 0x1C100, 0x1C10F};

// Programming sends the listing in its order and stops at the first line beyond the area,
// and the flash ANDs what two lines write to one address: listings that would leave the UPS
// without what the file holds are refused before the erase; all others are erased for. A
// line is sent or passed over whole, so one that the UPS takes only in part is refused too.
TEST_F(Sequencer, ListingsThatWouldNotArriveWholeAreRefusedBeforeTheErase) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal;  // nullptr: the erase goes out
    const UpsShape* ups = &kNarrowArea;
    int32_t addr_bytes = 2;
  } cases[] = {
      {"in-area line after a line beyond the end",
       {"4000 AA ", "F000 BB ", "F010 BB ", "4001 CC ", "4002 DD "},
       "Line 4 (0x4001) would never be sent: it comes after line 2 (0xF000), beyond the UPS's "
       "area."},
      {"overlapping lines",
       {"4000 AA BB CC ", "5000 DD ", "4002 EE ", "4001 FF "},
       "Lines 1 and 4 both write address 0x4001: the records overlap."},
      {"one line twice",
       {"5000 AA ", "4000 BB ", "5000 AA "},
       "Lines 1 and 3 both write address 0x5000: the records overlap."},
      {"sorted, with lines beyond the end",
       {"4000 AA ", "4001 BB ", "F000 CC ", "F001 DD "},
       nullptr},
      {"unsorted inside the area", {"4010 AA ", "4000 BB ", "5000 CC "}, nullptr},
      {"below the area anywhere", {"4000 AA ", "3000 BB ", "F000 CC ", "3001 DD "}, nullptr},
      {"excluded lines after a line beyond the end", {"4000 AA ", "F000 BB ", "8000 CC "}, nullptr},
      {"overlapping lines beyond the end", {"EFFF AA ", "F000 AA BB ", "F001 CC "}, nullptr},
      {"overlapping excluded lines", {"7FFF AA ", "8000 AA BB ", "8001 CC "}, nullptr},
      // Lines that the UPS would take in part.
      {"across the start of the area",
       {DataLine("3FF8", 16), DataLine("4008", 16)},
       "Line 1 (0x3FF8-0x4007) lies partly outside the UPS's area 0x4000-0xEFFF: it cannot be "
       "sent whole."},
      {"across the end of the area",
       {DataLine("EFE8", 16), DataLine("EFF8", 16)},
       "Line 2 (0xEFF8-0xF007) lies partly outside the UPS's area 0x4000-0xEFFF: it cannot be "
       "sent whole."},
      {"into the excluded range",
       {DataLine("7FF8", 16)},
       "Line 1 (0x7FF8-0x8007) lies partly in the UPS's excluded range 0x8000-0x80FF: it "
       "cannot be sent whole."},
      {"out of the excluded range",
       {DataLine("4000", 16), DataLine("80F8", 16)},
       "Line 2 (0x80F8-0x8107) lies partly in the UPS's excluded range 0x8000-0x80FF: it "
       "cannot be sent whole."},
      {"across the excluded range",
       {DataLine("01C0F8", 32)},
       "Line 1 (0x1C0F8-0x1C117) lies partly in the UPS's excluded range 0x1C100-0x1C10F: it "
       "cannot be sent whole.",
       &kWideShortExcluded,
       3},
      {"a 16-bit address that wraps inside an area to 0xFFFF",
       {DataLine("4000", 16), DataLine("FFF0", 32)},
       "Line 2 (0xFFF0, 32 bytes) runs past 0xFFFF: its address would wrap to 0.",
       &kAreaToTheTop},
      {"a 16-bit address that wraps into an area from 0",
       {DataLine("4000", 16), DataLine("FFF0", 32)},
       "Line 2 (0xFFF0, 32 bytes) runs past 0xFFFF: its address would wrap to 0.",
       &kAreaFromZero},
      {"a 24-bit address that wraps",
       {DataLine("014000", 16), DataLine("FFFFF0", 32)},
       "Line 2 (0xFFFFF0, 32 bytes) runs past 0xFFFFFF: its address would wrap to 0.",
       &kWide,
       3},
      {"across the end of a 3-byte UPS's area",
       {DataLine("014000", 16), DataLine("01FFF0", 32)},
       "Line 2 (0x1FFF0-0x2000F) lies partly outside the UPS's area 0x0000-0x1FFFF: it cannot "
       "be sent whole.",
       &kWide,
       3},
      {"16-byte records from below an area that starts at 0x4008",
       {DataLine("4000", 16), DataLine("4010", 16), DataLine("4020", 16)},
       "Line 1 (0x4000-0x400F) lies partly outside the UPS's area 0x4008-0x41FF: it cannot be "
       "sent whole.",
       &kIssueNarrow},
      {"a 32-byte record into the end of a bootloader",
       {DataLine("014000", 32), DataLine("01C130", 32)},
       "Line 2 (0x1C130-0x1C14F) lies partly in the UPS's excluded range 0x1C100-0x1C13F: it "
       "cannot be sent whole.",
       &kWide,
       3},
      // Lines that the UPS takes whole or not at all still go.
      {"from the first byte of the area to its last",
       {DataLine("4000", 64), DataLine("EFC0", 64)},
       nullptr},
      {"wholly below the area", {DataLine("3FF0", 16), DataLine("4000", 16)}, nullptr},
      {"vectors beyond the area up to 0xFFFF",
       {DataLine("4000", 16), DataLine("F000", 16), DataLine("FFE0", 32)},
       nullptr},
      {"wholly in the excluded range, up to its edges",
       {DataLine("7FF0", 16), DataLine("8000", 64), DataLine("80C0", 64), DataLine("8100", 16)},
       nullptr},
      {"a wrapping line that the UPS takes nothing of",
       {DataLine("4000", 16), DataLine("FFF0", 32)},
       nullptr},
      {"16-byte records from the start of an area that starts at 0x4008",
       {DataLine("4008", 16), DataLine("4018", 16), DataLine("41F0", 16), DataLine("4200", 16)},
       nullptr,
       &kIssueNarrow},
      {"records wholly beyond a 3-byte UPS's area",
       {DataLine("014000", 16), DataLine("020000", 16)},
       nullptr,
       &kWide,
       3},
      {"a 3-byte listing around a bootloader",
       {DataLine("014000", 32), DataLine("01C0E0", 32), DataLine("01C100", 64),
        DataLine("01C140", 32)},
       nullptr,
       &kWide,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    for (const std::string& line : c.lines) form->MM_HEX->Lines.Add(line);
    form->AddrBytes = c.addr_bytes;
    const auto exclude_first = protocol::WireAddress(c.ups->exclude_first);
    const auto exclude_last = protocol::WireAddress(c.ups->exclude_last);
    scripted.device.requests.clear();
    Negotiated();
    scripted.device.Queue(FrameOf(protocol::Command::kAddressInquiry, c.ups->inquiry_payload));
    if (c.ups->inquiry_payload.size() == 6) {
      Bytes range(exclude_first.begin(), exclude_first.end());
      range.insert(range.end(), exclude_last.begin(), exclude_last.end());
      scripted.device.Queue(FrameOf(protocol::Command::kExcludedRangeInquiry, range));
    } else {
      std::copy(exclude_first.begin(), exclude_first.end(), form->ExcludeStart);
      std::copy(exclude_last.begin(), exclude_last.end(), form->ExcludeEnd);
    }
    Tick();  // silence, then the inquiry
    Tick();  // the reply
    ASSERT_EQ(form->BurnStep, kStepErase);
    if (c.refusal != nullptr) {
      EXPECT_EQ(Status(), c.refusal);
      EXPECT_EQ(StatusColour(), clRed);
      TickToEnd();
      EXPECT_EQ(Count(kErase), 0);
    } else {
      EXPECT_TRUE(form->Burning) << Status();
      Tick();
      EXPECT_EQ(Count(kErase), 1);
      form->Burning = false;
      TickToEnd();
    }
  }
}

// After the erase the far end starts sending and never stops: every request still goes out
// within about a second of draining, the run ends red by its own counting, and the window is
// unlocked, all long before the line would ever go quiet.
TEST_F(Sequencer, ALineThatNeverGoesQuietAfterTheEraseEndsTheRunInRed) {
  ThroughInquiry();
  scripted.device.Queue({0x01, 0x03, 0x01, 0x00, 0x05}, 100);
  bool babbling = false;
  scripted.device.on_request = [&](const Bytes& request) {
    babbling = babbling || request[1] == 0x01;
    if (babbling) scripted.KeepBabbling(0x55);
  };
  const uint64_t start = scripted.clock.Now_us();
  TickToEnd(500);
  EXPECT_TRUE(babbling);
  EXPECT_EQ(StatusColour(), clRed) << Status();
  for (TControl* control : Locked()) EXPECT_TRUE(control->Enabled());
  EXPECT_LT(scripted.clock.Now_us() - start, 120'000'000u);
  const auto& times = scripted.device.request_times_us;
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_LT(times[i] - times[i - 1], 3'000'000u) << "request " << i;
  }
  scripted.device.on_request = nullptr;
}

TEST_F(Sequencer, EraseSuccessHandsOverToProgramming) {
  ThroughInquiry();
  scripted.device.Queue({0x01, 0x03, 0x01, 0x00, 0x05}, 2000);
  Tick();  // the erase request
  EXPECT_EQ(scripted.device.requests.back(), kErase);
  EXPECT_EQ(Status(), "Erasing!");
  Tick();  // the answer, two seconds later
  EXPECT_EQ(Status(), "UPS: Sections Cleard!");
  EXPECT_EQ(StatusColour(), clBlue);
  EXPECT_EQ(form->BurnStep, kStepProgram);
  EXPECT_EQ(form->PB_BURN->Position(), 1);
  EXPECT_EQ(form->Run.LineIndex, 0);
  EXPECT_EQ(form->Run.SentLine, 0);
  EXPECT_EQ(form->Run.FirstPacket, 1);
  EXPECT_EQ(form->BurnedBytes, 0);
  EXPECT_EQ(Count(kErase), 1);  // nothing sent in the tick that moved on
}

TEST_F(Sequencer, SectionsClearedKeepsTheColourOfTheMessageBefore) {
  for (const int silences : {1, 2}) {
    SCOPED_TRACE(silences);
    ThroughInquiry();
    for (int i = 0; i < silences; ++i) scripted.device.QueueSilence();
    scripted.device.Queue({0x01, 0x03, 0x01, 0x00, 0x05});
    for (int i = 0; i <= silences + 1; ++i) Tick();
    EXPECT_EQ(form->BurnStep, kStepProgram);
    EXPECT_EQ(Status(), "UPS: Sections Cleard!");
    // The first silence is not reported; the second shows "No Response!" in red.
    EXPECT_EQ(StatusColour(), silences == 1 ? clBlue : clRed);
    form->Burning = false;
    TickToEnd();
  }
}

TEST_F(Sequencer, EraseStatusesAndNak) {
  const struct {
    const char* name;
    Bytes reply;
    bool run_goes_on;
    const char* message;
    TColor colour;
    int32_t fail_count;
  } cases[] = {
      {"wrong file",
       {0x01, 0x03, 0x01, 0x35, 0x3A},
       false,
       "File Is Not Belong To The UPS!",
       clRed,
       0},
      {"busy", {0x01, 0x03, 0x01, 0x80, 0x85}, false, "UPS: Busy!", clRed, 0},
      {"unknown status", {0x01, 0x03, 0x01, 0x55, 0x5A}, true, "Erasing!", clBlue, 0},
      {"nak", kNak, true, "Rx: NAK!", clRed, 0},
      {"sum error", {0x01, 0x03, 0x01, 0x55, 0x5B}, true, "Rx: CheckSum Error!", clRed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.device.requests.clear();
    ThroughInquiry();
    scripted.device.Queue(c.reply);
    Tick();  // the erase request
    Tick();  // its answer, and the erase request once more
    EXPECT_EQ(Count(kErase), 2);
    EXPECT_EQ(form->Burning, c.run_goes_on);
    EXPECT_EQ(Status(), c.message);
    EXPECT_EQ(StatusColour(), c.colour);
    EXPECT_EQ(form->Run.FailCount, c.fail_count);
    EXPECT_EQ(form->BurnStep, kStepErase);
    form->Burning = false;
    TickToEnd();
  }
}

TEST_F(Sequencer, ASilentEraseGivesUpAfterFiveWaitsOfFortySeconds) {
  ThroughInquiry();
  const uint64_t start = scripted.clock.Now_us();
  TickToEnd();
  EXPECT_EQ(Count(kErase), 6);
  EXPECT_EQ(Status(), "No Response!");
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_GE(scripted.clock.Now_us() - start, 5 * 40'000'000u);
  EXPECT_LT(scripted.clock.Now_us() - start, 5 * 41'000'000u);
}

TEST_F(Sequencer, EndOfTickRuleAppliesToAnyStep) {
  Negotiated();
  Tick();
  form->BurnStep = 9;
  form->Run.FailCount = 5;
  Tick();
  EXPECT_FALSE(form->Burning);
  EXPECT_EQ(form->Run.FailCount, 0);
}

TEST_F(Sequencer, DefaultValueBoxIsEnabledAfterEveryRun) {
  ASSERT_FALSE(form->CB_Default->Enabled());
  Negotiated();
  TickToEnd();
  EXPECT_TRUE(form->CB_Default->Enabled());
}

TEST_F(Sequencer, AVanishingUpsEndsTheRunAndThePortOpensWhenItIsBack) {
  ThroughInquiry();
  scripted.line.Vanish();
  TickToEnd();
  EXPECT_EQ(StatusColour(), clRed);
  for (TControl* control : Locked()) EXPECT_TRUE(control->Enabled());
  scripted.line.Reappear();
  form->BUT_OPEN->Click();  // "&Close"
  form->BUT_OPEN->Click();  // "&Open"
  EXPECT_TRUE(form->ComOpened);
  EXPECT_TRUE(boxes.empty());
  Bytes texts(32, 0);
  texts[0] = 'A';
  texts[16] = 'B';
  scripted.device.Queue(FrameOf(protocol::Command::kVersionQuery, texts));
  form->Button1->Click();
  EXPECT_EQ(form->L_UPSVersion->Caption(), "A");
}

}  // namespace
