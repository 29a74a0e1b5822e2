// Golden runs: seeded upgrades with random faults on the line, through the window against the
// simulated UPS on the fake line, in virtual time. What each run put on the line and showed
// in the window is pinned in tests/data/golden-runs/<case>.txt: the UPS's transcript (every
// frame in and out, with its time) as a digest, the status line's history (text, colour and
// the tick that showed it), the progress bar, the message boxes, the UPS's memory, and the
// sequencer's state after every tick as a digest. A change that moves any of it, however
// slightly, fails here, with the difference shown; this build's records, transcripts and
// state traces are kept in <build>/golden-runs/ for comparison.
//
// Reworking the code must leave every golden run as it is. Only a change that means to alter
// what goes on the line or into the window re-pins them, deliberately, and says so in its
// commit:
//
//   UPSFW_GOLDEN_UPDATE=1 build/tests/upsfw_soak_tests --gtest_filter='Seeded/GoldenRuns*'
//
// To see what moved in a transcript, run this test program of the build before and of the
// build after the change, and diff their <build>/golden-runs/ folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Sha256.h"
#include "soak/Soak.h"
#include "support/SimRun.h"
#include "support/TempFolder.h"
#include "support/WindowWatch.h"

namespace {

// The UPSes the runs meet; every setting a run depends on is given here, so that a change of
// the simulator's defaults does not move the golden runs.
enum class Ups {
  kNarrow4,     // 2-byte addresses, the area from a 4-byte inquiry reply: 0x4000-0x47FF
  kNarrow2,     // 2-byte addresses, the area from a 2-byte inquiry reply: 0x4000-0xEFFF
  kWide,        // 24-bit addresses and an excluded range; a listing of 3-byte addresses
  kWideNarrow,  // 24-bit addressing negotiated for a listing of 2-byte addresses
  kNarrowSlow,  // as kNarrow4, but silent at 2400 baud: the negotiation falls back to 9600
};

const char* UpsName(Ups ups) {
  switch (ups) {
    case Ups::kNarrow4:
      return "narrow UPS, 4-byte inquiry reply";
    case Ups::kNarrow2:
      return "narrow UPS, 2-byte inquiry reply";
    case Ups::kWide:
      return "wide UPS, 3-byte listing";
    case Ups::kWideNarrow:
      return "wide UPS, 2-byte listing";
    case Ups::kNarrowSlow:
      return "narrow UPS silent at 2400 baud";
  }
  return "?";
}

sim::UpsConfig ConfigOf(Ups ups) {
  sim::UpsConfig config;
  config.mode_byte = 0x00;
  config.speed_exponent = 4;
  config.initial_baud = 2400;
  config.inquiry_bytes = 4;
  config.range = {0x4000, 0x47FF};
  config.excluded.reset();
  config.erase_time_ms = 500;
  config.reply_latency_us = 1000;
  config.program_us_per_byte = 20;
  config.file_id.reset();
  config.nak_bad_sum = true;
  config.frame_gap_ms = 100;
  config.initial_fill = 0x00;
  config.held_bytes = 2;
  config.verify_writes = true;
  config.wide_sum = sim::WideSum::kAcceptAny;
  config.idle_revert_ms = 60'000;
  config.late_margin_ms = 300;
  config.vanish_after_frames = 0;
  switch (ups) {
    case Ups::kNarrow4:
      break;
    case Ups::kNarrow2:
      config.inquiry_bytes = 2;
      config.range = {0x4000, 0xEFFF};
      break;
    case Ups::kWide:
      config.mode_byte = 0x10;
      config.inquiry_bytes = 6;
      config.range = {0x000000, 0x01FFFF};
      config.excluded = sim::AddressRange{0x000000, 0x003FFF};
      break;
    case Ups::kWideNarrow:
      config.mode_byte = 0x10;
      break;
    case Ups::kNarrowSlow:
      config.initial_baud = 9600;
      break;
  }
  return config;
}

// Which requests a run's faults hit.
enum class Faulted {
  kEverything,   // the negotiation too
  kRun,          // every request of the run, from the address inquiry on
  kRunButErase,  // the same, but never the erase: a late or doubled erase answer meets the
                 // first programming tick of the run, which judges it against what the
                 // window's previous run left behind
  // Only the requests of one step, so that its rarer outcomes come up:
  kInquiries,  // the address inquiry and the excluded range inquiry
  kErase,
  kReadBack,
  kChecksum,
};

struct GoldenRun {
  Ups ups;
  bool read_comparison;
  double rate;               // of each kind of line fault, per matching request
  const char* status_fault;  // a failure status, at a quarter of the rate
  uint32_t seed;
  Faulted faulted = Faulted::kRun;
  const char* extra = nullptr;  // one more fault rule, in its text form
};

struct GoldenCase {
  std::string name;
  std::vector<GoldenRun> runs;  // one after the other in one window
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The faults of a run, and their description.
std::vector<sim::FaultRule> FaultsOf(const GoldenRun& run, std::string* description) {
  using protocol::Command;
  std::vector<std::optional<Command>> commands;
  switch (run.faulted) {
    case Faulted::kEverything:
      commands = {std::nullopt};
      break;
    case Faulted::kRun:
    case Faulted::kRunButErase:
      commands = {Command::kAddressInquiry, Command::kExcludedRangeInquiry,
                  Command::kProgram,        Command::kWideProgram,
                  Command::kReadBack,       Command::kChecksumComparison};
      if (run.faulted == Faulted::kRun) commands.insert(commands.begin() + 2, Command::kErase);
      break;
    case Faulted::kInquiries:
      commands = {Command::kAddressInquiry, Command::kExcludedRangeInquiry};
      break;
    case Faulted::kErase:
      commands = {Command::kErase};
      break;
    case Faulted::kReadBack:
      commands = {Command::kReadBack};
      break;
    case Faulted::kChecksum:
      commands = {Command::kChecksumComparison};
      break;
  }
  std::string error;
  const std::optional<sim::FaultRule> status = sim::ParseFaultRule(run.status_fault, &error);
  if (!status) {
    ADD_FAILURE() << run.status_fault << ": " << error;
    return {};
  }
  std::vector<sim::FaultRule> rules;
  constexpr sim::FaultKind kLineKinds[] = {sim::FaultKind::kSilence,  sim::FaultKind::kNak,
                                           sim::FaultKind::kBadSum,   sim::FaultKind::kStrayByte,
                                           sim::FaultKind::kCutReply, sim::FaultKind::kLateReply};
  for (const std::optional<Command> command : commands) {
    for (const sim::FaultKind kind : kLineKinds) {
      sim::FaultRule rule;
      rule.kind = kind;
      rule.command = command;
      rule.rate = run.rate;
      rules.push_back(rule);
    }
    sim::FaultRule rule = *status;
    rule.command = command;
    rule.rate = run.rate / 4;
    rules.push_back(rule);
  }
  if (run.extra != nullptr) {
    const std::optional<sim::FaultRule> extra = sim::ParseFaultRule(run.extra, &error);
    if (!extra) {
      ADD_FAILURE() << run.extra << ": " << error;
      return {};
    }
    rules.insert(rules.begin(), *extra);  // before the others, which it wins over
  }
  std::ostringstream out;
  out << "silence, nak, bad-sum, stray, cut and late at " << run.rate << " each, "
      << run.status_fault << " at " << run.rate / 4 << ", on ";
  if (run.faulted == Faulted::kEverything) {
    out << "every request";
  } else {
    for (size_t k = 0; k < commands.size(); ++k) {
      out << (k == 0 ? "" : ", ") << sim::CommandName(static_cast<uint8_t>(*commands[k]));
    }
  }
  if (run.extra != nullptr) out << "; and " << run.extra;
  *description = out.str();
  return rules;
}

std::string Sha256(const std::string& text) {
  platform::Sha256 sha256;
  sha256.Add(text);
  const std::optional<platform::Sha256Digest> digest = sha256.Finish();
  return digest ? platform::HexDigest(*digest) : "no digest";
}

std::string ColourName(TColor colour) {
  if (colour == clBlue) return "blue";
  if (colour == clRed) return "red";
  char text[24];
  std::snprintf(text, sizeof text, "colour 0x%08X", colour);
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

class GoldenRuns : public SimRunFixture, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  void SetUp() override {
    SimRunFixture::SetUp();
    temp_dir_ = MakeTempFolder("upsfw-golden-");
    ASSERT_FALSE(temp_dir_.empty());
    narrow_file_ = temp_dir_ + "/golden-narrow.s19";
    wide_file_ = temp_dir_ + "/golden-wide.s19";
    WriteSoakFirmware(narrow_file_, 2, 0x4000, 0x4100, 40, 11);
    WriteSoakFirmware(wide_file_, 3, 0x008000, 0x010000, 40, 12);

    // Every text the status line takes, with its colour and the tick that showed it; after
    // each tick, a change of colour alone as well.
    WatchText(*form->ED_MSG, [this](const std::string&) { Note(); });
    after_tick = [this] {
      if (form->ED_MSG->Text() != last_text_ || form->ED_MSG->FontColor() != last_colour_) Note();
      states_ += std::to_string(tick) + ": " + SequencerState() + "\n";
    };
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
    SimRunFixture::TearDown();
  }

  void Note() {
    last_text_ = form->ED_MSG->Text();
    last_colour_ = form->ED_MSG->FontColor();
    char head[32];
    std::snprintf(head, sizeof head, "    %6d ", tick);
    history_ += head + ColourName(last_colour_) + ": " + last_text_ + "\n";
  }

  // Runs one upgrade of the window and describes it.
  std::string Record(const GoldenRun& run, const std::string& dump_path) {
    sim::UpsConfig config = ConfigOf(run.ups);
    config.seed = run.seed;
    std::string faults;
    config.faults = FaultsOf(run, &faults);
    std::ostringstream out;
    out << UpsName(run.ups) << (run.read_comparison ? ", reading comparison" : "") << ", seed "
        << run.seed << "\n  faults: " << faults << '\n';

    // Each run starts from a closed port, as a technician's next upgrade would.
    if (form->ComOpened || !form->OpenOnClick) form->BUT_OPEN->Click();
    boxes.clear();
    history_.clear();
    states_.clear();
    last_text_ = form->ED_MSG->Text();
    last_colour_ = form->ED_MSG->FontColor();
    const bool wide_listing = run.ups == Ups::kWide;
    const RunResult result =
        Upgrade(wide_listing ? wide_file_ : narrow_file_, config, run.read_comparison);

    const std::string transcript = ups->Model().Log().Text();
    EXPECT_TRUE(WriteFile(dump_path + ".transcript", transcript)) << dump_path;
    EXPECT_TRUE(WriteFile(dump_path + ".states", states_)) << dump_path;
    const std::vector<uint8_t>& flash = ups->Model().Flash();
    out << "  started " << (result.started ? "yes" : "no") << ", ended "
        << (result.ended ? "yes" : "no") << ", ticks " << result.ticks << ", virtual time "
        << result.virtual_us << " us\n"
        << "  last status " << ColourName(result.colour) << ": " << result.status << '\n'
        << "  progress " << form->PB_BURN->Position() << " of " << form->PB_BURN->Min() << ".."
        << form->PB_BURN->Max() << '\n';
    for (const RecordedBox& box : boxes) {
      out << "  message box \"" << box.caption << "\": " << box.text << '\n';
    }
    out << "  transcript " << std::count(transcript.begin(), transcript.end(), '\n')
        << " lines, sha256 " << Sha256(transcript) << '\n'
        << "  sequencer state after each tick: sha256 " << Sha256(states_) << '\n'
        << "  memory " << (result.memory_matches ? "holds the file" : "differs from the file")
        << ", sha256 " << Sha256(std::string(flash.begin(), flash.end())) << '\n'
        << "  status line:\n"
        << history_;
    return out.str();
  }

 private:
  std::string temp_dir_;
  std::string narrow_file_;
  std::string wide_file_;
  std::string history_;
  std::string states_;
  std::string last_text_;
  TColor last_colour_ = clBlue;
};

TEST_P(GoldenRuns, PutOnTheLineAndShowWhatTheyDidBefore) {
  const GoldenCase& c = GetParam();
  const std::string dump_dir = std::string(UPSFW_BINARY_DIR) + "/golden-runs/";
  std::string actual =
      "# The golden run " + c.name +
      ", pinned by tests/soak/test_golden_runs.cpp (which says how to re-pin it).\n";
  for (size_t k = 0; k < c.runs.size(); ++k) {
    actual += "run " + std::to_string(k + 1) + ": ";
    actual += Record(c.runs[k], dump_dir + c.name + "-run" + std::to_string(k + 1));
  }
  const std::string golden_path =
      std::string(UPSFW_SOURCE_DIR) + "/tests/data/golden-runs/" + c.name + ".txt";
  const char* update = std::getenv("UPSFW_GOLDEN_UPDATE");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WriteFile(golden_path, actual)) << golden_path;
    std::cout << "re-pinned " << golden_path << '\n';
    return;
  }
  EXPECT_TRUE(WriteFile(dump_dir + c.name + ".txt", actual));
  const std::string golden = ReadFile(golden_path);
  ASSERT_FALSE(golden.empty()) << golden_path << " is missing";
  EXPECT_EQ(golden, actual) << "the golden run " << c.name << " moved; this build's record, "
                            << "transcripts and state traces are in " << dump_dir;
}

constexpr const char* kStatusFaults[] = {"failed", "busy", "vpp", "unknown-status", "wrong-file"};

// Every UPS, with and without reading comparison, at four fault rates, each in a new window;
// then windows that run several upgrades one after the other.
std::vector<GoldenCase> Cases() {
  std::vector<GoldenCase> cases;
  const struct {
    Ups ups;
    const char* name;
  } upses[] = {{Ups::kNarrow4, "Narrow4"},
               {Ups::kNarrow2, "Narrow2"},
               {Ups::kWide, "Wide"},
               {Ups::kWideNarrow, "WideNarrowListing"}};
  const struct {
    double rate;
    const char* name;
  } rates[] = {{0.02, "Rate02"}, {0.05, "Rate05"}, {0.1, "Rate10"}, {0.2, "Rate20"}};
  uint32_t seed = 1001;
  for (const auto& ups : upses) {
    for (const bool read : {true, false}) {
      for (const auto& rate : rates) {
        const char* status = kStatusFaults[seed % std::size(kStatusFaults)];
        // Some runs meet faults in the negotiation as well.
        const Faulted faulted = !read && rate.rate == 0.1 ? Faulted::kEverything : Faulted::kRun;
        cases.push_back({std::string(ups.name) + (read ? "Read" : "NoRead") + rate.name,
                         {{ups.ups, read, rate.rate, status, seed, faulted}}});
        ++seed;
      }
    }
  }
  cases.push_back({"Narrow4FallbackRate05", {{Ups::kNarrowSlow, true, 0.05, "busy", 2001}}});
  // Silences in a row in the read-back: two are borne, the third gives the read-back up.
  cases.push_back(
      {"Narrow4ReadBackSilences",
       {{Ups::kNarrow4, true, 0.02, "busy", 2011, Faulted::kRun, "silence:read-back@6,7,8"}}});
  cases.push_back(
      {"WideReadBackSilences",
       {{Ups::kWide, true, 0.02, "vpp", 2012, Faulted::kRun, "silence:read-back@1,2"}}});
  // Faults on one step at a time, at high rates.
  const struct {
    const char* name;
    Faulted faulted;
    double rate;
  } steps[] = {{"Inquiries", Faulted::kInquiries, 0.25},
               {"Erase", Faulted::kErase, 0.25},
               {"ReadBack", Faulted::kReadBack, 0.12},
               {"Checksum", Faulted::kChecksum, 0.3}};
  uint32_t step_seed = 2101;
  for (const auto& step : steps) {
    for (const auto& ups : {upses[0], upses[2]}) {
      for (const uint32_t k : {0u, 1u}) {
        const char* status = kStatusFaults[step_seed % std::size(kStatusFaults)];
        cases.push_back({std::string(ups.name) + step.name + "Faults" + std::to_string(k + 1),
                         {{ups.ups, true, step.rate, status, step_seed, step.faulted}}});
        ++step_seed;
      }
    }
  }
  const Faulted spared = Faulted::kRunButErase;
  cases.push_back({"WindowOfThreeRuns",
                   {{Ups::kNarrow4, true, 0.05, "vpp", 3001, spared},
                    {Ups::kWide, true, 0.05, "failed", 3002, spared},
                    {Ups::kNarrow4, false, 0.1, "unknown-status", 3003, spared}}});
  cases.push_back({"WindowOfFourRuns",
                   {{Ups::kNarrowSlow, false, 0.1, "busy", 3101, spared},
                    {Ups::kWide, false, 0.1, "vpp", 3102, spared},
                    {Ups::kWideNarrow, true, 0.05, "failed", 3103, spared},
                    {Ups::kWide, true, 0.02, "unknown-status", 3104, spared}}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeded, GoldenRuns, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
