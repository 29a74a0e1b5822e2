// The record of upgrades and --json, end to end: upsfw-cli against upsfw-sim over a real
// pseudo-terminal; what it prints and what it appends to the record are parsed back as JSON.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
const std::vector<std::string> kQuickUps = {"--erase-time", "200",     "--reply-latency",
                                            "200",          "--range", "0x4000-0x43FF"};

using nlohmann::json;

// Each line of `text` as a JSON object; a line that is not one fails the test.
std::vector<json> JsonObjects(const std::string& text) {
  std::vector<json> objects = JsonLines(text);
  for (const json& object : objects) EXPECT_TRUE(object.is_object()) << object;
  return objects;
}

// The time of `text` (UTC in ISO 8601 to the millisecond, "2026-12-13T10:18:56.047Z") in
// milliseconds since 1970; nothing when it is not such a time.
std::optional<int64_t> UtcMilliseconds(const std::string& text) {
  static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  if (!std::regex_match(text, form)) return std::nullopt;
  std::tm utc{};
  int ms = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                  &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms) != 7) {
    return std::nullopt;
  }
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&utc)) * 1000 + ms;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string S(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

// The file's SHA-256 as sha256sum gives it.
std::string Sha256Sum(const std::string& path) {
  const CommandResult sum = RunCommand("sha256sum < '" + path + "'");
  EXPECT_EQ(sum.status, 0) << sum.err;
  return sum.out.substr(0, 64);
}

class CliRecord : public ::testing::Test {
 protected:
  SimProcess sim;
  std::string state = sim.Folder() + "/state";
  std::string record = state + "/upsfw/upgrades.jsonl";
  std::vector<uint8_t> firmware = PatternBytes(256, 11);
  std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);

  CommandResult Upgrade(const std::string& options) {
    return RunCommand("XDG_STATE_HOME=" + state + " " + kCli + " upgrade --port COM1 --file " +
                      file + " " + options);
  }
  std::string Sha256() const { return Sha256Sum(file); }
};

TEST_F(CliRecord, ACompleteRunIsPrintedAsJsonAndRecorded) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  const CommandResult run = Upgrade("--json");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");  // nothing but the run's own output during a good run

  const std::vector<json> events = JsonObjects(run.out);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(TextOf(events.front(), "event"), "start");
  EXPECT_EQ(TextOf(events.back(), "event"), "end");
  std::vector<std::string> statuses;
  int progress = 0;
  for (const json& event : events) {
    if (TextOf(event, "event") == "status")
      statuses.push_back(TextOf(event, "colour") + ": " + TextOf(event, "text"));
    if (TextOf(event, "event") == "progress") ++progress;
  }
  EXPECT_GT(progress, 0);
  EXPECT_EQ(statuses.front(), "blue: Inquiring Start/End Address!");
  EXPECT_EQ(statuses.back(), "blue: UPS: Upgrade OK!");

  // The record file holds the same record as the end event, in one line.
  const std::vector<json> records = JsonObjects(Slurp(record));
  ASSERT_EQ(records.size(), 1u);
  json end = events.back();
  end.erase("event");
  EXPECT_EQ(records[0], end);

  const json& r = records[0];
  const std::optional<int64_t> start = UtcMilliseconds(S(r.at("start")));
  const std::optional<int64_t> finish = UtcMilliseconds(S(r.at("end")));
  ASSERT_TRUE(start && finish) << r.at("start") << " " << r.at("end");
  EXPECT_NEAR(static_cast<double>(*finish - *start), r.at("duration_ms").get<double>(), 200.0);
  // The start is now, in UTC.
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  EXPECT_NEAR(static_cast<double>(now_ms - *finish), 0.0, 60'000.0);
  EXPECT_EQ(S(r.at("port")), "COM1");
  EXPECT_EQ(S(r.at("device")), sim.Folder() + "/com1");
  EXPECT_EQ(S(r.at("device_target")), fs::read_symlink(sim.Folder() + "/com1").string());
  EXPECT_EQ(S(r.at("file")), file);
  EXPECT_EQ(S(r.at("file_sha256")), Sha256());
  const CommandResult shown = RunCommand(kCli + " show " + file);
  EXPECT_NE(shown.out.find("\nChecksum: " + S(r.at("file_checksum")) + "\n"), std::string::npos);
  EXPECT_EQ(r.at("speed"), 38400);
  EXPECT_EQ(S(r.at("address_mode")), "2-byte");
  EXPECT_EQ(r.at("target_range"), (json{{"first", "0x4000"}, {"last", "0x43FF"}}));
  EXPECT_TRUE(r.at("excluded_range").is_null());        // a UPS of 2-byte addresses names none
  EXPECT_EQ(r.at("not_sent"), json::array());           // the whole file lies in the area
  EXPECT_TRUE(r.at("ups_firmware_version").is_null());  // not asked in this program's life
  EXPECT_EQ(r.at("final_status"), (json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  const json& lines = r.at("status_lines");
  ASSERT_TRUE(lines.is_array());
  ASSERT_EQ(lines.size(), statuses.size());
  double last_t = 0;
  for (const json& line : lines) {
    EXPECT_GE(line.at("t_ms").get<double>(), last_t);
    last_t = line.at("t_ms").get<double>();
  }
  EXPECT_LE(last_t, r.at("duration_ms").get<double>());
  const json& failures = r.at("failures");
  for (const char* step :
       {"address inquiry", "erase", "programming", "read-back", "checksum comparison"}) {
    EXPECT_TRUE(failures.contains(step) && failures.at(step).is_number_integer()) << step;
  }
  EXPECT_FALSE(r.contains("interrupted"));
}

TEST_F(CliRecord, ARedRunIsRecordedAndPrintedAsJson) {
  auto args = kQuickUps;
  args.insert(args.end(), {"--fault", "busy:program@2", "--fault", "nak:inquiry@1"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult first = Upgrade("--json --no-read-comparison");
  EXPECT_EQ(first.status, 1) << first.out << first.err;
  const std::vector<json> events = JsonObjects(first.out);
  ASSERT_FALSE(events.empty());
  const json& end = events.back();
  EXPECT_EQ(TextOf(end, "event"), "end");
  EXPECT_EQ(end.at("final_status"), (json{{"text", "UPS: Busy!"}, {"colour", "red"}}));
  // The NAK of the first inquiry is a failure counted in the address inquiry, and shown.
  EXPECT_GE(end.at("failures").at("address inquiry").get<int>(), 2);
  bool nak_shown = false;
  for (const json& line : end.at("status_lines")) {
    nak_shown |= line.at("text") == "Rx: NAK!" && line.at("colour") == "red";
  }
  EXPECT_TRUE(nak_shown);

  // A second run, against a UPS without faults, appends its own line; the human form prints
  // the same status lines.
  sim.Stop();
  ASSERT_TRUE(sim.Start(kQuickUps));
  const CommandResult second = Upgrade("--no-read-comparison");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << second.out;
  const std::vector<json> records = JsonObjects(Slurp(record));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(S(records[0].at("final_status").at("colour")), "red");
  EXPECT_EQ(S(records[1].at("final_status").at("colour")), "blue");
}

// A 2-byte file with 16 bytes below the UPS's area and its vectors at 0xF000-0xFFFF beyond
// it: the run sends the rest, ends blue, and says on standard error, in the end event and in
// the record what it did not send.
TEST_F(CliRecord, BytesOutsideTheAreaAreNamedAsNotSent) {
  ASSERT_TRUE(sim.Start({"--erase-time", "200", "--reply-latency", "200"}));  // 0x4000-0xEFFF
  file = WriteSRecords(
      sim.Folder(), "vectors.s19",
      {{0x3000, PatternBytes(16, 1)}, {0x4000, firmware}, {0xF000, PatternBytes(0x1000, 2)}}, 2);
  const std::string note =
      "upsfw-cli: 4112 bytes of the file lie outside the UPS's area 0x4000-0xEFFF and were not "
      "sent: 0x3000-0x300F, 0xF000-0xFFFF\n";
  const json not_sent = json::array({json{{"first", "0x3000"}, {"last", "0x300F"}},
                                     json{{"first", "0xF000"}, {"last", "0xFFFF"}}});

  const CommandResult scripted = Upgrade("--json --no-read-comparison");
  ASSERT_EQ(scripted.status, 0) << scripted.out << scripted.err;
  EXPECT_EQ(scripted.err, note);
  const std::vector<json> events = JsonObjects(scripted.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(TextOf(events.back(), "event"), "end");
  EXPECT_EQ(events.back().at("not_sent"), not_sent);
  EXPECT_EQ(S(events.back().at("final_status").at("text")), "UPS: Upgrade OK!");

  const CommandResult human = Upgrade("--no-read-comparison");
  ASSERT_EQ(human.status, 0) << human.out << human.err;
  EXPECT_EQ(human.err, note);
  const std::vector<json> records = JsonObjects(Slurp(record));
  ASSERT_EQ(records.size(), 2u);
  for (const json& r : records) EXPECT_EQ(r.at("not_sent"), not_sent);

  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();  // from 0x4000
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
}

TEST_F(CliRecord, ARecordThatCannotBeWrittenChangesNothingButSaysSo) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  std::ofstream(state) << "a file where the state folder should be";
  const CommandResult run = Upgrade("--no-read-comparison");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "upsfw-cli: the record of this upgrade could not be written to " + record +
                         ": Not a directory\n");
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
}

// A FIFO in the record's place, nobody reading it: the run ends with its verdict at once and
// says that the record could not be written. (Opened for writing, such a FIFO would hold the
// program for ever: `timeout` ends it then.)
TEST_F(CliRecord, ARecordFileThatIsAFifoHoldsNothingUp) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  fs::create_directories(fs::path(record).parent_path());
  ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
  const CommandResult run = RunCommand("XDG_STATE_HOME=" + state + " timeout 60 " + kCli +
                                       " upgrade --no-read-comparison --port COM1 --file " + file);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "upsfw-cli: the record of this upgrade could not be written to " + record +
                         ": not a regular file (a FIFO)\n");
}

// With neither XDG_STATE_HOME nor HOME set (a service, `env -i`), the record has no place:
// standard error says so, and the run is what it is.
TEST_F(CliRecord, WithNoPlaceForTheRecordStandardErrorSaysSo) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  const char* ports = std::getenv("UPSFW_PORTS");
  ASSERT_NE(ports, nullptr);
  const CommandResult run = RunCommand("env -i UPSFW_PORTS=" + std::string(ports) + " " + kCli +
                                       " upgrade --no-read-comparison --port COM1 --file " + file);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "upsfw-cli: the record of this upgrade could not be written: neither XDG_STATE_HOME "
            "nor HOME is set, so it has no place\n");
}

// A file whose name is not UTF-8 is upgraded from, and its record stays valid JSON: the name
// as text (the byte that is no UTF-8 as U+FFFD), the name's bytes beside it, the sum of the
// file's own bytes.
TEST_F(CliRecord, AFileNameThatIsNotUtf8IsRecordedAsValidJson) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  file = WriteSRecords(sim.Folder(), "firmware-\xe9.s19", firmware, 0x4000, 2);
  const CommandResult run =
      RunCommand("XDG_STATE_HOME=" + state + " " + kCli +
                 " upgrade --no-read-comparison --json --port COM1 --file '" + file + "'");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<json> events = JsonObjects(run.out);
  const std::vector<json> records = JsonObjects(Slurp(record));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_FALSE(events.empty());
  std::string shown = file;
  shown.replace(shown.find('\xe9'), 1, "\xef\xbf\xbd");  // U+FFFD
  std::string bytes;
  for (const char byte : file) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    bytes += digits;
  }
  const std::string sha256 = Sha256Sum(file);
  for (const json& object : {records[0], events.back()}) {
    EXPECT_EQ(S(object.at("file")), shown);
    // The name's own bytes, from which the file can be found again.
    EXPECT_EQ(S(object.at("file_bytes")), bytes);
    EXPECT_EQ(S(object.at("file_sha256")), sha256);
  }
}

// A file size limit (ulimit -f, a service's LimitFSIZE) that the next record would cross: the
// run keeps its own exit status, the record file keeps whole lines only, and standard error
// names the record that could not be written and why.
TEST_F(CliRecord, AFileSizeLimitLeavesTheRunsStatusAndWholeLines) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  fs::create_directories(fs::path(record).parent_path());
  std::string earlier;
  size_t earlier_records = 0;
  for (; earlier.size() < 60000; ++earlier_records) {
    earlier += "{\"earlier\":" + std::to_string(earlier_records) + "}\n";
  }
  std::ofstream(record, std::ios::binary) << earlier;
  // A hundred bytes of the next record fit below the limit, not all of it.
  const rlim_t limit = earlier.size() + 100;
  ChildProcess cli({"/usr/bin/env", "XDG_STATE_HOME=" + state, kCli, "upgrade",
                    "--no-read-comparison", "--port", "COM1", "--file", file},
                   [limit] {
                     signal(SIGXFSZ, SIG_DFL);
                     const struct rlimit fsize = {limit, limit};
                     setrlimit(RLIMIT_FSIZE, &fsize);
                   });
  const std::optional<int> status = cli.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << cli.Err();
  EXPECT_EQ(WEXITSTATUS(*status), 0) << cli.Err();
  EXPECT_NE(cli.Out().find("blue: UPS: Upgrade OK!\n"), std::string::npos) << cli.Out();
  const std::string kept = Slurp(record);
  EXPECT_EQ(kept, earlier);
  EXPECT_EQ(JsonObjects(kept).size(), earlier_records);
  EXPECT_EQ(cli.Err(), "upsfw-cli: the record of this upgrade could not be written to " + record +
                           ": File too large, at this program's file size limit of " +
                           std::to_string(limit) +
                           " bytes (the part of the record that was written has been removed)\n");
}

}  // namespace
