// The record of upgrades kept by the window itself: complete, failed and closed runs against
// the simulated UPS on the fake line, in virtual time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "platform/Sha256.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"
#include "support/SimRun.h"
#include "upgrade/RecordFile.h"
#include "upgrade/UpgradeRecorder.h"

namespace {

using nlohmann::json;

std::string S(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

class UpgradeRecord : public SimRunFixture {
 protected:
  void SetUp() override {
    SimRunFixture::SetUp();
    path = DefaultRecordPath();
    std::remove(path.c_str());
    form->Recorder().SetRecordFile(path);
  }
  void TearDown() override {
    form->Recorder().SetRecordFile("");
    std::remove(path.c_str());
    SimRunFixture::TearDown();
  }
  std::vector<json> Records() const { return JsonLinesOfFile(path); }
  static sim::UpsConfig Faulted(const char* rule) {
    sim::UpsConfig config;
    config.faults.push_back(*sim::ParseFaultRule(rule, nullptr));
    return config;
  }
  std::string path;
};

TEST_F(UpgradeRecord, EveryRunOfTheWindowIsAppended) {
  const RunResult clean = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false);
  ASSERT_TRUE(clean.ended);
  form->BUT_OPEN->Click();  // close for the next run
  const RunResult naks = Upgrade(ExampleFile("ups-demo.s19"), Faulted("nak:program@3,5"), false);
  ASSERT_TRUE(naks.ended);

  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const json& r = records[0];
  EXPECT_EQ(S(r.at("port")), "COM1");
  EXPECT_EQ(S(r.at("device")), "fake line COM1");
  EXPECT_EQ(S(r.at("file")), ExampleFile("ups-demo.s19"));
  EXPECT_EQ(S(r.at("model")), form->L_MODEL->Caption());
  EXPECT_EQ(S(r.at("firmware_version")), form->L_VERSION->Caption());
  EXPECT_EQ(S(r.at("file_checksum")), form->L_CHECKSUM->Caption());
  EXPECT_EQ(S(r.at("file_sha256")).size(), 64u);
  EXPECT_EQ(r.at("speed"), 38400);
  EXPECT_EQ(S(r.at("address_mode")), "2-byte");
  EXPECT_EQ(r.at("target_range"), (json{{"first", "0x4000"}, {"last", "0xEFFF"}}));
  EXPECT_EQ(r.at("final_status"), (json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  // Offsets and duration are on the program's clock: virtual here, so exact.
  EXPECT_NEAR(r.at("duration_ms").get<double>(), static_cast<double>(clean.virtual_us) / 1000, 20)
      << "virtual run time " << clean.virtual_us;
  const json& lines = r.at("status_lines");
  ASSERT_TRUE(lines.is_array());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().at("text"), "UPS: Upgrade OK!");

  // Two NAKs in programming: two more failures counted there, each shown in red.
  const json& clean_failures = r.at("failures");
  const json& nak_failures = records[1].at("failures");
  EXPECT_EQ(nak_failures.at("programming").get<int>(),
            clean_failures.at("programming").get<int>() + 2);
  EXPECT_EQ(nak_failures.at("erase"), clean_failures.at("erase"));
  int naks_shown = 0;
  for (const json& status : records[1].at("status_lines")) {
    naks_shown += status.at("text") == "Rx: NAK!" && status.at("colour") == "red";
  }
  EXPECT_EQ(naks_shown, 2);
}

// The area and excluded range the record gives are those the UPS named and the run judged
// the file against: a UPS of 2-byte addresses names no excluded range; a UPS of 3-byte
// addresses names its area, and one that cannot be its flash is set aside and said so.
TEST_F(UpgradeRecord, TheAreaAndExcludedRangeAreThoseTheUpsNamed) {
  sim::UpsConfig wide;
  wide.mode_byte = 0x10;
  wide.inquiry_bytes = 6;
  wide.range = {0x000000, 0x01FFFF};
  wide.excluded = sim::AddressRange{0x000000, 0x003FFF};
  sim::UpsConfig without_its_range = wide;
  without_its_range.range = {0x010000, 0x01FFFF};
  const json kNone = json::object();
  const std::string wide_file =
      WriteSRecords(::testing::TempDir(), "wide-code.s19", PatternBytes(0x400, 1), 0x010000, 3);
  const struct {
    const char* name;
    sim::UpsConfig ups;
    json target;
    json excluded;   // empty: null
    json set_aside;  // empty: not in the record
  } cases[] = {
      {"2-byte addresses", sim::UpsConfig{}, json{{"first", "0x4000"}, {"last", "0xEFFF"}}, kNone,
       kNone},
      {"3-byte addresses", wide, json{{"first", "0x0000"}, {"last", "0x1FFFF"}},
       json{{"first", "0x000000"}, {"last", "0x003FFF"}}, kNone},
      {"an area without its excluded range", without_its_range,
       json{{"first", "0x0000"}, {"last", "0xFFFEFFFF"}},
       json{{"first", "0x000000"}, {"last", "0x003FFF"}},
       json{{"first", "0x010000"},
            {"last", "0x01FFFF"},
            {"reason", "it does not hold the excluded range"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    const std::string file = c.ups.inquiry_bytes == 6 ? wide_file : ExampleFile("ups-demo.s19");
    const RunResult run = Upgrade(file, c.ups, false);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.colour, clBlue) << run.status;
    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const json& r = records[0];
    EXPECT_EQ(r.at("target_range"), c.target);
    if (c.excluded.empty()) {
      EXPECT_TRUE(r.at("excluded_range").is_null());
    } else {
      EXPECT_EQ(r.at("excluded_range"), c.excluded);
    }
    if (c.set_aside.empty()) {
      EXPECT_FALSE(r.contains("area_set_aside"));
    } else {
      EXPECT_EQ(r.at("area_set_aside"), c.set_aside);
    }
    form->BUT_OPEN->Click();  // closed for the next run
  }
}

TEST_F(UpgradeRecord, VersionsAskedBeforeTheRunAreRecorded) {
  platform::ScopedClock use_clock(clock);
  line = std::make_unique<platform::FakeLine>(clock);
  ups = std::make_unique<sim::FakeLineUps>(*line, sim::UpsConfig{});
  ports.Attach("COM1", *line);
  {
    platform::ScopedPorts use_ports(ports);
    form->BUT_OPEN->Click();
    form->Button1->Click();
    form->BUT_OPEN->Click();
  }
  ASSERT_EQ(form->L_UPSVersion->Caption(), "UPS FW 1.00");
  const RunResult run = Upgrade(ExampleFile("ups-demo.hex"), sim::UpsConfig{}, false);
  ASSERT_TRUE(run.ended);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(S(records[0].at("ups_firmware_version")), "UPS FW 1.00");
  EXPECT_EQ(S(records[0].at("programmer_version")), "BOOT 2.10");
}

TEST_F(UpgradeRecord, ANegotiationThatFailsIsARun) {
  sim::UpsConfig deaf;
  deaf.initial_baud = 19200;  // hears neither 2400 nor 9600
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), deaf, false);
  ASSERT_FALSE(run.started);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].at("speed").is_null());
  EXPECT_TRUE(records[0].at("target_range").is_null());
  EXPECT_EQ(records[0].at("final_status"),
            (json{{"text", "The UPS Does Not Response!"}, {"colour", "red"}}));
}

// The fake line, like a driver with the standard speeds only, cannot take 2400 * 2^5: the
// record says that it was the line, not the UPS, and a run without such a failure has no
// such entry.
TEST_F(UpgradeRecord, ASpeedTheLineCannotTakeIsInTheRecord) {
  sim::UpsConfig fast;
  fast.speed_exponent = 5;
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), fast, false);
  ASSERT_TRUE(run.ended);
  form->BUT_OPEN->Click();
  const RunResult clean = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false);
  ASSERT_TRUE(clean.ended);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("speed"), 76800);
  const json& problems = records[0].at("port_problems");
  ASSERT_TRUE(problems.is_array());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(S(problems[0]).find("the line cannot take 76800 baud"), std::string::npos)
      << S(problems[0]);
  EXPECT_FALSE(records[1].contains("port_problems"));
}

// How many data bytes the UPS accepted, and how many of them the read-back found as sent:
// all, none because there was no read-back (null), or those of the blocks read back before the
// UPS refused the third.
TEST_F(UpgradeRecord, SaysHowManyBytesWereSentAndHowManyVerified) {
  const struct {
    const char* name;
    bool read_comparison;
    const char* fault;  // nullptr: none
    const char* colour;
  } cases[] = {
      {"read back", true, nullptr, "blue"},
      {"not read back", false, nullptr, "blue"},
      // A NAK is asked again; the third in a row gives the read-back up.
      {"a NAK at the third block", true, "nak:read-back@3", "blue"},
      {"read-back refused from the third block", true, "nak:read-back@3,4,5", "red"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    const sim::UpsConfig config = c.fault ? Faulted(c.fault) : sim::UpsConfig{};
    const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), config, c.read_comparison);
    ASSERT_TRUE(run.ended);
    form->BUT_OPEN->Click();  // closed for the next run
    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const json& r = records[0];
    EXPECT_EQ(r.at("final_status").at("colour"), c.colour);
    // The file's bytes, all inside the UPS's area, and those of its first two blocks.
    const std::map<uint32_t, uint8_t> file = ListingBytes();
    const auto in_two_blocks = std::count_if(file.begin(), file.end(), [&](const auto& byte) {
      return byte.first < form->StartAddr + 2 * 64;
    });
    ASSERT_GT(in_two_blocks, 0);
    EXPECT_EQ(r.at("bytes_sent"), file.size());
    if (!c.read_comparison) {
      EXPECT_TRUE(r.at("bytes_verified").is_null());
    } else if (c.colour == std::string("blue")) {
      EXPECT_EQ(r.at("bytes_verified"), file.size());
    } else {
      EXPECT_EQ(r.at("bytes_verified"), in_two_blocks);
    }
  }
}

TEST_F(UpgradeRecord, ClosingTheWindowDuringARunEndsItsRecord) {
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false, 40);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(form->BurnStep, kStepProgram) << "ticks: " << run.ticks;
  TCloseAction action = TCloseAction::caHide;
  form->FormClose(form.get(), action);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("interrupted"),
            (json{{"cause", "window closed"}, {"step", "programming"}}));
  EXPECT_EQ(records[0].at("final_status"),
            (json{{"text",
                   "interrupted while programming: the UPS does not hold a complete firmware; "
                   "run the upgrade again"},
                  {"colour", "red"}}));
}

TEST_F(UpgradeRecord, NothingIsKeptWhileNobodyWantsARecord) {
  form->Recorder().SetRecordFile("");
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false);
  ASSERT_TRUE(run.ended);
  EXPECT_FALSE(form->Recorder().InRun());
  EXPECT_TRUE(Records().empty());
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `body` in a child process and returns its wait status: what would block, or what
// changes the process's limits, stays there. A child still running after 20 s is ended by
// SIGALRM.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    _exit(body());
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

std::string Sha256(const std::string& bytes) {
  platform::Sha256 sha256;
  sha256.Add(bytes);
  const std::optional<platform::Sha256Digest> digest = sha256.Finish();
  return digest ? platform::HexDigest(*digest) : "no digest";
}

// Files of the record's tests in a folder of their own.
class RecordedFile : public UpgradeRecord {
 protected:
  void SetUp() override {
    UpgradeRecord::SetUp();
    folder = std::filesystem::path(::testing::TempDir()) /
             ("upsfw_recorded_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    after_load = nullptr;
    std::filesystem::remove_all(folder);
    UpgradeRecord::TearDown();
  }
  // A copy of the example file `example` named `name` in the folder.
  std::string Copy(const std::string& example, const std::string& name) {
    const std::string copy = (folder / name).string();
    std::ofstream(copy, std::ios::binary) << Slurp(ExampleFile(example));
    return copy;
  }
  std::filesystem::path folder;
};

// The record names the file by what "&Browse..." read and the UPS was sent, not by what the
// file holds by the time of "&Upgrade": a file changed on disk in between (a build writing
// it again, an editor) is recorded with the sum of the bytes the run sent.
TEST_F(RecordedFile, TheSumIsOfTheBytesLoadedNotOfTheFileAtTheRun) {
  const std::string file = Copy("ups-demo.s19", "fw.s19");
  const std::string loaded = Slurp(file);
  after_load = [&] { std::ofstream(file, std::ios::binary | std::ios::app) << "S5030001FB\n"; };
  const RunResult run = Upgrade(file, sim::UpsConfig{}, false);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Upgrade OK!");
  ASSERT_NE(Slurp(file), loaded);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(S(records[0].at("file_sha256")), Sha256(loaded));
  EXPECT_TRUE(run.memory_matches) << run.first_difference;
}

// An Intel HEX file is read up to its end-of-file record; the sum is still of the whole file,
// as sha256sum gives it.
TEST_F(RecordedFile, TheSumIsOfTheWholeFilePastItsEndRecord) {
  const std::string file = Copy("ups-demo.hex", "fw.hex");
  std::ofstream(file, std::ios::binary | std::ios::app) << "; signed by the release build\n";
  const RunResult run = Upgrade(file, sim::UpsConfig{}, false);
  ASSERT_TRUE(run.ended);
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(S(records[0].at("file_sha256")), Sha256(Slurp(file)));
}

// A name that is not UTF-8 (Latin-1 from an old share): "file" shows it as text with U+FFFD
// for each byte that is no UTF-8, and "file_bytes" keeps its bytes in hexadecimal, so that
// two files whose names differ only there are told apart and either can be found again. A
// UTF-8 name needs no "file_bytes". The name is absolute, as the dialog gives it.
TEST_F(RecordedFile, ANameThatIsNotUtf8KeepsItsBytes) {
  const std::string e_acute = Copy("ups-demo.s19", "fw-\xe9.s19");
  const std::string e_grave = Copy("ups-demo.s19", "fw-\xe8.s19");
  const std::string utf8 = Copy("ups-demo.s19", "fw-\xc3\xa9.s19");
  std::filesystem::create_directories(folder / "sub");
  const std::string roundabout = (folder / "." / "sub" / ".." / "fw-\xe8.s19").string();
  for (const std::string& file : {e_acute, roundabout, utf8}) {
    const RunResult run = Upgrade(file, sim::UpsConfig{}, false);
    ASSERT_TRUE(run.ended) << file;
    form->BUT_OPEN->Click();  // closed for the next run
  }
  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 3u);
  const auto hex = [](const std::string& bytes) {
    std::string text;
    char digits[3];
    for (const char byte : bytes) {
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
      text += digits;
    }
    return text;
  };
  // The one byte that is no UTF-8 (é in Latin-1) shows as U+FFFD.
  std::string shown = e_acute;
  shown.replace(shown.find('\xe9'), 1, "\xef\xbf\xbd");
  EXPECT_EQ(S(records[0].at("file")), shown);
  EXPECT_EQ(S(records[0].at("file_bytes")), hex(e_acute));
  EXPECT_EQ(records[1].at("file"), records[0].at("file"));  // two names, one text...
  EXPECT_EQ(S(records[1].at("file_bytes")), hex(e_grave));  // ... told apart by their bytes
  EXPECT_EQ(S(records[2].at("file")), utf8);
  EXPECT_FALSE(records[2].contains("file_bytes"));
  for (const json& record : records) {
    EXPECT_EQ(S(record.at("file_sha256")), Sha256(Slurp(e_acute)));
  }
}

class RecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        std::filesystem::path(::testing::TempDir()) / ("upsfw_record_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

// A FIFO in the record file's place is refused at once, whether someone reads it or not:
// without a reader, opening it for writing would wait for ever.
TEST_F(RecordFile, AFifoIsRefusedWithoutWaitingForAReader) {
  const std::string fifo = (folder / "upgrades.jsonl").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string answer = (folder / "answer").string();
  const int status = InChild([&] {
    std::ofstream(answer) << AppendRecordLine(fifo, "{\"a\":1}");
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(Slurp(answer), "not a regular file (a FIFO)");

  // With a reader nothing goes into the FIFO either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(AppendRecordLine(fifo, "{\"a\":1}"), "not a regular file (a FIFO)");
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
}

// A write cut short by a file size limit (as by a full disk) leaves the file as it was: only
// whole lines, and the next record is appended cleanly after them.
TEST_F(RecordFile, ARecordIsWrittenWholeOrNotAtAll) {
  const std::string path = (folder / "upgrades.jsonl").string();
  const std::string first = "{\"record\":1}";
  const std::string second = "{\"record\":2,\"pad\":\"" + std::string(200, 'x') + "\"}";
  const std::string third = "{\"record\":3}";
  const auto old_length = static_cast<rlim_t>(first.size() + 1);
  const struct {
    rlim_t limit;  // the largest file the writer may make
    bool written;
  } rows[] = {
      {old_length, false},                      // nothing of it fits
      {old_length + 1, false},                  // one byte of it
      {old_length + second.size() / 2, false},  // half of it
      {old_length + second.size(), false},      // all but its newline
      {old_length + second.size() + 1, true},   // exactly all of it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.limit);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << first << '\n';
    const std::string answer = (folder / "answer").string();
    const int status = InChild([&] {
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
      // The soft limit only, so that it can be lifted again for the answer.
      struct rlimit limit {};
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      const rlim_t original = limit.rlim_cur;
      limit.rlim_cur = row.limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
      const std::string problem = AppendRecordLine(path, second);
      limit.rlim_cur = original;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
      std::ofstream(answer) << problem;
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string problem = Slurp(answer);
    if (row.written) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(Slurp(path), first + "\n" + second + "\n");
      continue;
    }
    EXPECT_EQ(problem.rfind("File too large", 0), 0u) << problem;
    if (row.limit > old_length) {
      EXPECT_NE(problem.find("the part of the record that was written has been removed"),
                std::string::npos)
          << problem;
    }
    EXPECT_EQ(Slurp(path), first + "\n");
    EXPECT_EQ(AppendRecordLine(path, third), "");
    EXPECT_EQ(Slurp(path), first + "\n" + third + "\n");
  }
}

// The record's place: XDG_STATE_HOME when it is an absolute path, else ~/.local/state, else
// none.
TEST(RecordPlace, FollowsXdgStateHomeThenHomeElseNone) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> state = saved("XDG_STATE_HOME"), home = saved("HOME");
  const struct {
    const char* state;
    const char* home;
    std::string path;
  } rows[] = {
      {"/s", "/h", "/s/upsfw/upgrades.jsonl"},
      {nullptr, "/h", "/h/.local/state/upsfw/upgrades.jsonl"},
      {"relative", "/h", "/h/.local/state/upsfw/upgrades.jsonl"},
      {"", "/h", "/h/.local/state/upsfw/upgrades.jsonl"},
      {"/s", nullptr, "/s/upsfw/upgrades.jsonl"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << (row.state ? row.state : "unset") << " " << (row.home ? row.home : "unset"));
    row.state ? setenv("XDG_STATE_HOME", row.state, 1) : unsetenv("XDG_STATE_HOME");
    row.home ? setenv("HOME", row.home, 1) : unsetenv("HOME");
    EXPECT_EQ(DefaultRecordPath(), row.path);
  }
  state ? setenv("XDG_STATE_HOME", state->c_str(), 1) : unsetenv("XDG_STATE_HOME");
  home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
}

// The window's record in a FIFO that nobody reads, or with no place at all: the run ends as
// it would, and the record that could not be written is named on standard error.
TEST_F(UpgradeRecord, ARecordThatCannotBeWrittenIsNamedAndHoldsNothingUp) {
  std::vector<std::string> problems;
  form->Recorder().SetProblemSink([&](const std::string& text) { problems.push_back(text); });
  const std::string fifo = path + ".fifo";
  std::filesystem::create_directories(std::filesystem::path(fifo).parent_path());
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  form->Recorder().SetRecordFile(fifo);
  alarm(60);  // a run that waits for a reader of the FIFO ends the test program
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false);
  alarm(0);
  std::remove(fifo.c_str());
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, "UPS: Upgrade OK!");
  EXPECT_EQ(problems,
            std::vector<std::string>{"the record of this upgrade could not be written to " + fifo +
                                     ": not a regular file (a FIFO)"});

  form->BUT_OPEN->Click();  // closed for the next run
  problems.clear();
  const char* home = std::getenv("HOME");
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> saved_home =
      home ? std::optional<std::string>(home) : std::nullopt;
  const std::optional<std::string> saved_state =
      state ? std::optional<std::string>(state) : std::nullopt;
  unsetenv("HOME");
  unsetenv("XDG_STATE_HOME");
  form->Recorder().UseDefaultRecordFile();
  if (saved_home) setenv("HOME", saved_home->c_str(), 1);
  if (saved_state) setenv("XDG_STATE_HOME", saved_state->c_str(), 1);
  const RunResult unplaced = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false);
  ASSERT_TRUE(unplaced.ended);
  EXPECT_EQ(unplaced.status, "UPS: Upgrade OK!");
  EXPECT_EQ(problems,
            std::vector<std::string>{"the record of this upgrade could not be written: neither "
                                     "XDG_STATE_HOME nor HOME is set, so it has no place"});
  form->Recorder().SetProblemSink(nullptr);
}

}  // namespace
