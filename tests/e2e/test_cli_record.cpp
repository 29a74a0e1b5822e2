// The record of upgrades and --json, end to end: upsfw-cli against upsfw-sim over a real
// pseudo-terminal; what it prints and what it appends to the record are parsed back as JSON.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
const std::vector<std::string> kQuickUps = {"--erase-time", "200",     "--reply-latency",
                                            "200",          "--range", "0x4000-0x43FF"};

// Each line of `text` as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> JsonLines(const std::string& text) {
  std::vector<QJsonObject> objects;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    objects.push_back(document.object());
  }
  return objects;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string S(const QJsonValue& value) { return value.toString().toStdString(); }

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
  std::string Sha256() const {
    QFile in(QString::fromStdString(file));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
  }
};

TEST_F(CliRecord, ACompleteRunIsPrintedAsJsonAndRecorded) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  const CommandResult run = Upgrade("--json");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");  // nothing but the run's own output during a good run

  const std::vector<QJsonObject> events = JsonLines(run.out);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(S(events.front()["event"]), "start");
  EXPECT_EQ(S(events.back()["event"]), "end");
  std::vector<std::string> statuses;
  int progress = 0;
  for (const QJsonObject& event : events) {
    if (S(event["event"]) == "status")
      statuses.push_back(S(event["colour"]) + ": " + S(event["text"]));
    if (S(event["event"]) == "progress") ++progress;
  }
  EXPECT_GT(progress, 0);
  EXPECT_EQ(statuses.front(), "blue: Inquiring Start/End Address!");
  EXPECT_EQ(statuses.back(), "blue: UPS: Upgrade OK!");

  // The record file holds the same record as the end event, in one line.
  const std::vector<QJsonObject> records = JsonLines(Slurp(record));
  ASSERT_EQ(records.size(), 1u);
  QJsonObject end = events.back();
  end.remove("event");
  EXPECT_EQ(records[0], end);

  const QJsonObject& r = records[0];
  const QDateTime start = QDateTime::fromString(r["start"].toString(), Qt::ISODateWithMs);
  const QDateTime finish = QDateTime::fromString(r["end"].toString(), Qt::ISODateWithMs);
  ASSERT_TRUE(start.isValid() && finish.isValid()) << S(r["start"]) << " " << S(r["end"]);
  EXPECT_EQ(start.timeSpec(), Qt::UTC);
  EXPECT_TRUE(S(r["start"]).ends_with("Z"));
  EXPECT_NEAR(static_cast<double>(start.msecsTo(finish)), r["duration_ms"].toDouble(), 200.0);
  EXPECT_EQ(S(r["port"]), "COM1");
  EXPECT_EQ(S(r["device"]), sim.Folder() + "/com1");
  EXPECT_EQ(S(r["device_target"]), fs::read_symlink(sim.Folder() + "/com1").string());
  EXPECT_EQ(S(r["file"]), file);
  EXPECT_EQ(S(r["file_sha256"]), Sha256());
  const CommandResult shown = RunCommand(kCli + " show " + file);
  EXPECT_NE(shown.out.find("\nChecksum: " + S(r["file_checksum"]) + "\n"), std::string::npos);
  EXPECT_EQ(r["speed"].toInt(), 38400);
  EXPECT_EQ(S(r["address_mode"]), "2-byte");
  EXPECT_EQ(r["target_range"].toObject(), (QJsonObject{{"first", "0x4000"}, {"last", "0x43FF"}}));
  EXPECT_TRUE(r["excluded_range"].isNull());        // a UPS of 2-byte addresses names none
  EXPECT_EQ(r["not_sent"], QJsonArray{});           // the whole file lies in the area
  EXPECT_TRUE(r["ups_firmware_version"].isNull());  // not asked in this program's life
  EXPECT_EQ(r["final_status"].toObject(),
            (QJsonObject{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  const QJsonArray lines = r["status_lines"].toArray();
  ASSERT_EQ(static_cast<size_t>(lines.size()), statuses.size());
  double last_t = 0;
  for (const QJsonValue& line : lines) {
    EXPECT_GE(line["t_ms"].toDouble(), last_t);
    last_t = line["t_ms"].toDouble();
  }
  EXPECT_LE(last_t, r["duration_ms"].toDouble());
  const QJsonObject failures = r["failures"].toObject();
  for (const char* step :
       {"address inquiry", "erase", "programming", "read-back", "checksum comparison"}) {
    EXPECT_TRUE(failures[step].isDouble()) << step;
  }
  EXPECT_FALSE(r.contains("interrupted"));
}

TEST_F(CliRecord, ARedRunIsRecordedAndPrintedAsJson) {
  auto args = kQuickUps;
  args.insert(args.end(), {"--fault", "busy:program@2", "--fault", "nak:inquiry@1"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult first = Upgrade("--json --no-read-comparison");
  EXPECT_EQ(first.status, 1) << first.out << first.err;
  const std::vector<QJsonObject> events = JsonLines(first.out);
  ASSERT_FALSE(events.empty());
  const QJsonObject& end = events.back();
  EXPECT_EQ(S(end["event"]), "end");
  EXPECT_EQ(end["final_status"].toObject(),
            (QJsonObject{{"text", "UPS: Busy!"}, {"colour", "red"}}));
  // The NAK of the first inquiry is a failure counted in the address inquiry, and shown.
  EXPECT_GE(end["failures"].toObject()["address inquiry"].toInt(), 2);
  bool nak_shown = false;
  for (const QJsonValue& line : end["status_lines"].toArray()) {
    nak_shown |= line["text"] == "Rx: NAK!" && line["colour"] == "red";
  }
  EXPECT_TRUE(nak_shown);

  // A second run, against a UPS without faults, appends its own line; the human form prints
  // the same status lines.
  sim.Stop();
  ASSERT_TRUE(sim.Start(kQuickUps));
  const CommandResult second = Upgrade("--no-read-comparison");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << second.out;
  const std::vector<QJsonObject> records = JsonLines(Slurp(record));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(S(records[0]["final_status"].toObject()["colour"]), "red");
  EXPECT_EQ(S(records[1]["final_status"].toObject()["colour"]), "blue");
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
  const QJsonArray not_sent = {QJsonObject{{"first", "0x3000"}, {"last", "0x300F"}},
                               QJsonObject{{"first", "0xF000"}, {"last", "0xFFFF"}}};

  const CommandResult json = Upgrade("--json --no-read-comparison");
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  EXPECT_EQ(json.err, note);
  const std::vector<QJsonObject> events = JsonLines(json.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(S(events.back()["event"]), "end");
  EXPECT_EQ(events.back()["not_sent"], not_sent);
  EXPECT_EQ(S(events.back()["final_status"].toObject()["text"]), "UPS: Upgrade OK!");

  const CommandResult human = Upgrade("--no-read-comparison");
  ASSERT_EQ(human.status, 0) << human.out << human.err;
  EXPECT_EQ(human.err, note);
  const std::vector<QJsonObject> records = JsonLines(Slurp(record));
  ASSERT_EQ(records.size(), 2u);
  for (const QJsonObject& r : records) EXPECT_EQ(r["not_sent"], not_sent);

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
// as Qt shows it (the byte that is no UTF-8 as U+FFFD), the name's bytes beside it, the sum of
// the file's own bytes.
TEST_F(CliRecord, AFileNameThatIsNotUtf8IsRecordedAsValidJson) {
  ASSERT_TRUE(sim.Start(kQuickUps));
  file = WriteSRecords(sim.Folder(), "firmware-\xe9.s19", firmware, 0x4000, 2);
  const CommandResult run =
      RunCommand("XDG_STATE_HOME=" + state + " " + kCli +
                 " upgrade --no-read-comparison --json --port COM1 --file '" + file + "'");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<QJsonObject> events = JsonLines(run.out);
  const std::vector<QJsonObject> records = JsonLines(Slurp(record));
  ASSERT_EQ(records.size(), 1u);
  ASSERT_FALSE(events.empty());
  const QString shown = QFile::decodeName(QByteArray::fromStdString(file));
  ASSERT_TRUE(shown.contains(QChar(0xFFFD)));
  const std::string sha256 =
      QCryptographicHash::hash(QByteArray::fromStdString(Slurp(file)), QCryptographicHash::Sha256)
          .toHex()
          .toStdString();
  for (const QJsonObject& object : {records[0], events.back()}) {
    EXPECT_EQ(object["file"].toString(), shown);
    // The name's own bytes, from which the file can be found again.
    EXPECT_EQ(S(object["file_bytes"]), QByteArray::fromStdString(file).toHex().toStdString());
    EXPECT_EQ(S(object["file_sha256"]), sha256);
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
  EXPECT_EQ(JsonLines(kept).size(), earlier_records);
  EXPECT_EQ(cli.Err(), "upsfw-cli: the record of this upgrade could not be written to " + record +
                           ": File too large, at this program's file size limit of " +
                           std::to_string(limit) +
                           " bytes (the part of the record that was written has been removed)\n");
}

}  // namespace
