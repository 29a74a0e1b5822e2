// "&Upgrade": its preconditions and the speed negotiation, on the fake line.
#include <gtest/gtest.h>

#include "serial/Protocol.h"
#include "serial/TRIComm.h"
#include "support/FormFixture.h"
#include "support/Frames.h"
#include "support/ScriptedDevice.h"
#include "support/WindowWatch.h"
#include "upgrade/Negotiation.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts the opens that reach the ports.
class CountingPorts final : public platform::SerialPorts {
 public:
  // Forwards each open to the wrapped ports unchanged and counts it.
  explicit CountingPorts(platform::SerialPorts& inner) : inner_(inner) {}
  platform::PortOpening Open(std::string_view name) override {
    ++opens;
    return inner_.Open(name);
  }
  int opens = 0;

 private:
  platform::SerialPorts& inner_;
};

class Negotiation : public FormFixture {
 protected:
  ScriptedLine scripted;
  CountingPorts counting{scripted.ports};

  void SetUp() override {
    FormFixture::SetUp();
    // Every open the form makes now goes through counting, so the tests can check how many opens a
    // click caused.
    platform::SetPorts(&counting);
    form->FileInfo.FileID[0] = 0x12;
    form->FileInfo.FileID[1] = 0x34;
    form->FileInfo.FileID[2] = 0x56;
    form->FileInfo.FileID[3] = 0x78;
    // While the UPS is asked, the waiting window must be on the screen: shown, and exposed
    // (under a real X server: mapped and painted) before the handler blocked.
    scripted.device.on_request = [this](const Bytes&) {
      checking_seen_during_negotiation = OnScreen(*checking);
    };
  }
  // Opens the port and marks a listing of `lines` lines as loaded. The open it takes is then
  // cleared from the count, so later counts cover only the Burn click.
  void OpenAndLoad(int lines = 3) {
    form->BUT_OPEN->Click();
    ASSERT_TRUE(form->ComOpened);
    for (int i = 0; i < lines; ++i) form->MM_HEX->Lines.Add("4000 AA ");
    form->FileLoaded = true;
    counting.opens = 0;
  }
  static Bytes Reply(const Bytes& payload) {
    return FrameOf(protocol::Command::kNegotiation, payload);
  }
  bool checking_seen_during_negotiation = false;
};

// With neither a port nor a file, only the port box appears, so the port is checked first and
// nothing is opened.
TEST_F(Negotiation, PortClosedAndNoFileShowsOnlyThePortBox) {
  form->BUT_BURN->Click();
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Burn", "Please open a COM Port!"}}));
  EXPECT_EQ(counting.opens, 0);
}

TEST_F(Negotiation, NoFileShowsTheFileBoxAndDoesNotReopen) {
  form->BUT_OPEN->Click();
  counting.opens = 0;
  form->BUT_BURN->Click();
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Burn", "Please load a hex file!"}}));
  EXPECT_EQ(counting.opens, 0);
  EXPECT_TRUE(scripted.line.HostWritten().empty());
}

// Each case replays a negotiation reply and checks the address width, the line speed and the
// number of opens that follow.
TEST_F(Negotiation, SendsTheFileIdAndAppliesTheReply) {
  const struct {
    const char* name;
    Bytes payload;
    int32_t wide;
    int32_t baud;
    // For example, exponent 2 gives 2400 × 4 = 9600 and exponent 4 gives 38400. A payload shorter
    // than two bytes still ends at 9600.
    int opens;  // the reopen at 2400, and one more when the speed changes
  } cases[] = {
      {"2400, narrow", {0x00, 0x00}, 0, 2400, 1}, {"wide, exponent 2", {0x10, 0x02}, 1, 9600, 2},
      {"one-byte payload", {0x00}, 0, 9600, 2},   {"no payload", {}, 0, 9600, 2},
      {"exponent 4", {0x01, 0x04}, 0, 38400, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndLoad();
    // Cleared so that only this case's request is compared.
    scripted.line.ClearHostWritten();
    scripted.device.Queue(Reply(c.payload));
    form->BUT_BURN->Click();
    // The last byte is the low byte of the sum of the others: 0x01+0x0A+0x04+0x12+0x34+0x56+0x78 =
    // 0x123, giving 0x23. The four FileID bytes set in SetUp follow the count 4.
    EXPECT_EQ(scripted.line.HostWritten(), (Bytes{0x01, 0x0A, 0x04, 0x12, 0x34, 0x56, 0x78, 0x23}));
    EXPECT_EQ(form->WideAddress, c.wide);
    EXPECT_EQ(scripted.line.HostBaud(), c.baud);
    EXPECT_EQ(counting.opens, c.opens);
    EXPECT_TRUE(form->Burning);
    EXPECT_TRUE(checking_seen_during_negotiation);
    EXPECT_FALSE(checking->Visible());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(StatusColour(), clBlue);
    EXPECT_TRUE(boxes.empty());
    // Back to the start for the next case.
    form->Burning = false;
    form->BUT_OPEN->Click();
  }
}

TEST_F(Negotiation, FallsBackTo9600WhenThe2400StageIsSilent) {
  OpenAndLoad();
  // A UPS listening at 9600 hears the 2400 requests as noise.
  scripted.line.SetDeviceBaud(9600);
  scripted.device.Queue(Reply({0x00, 0x02}));
  const uint64_t start = scripted.clock.Now_us();
  form->BUT_BURN->Click();
  EXPECT_TRUE(form->Burning);
  EXPECT_EQ(scripted.line.HostBaud(), 9600);
  // Three requests at 2400 go unheard and the one at 9600 is answered: four requests of 8 bytes
  // each, but only one reaches the device.
  EXPECT_EQ(counting.opens, 2);  // the reopen at 2400 and the fall-back; none after the reply
  EXPECT_EQ(scripted.device.requests.size(), 1u);
  EXPECT_EQ(scripted.line.HostWritten().size(), 4 * 8u);
  // Three header waits of 1000 ms and the 3000 ms pause came first.
  EXPECT_GE(scripted.clock.Now_us() - start, 6'000'000u);
}

// Three tries at 2400 and three at 9600 all go unanswered, and the run never starts.
TEST_F(Negotiation, ASilentUpsEndsWithItsMessageAfterSixTries) {
  OpenAndLoad();
  const uint64_t start = scripted.clock.Now_us();
  form->BUT_BURN->Click();
  EXPECT_FALSE(form->Burning);
  EXPECT_EQ(Status(), "The UPS Does Not Response!");
  EXPECT_EQ(StatusColour(), clRed);
  EXPECT_FALSE(checking->Visible());
  EXPECT_TRUE(checking_seen_during_negotiation);
  EXPECT_EQ(scripted.line.HostWritten().size(), 6 * 8u);
  const uint64_t elapsed = scripted.clock.Now_us() - start;
  // The 9600 tries wait 500 ms each, so at least 3000 + 3000 + 1500 = 7500 ms pass. Each try is
  // allowed under 100 ms of extra time.
  EXPECT_GE(elapsed, (3 * 1000 + 3000 + 3 * 500) * 1000u);
  EXPECT_LT(elapsed, (3 * 1000 + 3000 + 3 * 500 + 6 * 100) * 1000u);
  EXPECT_EQ(scripted.line.HostBaud(), 9600);
}

TEST_F(Negotiation, BadSumsShowChecksumErrorAndCostATryEach) {
  OpenAndLoad();
  Bytes bad = Reply({0x00, 0x00});
  // Flipping every bit of the last byte breaks only the sum.
  bad.back() ^= 0xFF;
  for (int i = 0; i < 3; ++i) scripted.device.Queue(bad);
  form->BUT_BURN->Click();
  // Each bad sum uses up one of the three 2400 tries. The device stays at 2400, so the later 9600
  // requests never reach it.
  EXPECT_EQ(scripted.device.requests.size(), 3u);  // the 9600 stage is not heard
  EXPECT_NE(std::find(status_history.begin(), status_history.end(), "Checksum Error"),
            status_history.end());
  EXPECT_EQ(Status(), "The UPS Does Not Response!");
  EXPECT_FALSE(form->Burning);
}

// The reopen fails for each of these exponents. By NegotiatedSpeed, 20 and 255 give no speed at
// all. Each time the box shows, the port counts as closed, and Burning is still set.
TEST_F(Negotiation, AFailedReopenAtTheNewSpeedStillStartsTheRun) {
  for (const uint8_t exponent : {uint8_t{5}, uint8_t{20}, uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(exponent));
    OpenAndLoad();
    scripted.device.Queue(Reply({0x00, exponent}));
    boxes.clear();
    form->BUT_BURN->Click();
    EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"", "Open COM Port Failed!"}}));
    EXPECT_FALSE(form->ComOpened);
    EXPECT_TRUE(form->Burning);
    form->Burning = false;
    form->BUT_OPEN->Click();  // Lost: back to "&Open"
    EXPECT_EQ(form->BUT_OPEN->Caption(), "&Open");
  }
}

// 120 listing lines give a maximum of 122. The position left at 50 is reset to 0.
TEST_F(Negotiation, ProgressRunsOverTheListingPlusTwo) {
  OpenAndLoad(120);
  form->PB_BURN->SetPosition(50);
  scripted.device.Queue(Reply({0x00, 0x00}));
  form->BUT_BURN->Click();
  EXPECT_EQ(form->PB_BURN->Position(), 0);
  EXPECT_EQ(form->PB_BURN->Min(), 0);
  EXPECT_EQ(form->PB_BURN->Max(), 122);
}

// With 2 as the first argument, the speed is 2400 shifted left by the second: 2400 << 3 = 19200.
// 2400 << 19 = 1,258,291,200 is below 2^31 − 1, but 2400 << 20 = 2,516,582,400 is above it and
// refused. With 0 or 1 as the first argument, the result is 9600 whatever the second.
TEST(NegotiatedSpeed, DoublesFrom2400AndRefusesWhatOverflows) {
  EXPECT_EQ(NegotiatedSpeed(2, 0), 2400);
  EXPECT_EQ(NegotiatedSpeed(2, 3), 19200);
  EXPECT_EQ(NegotiatedSpeed(2, 19), 2400 * (1 << 19));
  EXPECT_EQ(NegotiatedSpeed(2, 20), std::nullopt);
  EXPECT_EQ(NegotiatedSpeed(1, 20), 9600);
  EXPECT_EQ(NegotiatedSpeed(0, 0), 9600);
}

}  // namespace
