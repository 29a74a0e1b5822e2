// The record of upgrades kept by the window itself: complete, failed and closed runs against
// the simulated UPS on the fake line, in virtual time.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/SimRun.h"
#include "upgrade/RecordFile.h"
#include "upgrade/UpgradeRecorder.h"

namespace {

std::string S(const QJsonValue& value) { return value.toString().toStdString(); }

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
  std::vector<QJsonObject> Records() const {
    std::vector<QJsonObject> records;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
      records.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
    }
    return records;
  }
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

  const std::vector<QJsonObject> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const QJsonObject& r = records[0];
  EXPECT_EQ(S(r["port"]), "COM1");
  EXPECT_EQ(S(r["device"]), "fake line COM1");
  EXPECT_EQ(S(r["file"]), ExampleFile("ups-demo.s19"));
  EXPECT_EQ(S(r["model"]), form->L_MODEL->Caption());
  EXPECT_EQ(S(r["firmware_version"]), form->L_VERSION->Caption());
  EXPECT_EQ(S(r["file_checksum"]), form->L_CHECKSUM->Caption());
  EXPECT_EQ(S(r["file_sha256"]).size(), 64u);
  EXPECT_EQ(r["speed"].toInt(), 38400);
  EXPECT_EQ(S(r["address_mode"]), "2-byte");
  EXPECT_EQ(r["target_range"].toObject(), (QJsonObject{{"first", "0x4000"}, {"last", "0xEFFF"}}));
  EXPECT_EQ(r["final_status"].toObject(),
            (QJsonObject{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  // Offsets and duration are on the program's clock: virtual here, so exact.
  EXPECT_NEAR(r["duration_ms"].toDouble(), static_cast<double>(clean.virtual_us) / 1000, 20)
      << "virtual run time " << clean.virtual_us;
  const QJsonArray lines = r["status_lines"].toArray();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.last()["text"], "UPS: Upgrade OK!");

  // Two NAKs in programming: two more failures counted there, each shown in red.
  const QJsonObject clean_failures = r["failures"].toObject();
  const QJsonObject nak_failures = records[1]["failures"].toObject();
  EXPECT_EQ(nak_failures["programming"].toInt(), clean_failures["programming"].toInt() + 2);
  EXPECT_EQ(nak_failures["erase"].toInt(), clean_failures["erase"].toInt());
  int naks_shown = 0;
  for (const QJsonValue& status : records[1]["status_lines"].toArray()) {
    naks_shown += status["text"] == "Rx: NAK!" && status["colour"] == "red";
  }
  EXPECT_EQ(naks_shown, 2);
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
  const std::vector<QJsonObject> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(S(records[0]["ups_firmware_version"]), "UPS FW 1.00");
  EXPECT_EQ(S(records[0]["programmer_version"]), "BOOT 2.10");
}

TEST_F(UpgradeRecord, ANegotiationThatFailsIsARun) {
  sim::UpsConfig deaf;
  deaf.initial_baud = 19200;  // hears neither 2400 nor 9600
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), deaf, false);
  ASSERT_FALSE(run.started);
  const std::vector<QJsonObject> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0]["speed"].isNull());
  EXPECT_TRUE(records[0]["target_range"].isNull());
  EXPECT_EQ(records[0]["final_status"].toObject(),
            (QJsonObject{{"text", "The UPS Does Not Response!"}, {"colour", "red"}}));
}

TEST_F(UpgradeRecord, ClosingTheWindowDuringARunEndsItsRecord) {
  const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), sim::UpsConfig{}, false, 40);
  ASSERT_TRUE(run.started);
  ASSERT_EQ(form->BurnStep, kStepProgram) << "ticks: " << run.ticks;
  TCloseAction action = TCloseAction::caHide;
  form->FormClose(form.get(), action);
  const std::vector<QJsonObject> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["interrupted"].toObject(),
            (QJsonObject{{"cause", "window closed"}, {"step", "programming"}}));
  EXPECT_EQ(
      records[0]["final_status"].toObject(),
      (QJsonObject{{"text",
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

}  // namespace
