#include "upgrade/UpgradeRecorder.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "controls/Utf8.h"
#include "platform/Clock.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "platform/ThisProcess.h"
#include "serial/TRIComm.h"
#include "upgrade/JsonText.h"
#include "upgrade/RecordFile.h"
#include "upgrade/RunStop.h"
#include "upgrade/UpgradeProcedure.h"

namespace {

using nlohmann::json;

// Every text of the record is valid UTF-8, whatever bytes it came from.
json Text(const std::string& bytes) { return Utf8Text(bytes); }

// The wall clock in UTC, to the millisecond: 2026-12-13T10:18:56.047Z.
std::string NowUtc() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[96];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

const char* ColourName(TColor colour) { return colour == clRed ? "red" : "blue"; }

// The ranges of the file's data that the run passes over, as {"first", "last"}.
json NotSent(const TUpgradeProcedure& form) {
  const int digits = form.AddrBytes == 2 ? 4 : 6;
  json ranges = json::array();
  for (const TAddressRange& range : ListingPassedOver(form)) {
    ranges.push_back({{"first", Hex(range.first, digits)}, {"last", Hex(range.last, digits)}});
  }
  return ranges;
}

// The area a UPS named that the run did not take, and why.
json SetAside(const TAreaSetAside& area) {
  return json{
      {"first", Hex(area.named.first, 6)},
      {"last", Hex(area.named.last, 6)},
      {"reason", area.why == TAreaDoubt::kHoldsNoAddress ? "it holds no address"
                                                         : "it does not hold the excluded range"}};
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : Text(text); }

}  // namespace

json UpgradeRecorder::StatusLine(const std::string& text, TColor colour) const {
  return json{{"t_ms", static_cast<int64_t>(GetTickCount() - start_ticks_)},
              {"colour", ColourName(colour)},
              {"text", Text(text)}};
}

void UpgradeRecorder::UseDefaultRecordFile() {
  record_file_ = DefaultRecordPath();
  record_wanted_ = true;
}

void UpgradeRecorder::Emit(const json& event) {
  if (listener_) listener_(event);
}

void UpgradeRecorder::RunStarted(const TUpgradeProcedure& form) {
  in_run_ = Watching();
  if (!in_run_) return;
  record_ = json::object();
  status_lines_ = json::array();
  failures_.clear();
  last_text_.clear();
  last_colour_ = form.ED_MSG->FontColor();
  seen_step_ = kNoRun;
  seen_failures_ = 0;
  range_known_ = false;
  start_ticks_ = GetTickCount();

  const platform::PortReport& port = RIComm->LastOpen();
  const std::string file = form.ED_FILENAME->Text();
  record_["start"] = NowUtc();
  record_["program"] = Text(platform::ProgramName() + " " UPSFW_VERSION);
  record_["port"] = Text(port.port);
  record_["device"] = Text(port.device);
  record_["device_target"] = TextOrNull(port.target);
  // The name as text for people; a name that is not UTF-8 cannot be told from that text
  // (each byte that is no UTF-8 shows as U+FFFD), so its bytes are kept beside it, in hex.
  const std::string name = file.empty() ? file : platform::AbsolutePath(file);
  const std::string name_text = Utf8Text(name);
  record_["file"] = name_text;
  if (name_text != name) record_["file_bytes"] = platform::HexBytes(name);
  record_["file_sha256"] = TextOrNull(form.FileSha256);
  record_["model"] = Text(form.L_MODEL->Caption());
  record_["firmware_version"] = Text(form.L_VERSION->Caption());
  record_["file_checksum"] = Text(form.L_CHECKSUM->Caption());
  // The versions are on the window only when the UPS was asked and answered.
  const bool asked =
      !form.L_UPSVersion->Caption().empty() || !form.L_ProgrammerVersion->Caption().empty();
  record_["ups_firmware_version"] = asked ? Text(form.L_UPSVersion->Caption()) : json(nullptr);
  record_["programmer_version"] = asked ? Text(form.L_ProgrammerVersion->Caption()) : json(nullptr);
  record_["speed"] = nullptr;
  record_["address_mode"] = nullptr;
  record_["target_range"] = nullptr;
  record_["excluded_range"] = nullptr;
  record_["not_sent"] = nullptr;

  json event = record_;
  event["event"] = "start";
  Emit(event);
}

void UpgradeRecorder::Negotiated(std::optional<int32_t> speed, bool wide_address) {
  if (!in_run_) return;
  record_["speed"] = speed ? json(*speed) : json(nullptr);
  record_["address_mode"] = wide_address ? "3-byte" : "2-byte";
}

void UpgradeRecorder::PortFailed(const std::string& reason) {
  if (!in_run_ || reason.empty()) return;
  record_["port_problems"].push_back(Text(reason));
}

void UpgradeRecorder::StatusShown(const std::string& text, TColor colour) {
  if (!in_run_ || platform::InterruptRequested()) return;
  // A line shown again as it stands is no new line; the empty line is no line at all.
  if (text.empty() || (text == last_text_ && colour == last_colour_)) {
    last_text_ = text;
    return;
  }
  last_text_ = text;
  last_colour_ = colour;
  json line = StatusLine(text, colour);
  status_lines_.push_back(line);
  line["event"] = "status";
  Emit(line);
}

void UpgradeRecorder::TickEnded(const TUpgradeProcedure& form) {
  if (!in_run_) return;
  // FailCount is counted within a step and starts again at 0 when the step changes or a
  // valid reply comes; what it gained since the last tick are this step's failures.
  const int32_t step = form.BurnStep;
  int gained = form.Run.FailCount;
  if (step == seen_step_ && form.Run.FailCount >= seen_failures_)
    gained = form.Run.FailCount - seen_failures_;
  if (gained > 0) failures_[step] += gained;
  seen_step_ = step;
  seen_failures_ = form.Run.FailCount;
  if (!range_known_ && step > kStepAddressInquiry) {
    range_known_ = true;
    record_["target_range"] = {{"first", Hex(form.StartAddr, 4)},
                               {"last", Hex(form.StartAddr + form.RomSize - 1, 4)}};
    const std::optional<TAddressRange> excluded = form.ExcludedRange();
    record_["excluded_range"] =
        excluded ? json{{"first", Hex(excluded->first, 6)}, {"last", Hex(excluded->last, 6)}}
                 : json(nullptr);
    if (form.AreaSetAside) record_["area_set_aside"] = SetAside(*form.AreaSetAside);
    record_["not_sent"] = NotSent(form);
  }
}

void UpgradeRecorder::RunEnded(const TUpgradeProcedure& form) {
  // A run that ends after an interruption was ended by it, not by the UPS: RunCutShort
  // finishes its record. One that had its verdict before the interruption came keeps it.
  if (!in_run_ || (platform::InterruptRequested() && !form.Run.Verdict)) return;
  Finish(form);
}

void UpgradeRecorder::Finish(const TUpgradeProcedure& form) {
  in_run_ = false;
  record_["end"] = NowUtc();
  record_["duration_ms"] = static_cast<int64_t>(GetTickCount() - start_ticks_);
  record_["status_lines"] = status_lines_;
  json failures = json::object();
  for (const int32_t step :
       {kStepAddressInquiry, kStepErase, kStepProgram, kStepReadBack, kStepChecksum}) {
    failures[StepName(step)] = failures_[step];
  }
  record_["failures"] = failures;
  // What the UPS accepted, and what of it the read-back found as sent (null: no read-back).
  const TVerification& check = form.Run.Check;
  record_["bytes_sent"] = static_cast<int64_t>(check.BytesSent());
  record_["bytes_verified"] = check.ReadBack == TReadBackState::kNotRun
                                  ? json(nullptr)
                                  : json(static_cast<int64_t>(check.BytesVerified));
  if (!record_.contains("final_status")) {
    record_["final_status"] = {{"text", Text(form.ED_MSG->Text())},
                               {"colour", ColourName(form.ED_MSG->FontColor())}};
  }

  if (record_wanted_) {
    const std::string problem = AppendRecordLine(record_file_, JsonLine(record_));
    if (!problem.empty()) {
      const std::string text = "the record of this upgrade could not be written" +
                               (record_file_.empty() ? std::string() : " to " + record_file_) +
                               ": " + problem;
      if (problem_sink_) {
        problem_sink_(text);
      } else {
        std::cerr << platform::ProgramName() << ": " << text << std::endl;
      }
    }
  }
  json event = record_;
  event["event"] = "end";
  Emit(event);
}

std::string UpgradeRecorder::RunCutShort(const TUpgradeProcedure& form, const std::string& cause) {
  if (form.Run.Verdict) {
    // Nothing is cut short once the run has its verdict: the record keeps it.
    if (in_run_) Finish(form);
    return form.ED_MSG->Text();
  }
  const RunStop stop = WhereTheRunStops(form);
  json line = StatusLine(stop.text, clRed);
  if (in_run_) status_lines_.push_back(line);
  line["event"] = "status";
  Emit(line);
  if (!in_run_) return stop.text;
  record_["final_status"] = {{"text", Text(stop.text)}, {"colour", "red"}};
  record_["interrupted"] = {{"cause", Text(cause)}, {"step", Text(stop.step)}};
  Finish(form);
  return stop.text;
}
