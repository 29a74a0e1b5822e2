// Complete upgrades through the window against the simulated UPS, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "firmware/ListingAccess.h"
#include "support/FirmwareFiles.h"
#include "support/Frames.h"
#include "support/SimRun.h"

namespace {

using FullUpgrade = SimRunFixture;

sim::UpsConfig NarrowUps() { return sim::UpsConfig{}; }

sim::UpsConfig WideUps() {
  sim::UpsConfig config;
  config.mode_byte = 0x10;
  config.inquiry_bytes = 6;
  config.range = {0x000000, 0x01FFFF};
  config.excluded = sim::AddressRange{0x000000, 0x003FFF};
  // The expected sum of a wide run carries no count of what was sent (BurnedBytes stays 0
  // and there is no image), so this UPS takes any; the memory is checked here instead.
  config.wide_sum = sim::WideSum::kAcceptAny;
  return config;
}

TEST_F(FullUpgrade, NarrowUpsWithReadingComparison) {
  for (const char* file : {"ups-demo.s19", "ups-demo.hex"}) {
    SCOPED_TRACE(file);
    const RunResult run = Upgrade(ExampleFile(file), NarrowUps(), true);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "UPS: Upgrade OK!");
    EXPECT_EQ(run.colour, clBlue);
    EXPECT_TRUE(run.memory_matches) << run.first_difference;
    EXPECT_EQ(form->PB_BURN->Position(), form->PB_BURN->Max());
    EXPECT_EQ(form->ReadOffset, form->RomSize);  // every block was read back
    EXPECT_TRUE(form->BUT_BURN->Enabled());
    EXPECT_EQ(line->HostBaud(), 2400);
    form->BUT_OPEN->Click();  // close for the next file
  }
}

TEST_F(FullUpgrade, NarrowUpsWithoutReadingComparison) {
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), NarrowUps(), false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Upgrade OK!");
  EXPECT_EQ(run.colour, clBlue);
  EXPECT_TRUE(run.memory_matches) << run.first_difference;
  EXPECT_EQ(ups->Model().Executed(protocol::Command::kReadBack), 0u);
}

TEST_F(FullUpgrade, WideUpsWithAnExcludedRange) {
  for (const bool read_comparison : {true, false}) {
    SCOPED_TRACE(read_comparison);
    const RunResult run = Upgrade(ExampleFile("ups-wide.s19"), WideUps(), read_comparison);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "UPS: Checksum Comparison OK!");
    EXPECT_EQ(run.colour, clBlue);
    EXPECT_TRUE(run.memory_matches) << run.first_difference;
    EXPECT_EQ(form->WideAddress, 1);
    EXPECT_EQ(ups->Model().Executed(protocol::Command::kProgram), 0u);
    form->BUT_OPEN->Click();
  }
}

TEST_F(FullUpgrade, AUpsAnsweringBusyEndsInRed) {
  sim::UpsConfig config = NarrowUps();
  std::string error;
  config.faults.push_back(*sim::ParseFaultRule("busy:program@3", &error));
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), config, true);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Busy!");
  EXPECT_EQ(run.colour, clRed);
}

// Records out of address order: 256 bytes at 0x4000, 16 bytes at 0x5000 (beyond a UPS whose
// flash ends at 0x47FF), then 512 bytes of 0x7F at 0x4100. Programming stops at the line for
// 0x5000, so the last 512 bytes would never be sent, and without reading comparison only the
// 16-bit checksum could notice. The run is refused before anything is erased.
TEST_F(FullUpgrade, AnInAreaRecordAfterOneBeyondTheAreaIsRefusedBeforeTheErase) {
  sim::UpsConfig config = NarrowUps();
  config.range = {0x4000, 0x47FF};
  const std::string file = WriteSRecords(::testing::TempDir(), "unsorted.s19",
                                         {{0x4000, PatternBytes(256, 3)},
                                          {0x5000, std::vector<uint8_t>(16, 0x11)},
                                          {0x4100, std::vector<uint8_t>(512, 0x7F)}},
                                         2);
  const RunResult run = Upgrade(file, config, false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status,
            "Line 18 (0x4100) would never be sent: it comes after line 17 (0x5000), beyond the "
            "UPS's area.");
  EXPECT_EQ(run.colour, clRed);
  EXPECT_EQ(ups->Model().Executed(protocol::Command::kErase), 0u);
  EXPECT_TRUE(form->BUT_BURN->Enabled());
}

// The files that the UPS would take only in part: each is refused before the erase,
// red, and the UPS's memory is as it was before the run (the flash before any erase).
TEST_F(FullUpgrade, ARecordTheUpsWouldTakeOnlyInPartIsRefusedBeforeTheErase) {
  const std::string folder = ::testing::TempDir();
  sim::UpsConfig area_from_4008 = NarrowUps();
  area_from_4008.range = {0x4008, 0x41FF};
  sim::UpsConfig bootloader = WideUps();
  bootloader.excluded = sim::AddressRange{0x1C100, 0x1C13F};
  sim::UpsConfig area_to_the_top = NarrowUps();
  area_to_the_top.range = {0x4000, 0xFFFF};
  const struct {
    const char* name;
    sim::UpsConfig ups;
    std::string file;
    const char* refusal;
  } cases[] = {
      {"16-byte records from below the area", area_from_4008,
       WriteSRecords(folder, "from-4000.s19", {{0x4000, PatternBytes(0x200, 1)}}, 2),
       "Line 1 (0x4000-0x400F) lies partly outside the UPS's area 0x4008-0x41FF: it cannot be "
       "sent whole."},
      {"a 32-byte record into the end of the bootloader", bootloader,
       WriteSRecords(folder, "into-boot.s19",
                     {{0x10000, PatternBytes(0x100, 2)}, {0x1C130, PatternBytes(32, 3)}}, 3, 32),
       "Line 9 (0x1C130-0x1C14F) lies partly in the UPS's excluded range 0x1C100-0x1C13F: it "
       "cannot be sent whole."},
      {"a 32-byte record at 0xFFF0", area_to_the_top,
       WriteSRecords(folder, "wraps.s19",
                     {{0x4000, PatternBytes(0x100, 4)}, {0xFFF0, PatternBytes(32, 5)}}, 2, 32),
       "Line 9 (0xFFF0, 32 bytes) runs past 0xFFFF: its address would wrap to 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Upgrade(c.file, c.ups, true);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, c.refusal);
    EXPECT_EQ(run.colour, clRed);
    EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kErase), 0u);
    EXPECT_EQ(ups->Model().Executed(protocol::Command::kProgram) +
                  ups->Model().Executed(protocol::Command::kWideProgram),
              0u);
    const std::vector<uint8_t>& flash = ups->Model().Flash();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(),
                            [&](uint8_t b) { return b == c.ups.initial_fill; }));
    EXPECT_TRUE(form->BUT_BURN->Enabled());
    form->BUT_OPEN->Click();  // closed for the next file
  }
}

// A 2-byte file with its vectors at 0xF000-0xFFFF, beyond an area that ends at 0xEFFF: the
// vectors are passed over whole, as ever, and the rest of the file arrives.
TEST_F(FullUpgrade, RecordsWhollyBeyondTheAreaArePassedOver) {
  const std::string file =
      WriteSRecords(::testing::TempDir(), "vectors.s19",
                    {{0x4000, PatternBytes(0x400, 6)}, {0xF000, PatternBytes(0x1000, 7)}}, 2);
  const RunResult run = Upgrade(file, NarrowUps(), true);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Upgrade OK!");
  EXPECT_EQ(run.colour, clBlue);
  EXPECT_TRUE(run.memory_matches) << run.first_difference;
  EXPECT_EQ(ListingPassedOver(*form), (std::vector<TAddressRange>{{0xF000, 0xFFFF}}));
}

// What to keep out is the word of the UPS that gave it: after a 3-byte UPS that keeps
// 0x4000-0x4FFF out, a 2-byte UPS in the same window takes the whole of its file there.
TEST_F(FullUpgrade, AnEarlierUpsExcludedRangeKeepsNothingOfTheNextUpsFile) {
  sim::UpsConfig wide = WideUps();
  wide.excluded = sim::AddressRange{0x4000, 0x4FFF};
  for (const bool read_comparison : {true, false}) {
    SCOPED_TRACE(read_comparison);
    const RunResult first = Upgrade(ExampleFile("ups-wide.s19"), wide, false);
    ASSERT_TRUE(first.ended);
    ASSERT_EQ(first.status, "UPS: Checksum Comparison OK!");
    form->BUT_OPEN->Click();  // closed for the next UPS
    const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), NarrowUps(), read_comparison);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "UPS: Upgrade OK!");
    EXPECT_EQ(run.colour, clBlue);
    EXPECT_TRUE(run.memory_matches) << run.first_difference;
    EXPECT_EQ(ListingPassedOver(*form), std::vector<TAddressRange>{});
    form->BUT_OPEN->Click();
  }
}

// A 3-byte UPS whose answer to the excluded range inquiry is lost: never erased while the run
// does not know what to keep out; asked again, a good answer lets the run go on to the end.
TEST_F(FullUpgrade, AnExcludedRangeThatIsNeverAnsweredEndsTheRunBeforeTheErase) {
  const struct {
    const char* fault;
    bool ends_blue;
  } cases[] = {
      {"silence:excluded", false}, {"cut:excluded", false},    {"silence:excluded@1", true},
      {"late:excluded@1", true},   {"nak:excluded@1,2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    sim::UpsConfig config = WideUps();
    std::string error;
    config.faults.push_back(*sim::ParseFaultRule(c.fault, &error));
    const RunResult run = Upgrade(ExampleFile("ups-wide.s19"), config, false);
    ASSERT_TRUE(run.ended);
    if (c.ends_blue) {
      EXPECT_EQ(run.status, "UPS: Checksum Comparison OK!");
      EXPECT_EQ(run.colour, clBlue);
      EXPECT_TRUE(run.memory_matches) << run.first_difference;
      EXPECT_EQ(protocol::FromWireAddress(form->ExcludeEnd), 0x003FFFu);
    } else {
      EXPECT_EQ(run.colour, clRed);
      EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kErase), 0u);
      EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kExcludedRangeInquiry), 4u);
    }
    form->BUT_OPEN->Click();
  }
}

// A program packet that the UPS acknowledges with status 0x05 (a success by its high nibble)
// but does not write. With Reading Comparison ticked the read-back must miss no byte that was
// sent, wherever the packet lies: the packet of the listing's first line (an identification
// block with the code elsewhere), a file of S3 records, the last packet before a tail of
// records in the excluded range. Each such run ends in red; without the fault, in blue.
TEST_F(FullUpgrade, APacketAcknowledgedButNotWrittenIsFoundByTheReadBack) {
  const std::string folder = ::testing::TempDir();
  const std::string id_first =
      WriteSRecords(folder, "id-first.s19",
                    {{0x8000, PatternBytes(48, 21)}, {0x10000, PatternBytes(192, 22)}}, 3, 48);
  const std::string s3 = WriteSRecords(folder, "s3.s19", PatternBytes(256, 23), 0x10000, 4);
  const std::string excluded_tail =
      WriteSRecords(folder, "excluded-tail.s19",
                    {{0x10000, PatternBytes(256, 24)}, {0x1000, PatternBytes(64, 25)}}, 3);
  const struct {
    const char* name;
    std::string file;
    const char* fault;  // nullptr: none
  } cases[] = {
      {"the first line's packet", id_first, "status=0x05:wide-program@1"},
      {"the first line's packet, no fault", id_first, nullptr},
      {"an S3 file", s3, "status=0x05:wide-program@2"},
      {"an S3 file, no fault", s3, nullptr},
      {"before an excluded tail", excluded_tail, "status=0x05:wide-program@8"},
      {"before an excluded tail, no fault", excluded_tail, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UpsConfig config = WideUps();
    if (c.fault != nullptr) {
      std::string error;
      config.faults.push_back(*sim::ParseFaultRule(c.fault, &error));
    }
    const RunResult run = Upgrade(c.file, config, true);
    ASSERT_TRUE(run.ended);
    if (c.fault != nullptr) {
      ASSERT_FALSE(run.memory_matches);  // the UPS did leave the packet out
      EXPECT_EQ(run.status, "Rx: Reading Comparison Error!");
      EXPECT_EQ(run.colour, clRed);
      EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kChecksumComparison), 0u);
    } else {
      EXPECT_TRUE(run.memory_matches) << run.first_difference;
      EXPECT_EQ(run.status, "UPS: Checksum Comparison OK!");
      EXPECT_EQ(run.colour, clBlue);
      EXPECT_EQ(form->Run.Check.BytesVerified, form->Run.Check.BytesSent());
    }
    form->BUT_OPEN->Click();  // closed for the next file
  }
}

// A read-back that the UPS refuses, or stops answering, verifies nothing: the UPS is still
// asked to confirm its image, but the run ends red and says how far the read-back got, in
// runs of either address width, although the memory holds the file.
TEST_F(FullUpgrade, AReadBackGivenUpEndsRedThoughTheUpsConfirmsItsImage) {
  const struct {
    const char* name;
    sim::UpsConfig ups;
    const char* file;
    std::vector<const char*> faults;
    const char* status_start;
  } cases[] = {
      // The first read of the read-back meets no reply (nothing was asked yet), so two NAKs
      // give it up at its start; after a matching reply it takes three.
      {"2-byte run, NAKs",
       NarrowUps(),
       "ups-demo.s19",
       {"nak:read-back@1,2"},
       "Not verified: the UPS refused the read-back after 0 of "},
      {"3-byte run, NAKs",
       WideUps(),
       "ups-wide.s19",
       {"nak:read-back@3,4,5"},
       "Not verified: the UPS refused the read-back after "},
      {"3-byte run, silences",
       WideUps(),
       "ups-wide.s19",
       {"silence:read-back@1,2"},
       "Not verified: the UPS stopped answering the read-back after 0 of "},
      // Memory that read back different is not a UPS that cannot read back: the run does not
      // send the technician to untick the comparison that found it.
      {"3-byte run, a difference, then NAKs",
       WideUps(),
       "ups-wide.s19",
       {"status=0x05:wide-program@2", "nak:read-back@3,4,5"},
       "Not verified: the UPS's memory read back different from the file 1 time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UpsConfig config = c.ups;
    for (const char* fault : c.faults) {
      std::string error;
      config.faults.push_back(*sim::ParseFaultRule(fault, &error));
    }
    const RunResult run = Upgrade(ExampleFile(c.file), config, true);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.memory_matches, c.faults.size() == 1) << run.first_difference;
    EXPECT_EQ(run.status.rfind(c.status_start, 0), 0u) << run.status;
    EXPECT_EQ(run.colour, clRed);
    EXPECT_EQ(ups->Model().Executed(protocol::Command::kChecksumComparison), 1u);
    EXPECT_LT(form->Run.Check.BytesVerified, form->Run.Check.BytesSent());
    form->BUT_OPEN->Click();
  }
}

// A UPS with 3-byte addressing that holds the first two bytes of its area back until the
// checksum comparison: they read back erased, which the read-back takes, and the run ends
// blue with the whole file in place.
TEST_F(FullUpgrade, TheHeldStartOfAThreeByteAreaReadsBackErasedWithoutFault) {
  sim::UpsConfig config;
  config.mode_byte = 0x10;
  config.inquiry_bytes = 4;
  config.range = {0x4000, 0xEFFF};
  config.held_bytes = 2;
  const std::string file =
      WriteSRecords(::testing::TempDir(), "held.s19", PatternBytes(512, 26), 0x4000, 3);
  const RunResult run = Upgrade(file, config, true);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Checksum Comparison OK!");
  EXPECT_EQ(run.colour, clBlue);
  EXPECT_TRUE(run.memory_matches) << run.first_difference;
  EXPECT_EQ(form->Run.Check.BytesVerified, 512u);
}

// Bytes at the start of the area read back erased until the UPS confirms the checksum, so
// they show nothing by themselves: a packet that carries only those (a 2-byte record at the
// area's start) is not verified, with or without a fault that leaves it unwritten, and the run
// says so in red. The start is that of the area the UPS named, also where the run set the
// area aside and works without a limit from 0 (a bootloader below an area that starts above
// it): there a packet at the named start is verified as the rest, and the run ends blue.
TEST_F(FullUpgrade, TheHeldStartProvesNothingByItself) {
  sim::UpsConfig from_zero = WideUps();
  from_zero.excluded = sim::AddressRange{0x018000, 0x01FFFF};
  sim::UpsConfig set_aside = WideUps();
  set_aside.range = {0x010000, 0x01FFFF};
  const std::string folder = ::testing::TempDir();
  const std::string held_alone = WriteSRecords(
      folder, "held-alone.s19", {{0x0000, {0x12, 0x34}}, {0x0100, PatternBytes(64, 31)}}, 3);
  const std::string at_named_start =
      WriteSRecords(folder, "named-start.s19", PatternBytes(256, 32), 0x010000, 3);
  const std::string unproven = "Not verified: the first bytes of the UPS's area read back erased";
  const struct {
    const char* name;
    sim::UpsConfig ups;
    std::string file;
    const char* fault;  // nullptr: none
    std::string status_start;
    TColor colour;
  } cases[] = {
      {"a packet of the held bytes alone, not written", from_zero, held_alone,
       "status=0x05:wide-program@1", unproven, clRed},
      {"a packet of the held bytes alone", from_zero, held_alone, nullptr, unproven, clRed},
      {"the named start of an area set aside", set_aside, at_named_start, nullptr,
       "UPS: Checksum Comparison OK!", clBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::UpsConfig config = c.ups;
    if (c.fault != nullptr) {
      std::string error;
      config.faults.push_back(*sim::ParseFaultRule(c.fault, &error));
    }
    const RunResult run = Upgrade(c.file, config, true);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status.rfind(c.status_start, 0), 0u) << run.status;
    EXPECT_EQ(run.colour, c.colour);
    EXPECT_EQ(run.memory_matches, c.fault == nullptr) << run.first_difference;
    form->BUT_OPEN->Click();  // closed for the next file
  }
}

// A file of 3-byte addresses for a UPS that names a 2-byte area and takes no 3-byte mode: it
// would take the packets and refuse the image at the checksum comparison, with its firmware
// erased. The run is refused before the erase, without a word of erasing.
TEST_F(FullUpgrade, AThreeByteFileForATwoByteUpsIsRefusedBeforeTheErase) {
  const std::string file =
      WriteSRecords(::testing::TempDir(), "wide-for-narrow.s19", PatternBytes(256, 33), 0x4000, 3);
  const RunResult run = Upgrade(file, NarrowUps(), true);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "The file has 3-byte addresses, but the UPS takes 2-byte addresses.");
  EXPECT_EQ(run.colour, clRed);
  EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kErase), 0u);
  EXPECT_EQ(std::count(status_history.begin(), status_history.end(), "Erasing!"), 0);
}

// A window's second run in which the UPS's answer to the erase comes twice (as the answers to
// an erase request sent again can): the first moves the run on to programming, and the
// second then meets the first programming tick, before any packet of this run has gone out.
// It accepts nothing, so every line is still sent, although the first run left its last
// packet's line and byte counts behind.
TEST_F(FullUpgrade, AnEraseAnswerMetBeforeTheFirstPacketAcceptsNothing) {
  const RunResult first = Upgrade(ExampleFile("ups-demo.s19"), NarrowUps(), false);
  ASSERT_TRUE(first.ended);
  ASSERT_EQ(first.status, "UPS: Upgrade OK!");
  form->BUT_OPEN->Click();  // closed, as a technician's next upgrade starts

  bool answered_again = false;
  after_tick = [&] {
    if (form->BurnStep == kStepProgram && !answered_again) {
      line->DeviceSend(FrameOf(protocol::Command::kErase, {0x00}), clock.Now_us());
      answered_again = true;
    }
  };
  const RunResult second = Upgrade(ExampleFile("ups-demo.s19"), NarrowUps(), false);
  ASSERT_TRUE(answered_again);
  ASSERT_TRUE(second.ended);
  EXPECT_EQ(second.status, "UPS: Upgrade OK!");
  EXPECT_EQ(second.colour, clBlue);
  EXPECT_TRUE(second.memory_matches) << second.first_difference;
}

// The UPS takes only firmware that carries its FileID; a file without an identification
// block carries none (FileID 0) and is refused, whether it is the window's first file or
// comes after a file that the UPS takes.
TEST_F(FullUpgrade, AFileWithoutIdentificationIsRefusedAlsoAfterOneWithIt) {
  sim::UpsConfig config = NarrowUps();
  config.file_id = std::array<uint8_t, 4>{0x55, 0x50, 0x53, 0x01};  // ups-demo's
  const std::string foreign =
      WriteSRecords(::testing::TempDir(), "foreign.s19", PatternBytes(256, 7), 0x5000, 2);
  for (const bool after_one_with_it : {false, true}) {
    SCOPED_TRACE(after_one_with_it);
    if (after_one_with_it) {
      const RunResult own = Upgrade(ExampleFile("ups-demo.hex"), config, false);
      ASSERT_TRUE(own.ended);
      ASSERT_EQ(own.status, "UPS: Upgrade OK!");
      form->BUT_OPEN->Click();  // closed for the next file
    }
    const RunResult run = Upgrade(foreign, config, false);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "File Is Not Belong To The UPS!");
    EXPECT_EQ(run.colour, clRed);
    EXPECT_EQ(ups->Model().Executed(protocol::Command::kProgram), 0u);
    form->BUT_OPEN->Click();
  }
}

// A UPS that holds firmware, and files of which it takes no byte: erasing for them would
// leave it without firmware while nothing is programmed, and its own sum over the erased
// flash would then agree. Each is refused before the erase, and the UPS keeps what it held.
TEST_F(FullUpgrade, AFileOfWhichTheUpsTakesNothingLeavesItsFirmwareInPlace) {
  const std::string folder = ::testing::TempDir();
  sim::UpsConfig narrow = NarrowUps();
  narrow.range = {0x4000, 0x47FF};
  narrow.initial_fill = 0x5A;  // the firmware it holds
  sim::UpsConfig wide = WideUps();
  wide.initial_fill = 0x5A;
  const struct {
    const char* name;
    sim::UpsConfig ups;
    std::string file;
    const char* refusal;
  } cases[] = {
      {"every record beyond the area", narrow,
       WriteSRecords(folder, "beyond.s19", PatternBytes(0x800, 8), 0x5000, 2),
       "The UPS takes none of the file's bytes: they lie outside its area 0x4000-0x47FF."},
      {"every record in the excluded range", wide,
       WriteSRecords(folder, "boot.s19", PatternBytes(0x400, 9), 0x000000, 3),
       "The UPS takes none of the file's bytes: they lie outside its area 0x000000-0x01FFFF "
       "or in its excluded range 0x000000-0x003FFF."},
      {"every record beyond a 3-byte UPS's area", wide,
       WriteSRecords(folder, "beyond-wide.s19", PatternBytes(0x400, 10), 0x020000, 3),
       "The UPS takes none of the file's bytes: they lie outside its area 0x000000-0x01FFFF "
       "or in its excluded range 0x000000-0x003FFF."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Upgrade(c.file, c.ups, true);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, c.refusal);
    EXPECT_EQ(run.colour, clRed);
    EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kErase), 0u);
    const std::vector<uint8_t>& flash = ups->Model().Flash();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0x5A; }));
    form->BUT_OPEN->Click();  // closed for the next file
  }
}

// A whole image, bootloader included, for a UPS whose area starts above the bootloader: 64
// records below the area come first. They are passed over without a wait for an answer that
// cannot come, so the line never goes quiet for as long as the UPS waits before it falls back
// to its first speed, and the rest of the image arrives.
TEST_F(FullUpgrade, RecordsBelowTheAreaKeepTheUpsListening) {
  sim::UpsConfig config = NarrowUps();
  config.range = {0x0400, 0x0BFF};
  config.idle_revert_ms = 10'000;
  const std::string file =
      WriteSRecords(::testing::TempDir(), "with-boot.s19", PatternBytes(0xC00, 11), 0x0000, 2);
  for (const bool read_comparison : {true, false}) {
    SCOPED_TRACE(read_comparison);
    const RunResult run = Upgrade(file, config, read_comparison);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "UPS: Upgrade OK!");
    EXPECT_EQ(run.colour, clBlue);
    EXPECT_TRUE(run.memory_matches) << run.first_difference;
    EXPECT_EQ(ListingPassedOver(*form), (std::vector<TAddressRange>{{0x0000, 0x03FF}}));
    form->BUT_OPEN->Click();
  }
}

// A UPS of 3-byte addresses names its area 0x000000-0x01FFFF: a record beyond it is passed
// over as for a UPS of 2-byte addresses (it was sent after the erase, and refused), and the
// rest of the file arrives.
TEST_F(FullUpgrade, AThreeByteUpsTakesTheFileWithinTheAreaItNames) {
  const std::string file =
      WriteSRecords(::testing::TempDir(), "wide-beyond.s19",
                    {{0x010000, PatternBytes(0x400, 12)}, {0x020000, PatternBytes(0x40, 13)}}, 3);
  const RunResult run = Upgrade(file, WideUps(), false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Checksum Comparison OK!");
  EXPECT_EQ(run.colour, clBlue);
  EXPECT_TRUE(run.memory_matches) << run.first_difference;
  EXPECT_EQ(form->StartAddr, 0u);
  EXPECT_EQ(form->RomSize, 0x20000u);
  EXPECT_FALSE(form->AreaSetAside.has_value());
  EXPECT_EQ(ListingPassedOver(*form), (std::vector<TAddressRange>{{0x020000, 0x02003F}}));
}

// A UPS of 2-byte addresses whose area starts at 0 names no excluded range: records at
// address 0 are its firmware like any other, whether 16 bytes long or a single byte.
TEST_F(FullUpgrade, ATwoByteUpsWhoseAreaStartsAtZeroTakesItsFirstBytes) {
  sim::UpsConfig config = NarrowUps();
  config.range = {0x0000, 0x0FFF};
  const std::string folder = ::testing::TempDir();
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"16-byte records", WriteSRecords(folder, "from-zero.s19", PatternBytes(0x200, 14), 0, 2)},
      {"a 1-byte record first",
       WriteSRecords(folder, "one-at-zero.s19",
                     {{0x0000, PatternBytes(1, 15)}, {0x0001, PatternBytes(0x1FF, 16)}}, 2)},
  };
  for (const auto& c : cases) {
    for (const bool read_comparison : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (read_comparison ? ", reading" : ""));
      const RunResult run = Upgrade(c.file, config, read_comparison);
      ASSERT_TRUE(run.ended);
      EXPECT_EQ(run.status, "UPS: Upgrade OK!");
      EXPECT_EQ(run.colour, clBlue);
      EXPECT_TRUE(run.memory_matches) << run.first_difference;
      EXPECT_EQ(ListingPassedOver(*form), std::vector<TAddressRange>{});
      form->BUT_OPEN->Click();
    }
  }
}

}  // namespace
