// The record of every upgrade run: what the window did, as one JSON object.
//
// The window reports to its recorder as a run goes: it started ("&Upgrade" passed its
// checks), what the negotiation gave, each status line, the end of each tick, and its end
// (the stop transition, a failed negotiation, the window closing, or an interruption from
// outside). The recorder only watches: nothing it does, and nothing that fails in it, changes
// a run. It keeps a record only while someone wants one: the record file, or a listener (the
// command line's --json).
//
// A record holds: "start" and "end" (UTC, ISO 8601), "duration_ms", "program", "port",
// "device" and "device_target", "file" (the absolute path as UTF-8 text; "file_bytes", the
// path's bytes in hexadecimal, beside it when the path is not UTF-8), "file_sha256" (of the
// bytes "&Browse..." read, null when unknown), "model", "firmware_version" and
// "file_checksum" as the window shows them, "ups_firmware_version" and "programmer_version"
// when the UPS was asked since the program started (else null), "speed" and "address_mode"
// as negotiated (null when the negotiation failed), "target_range" and "excluded_range"
// ({"first", "last"} in hexadecimal; null before the address inquiry answered, and the
// excluded range null when the UPS named none), "area_set_aside" (only when a UPS of 3-byte
// addresses named an area that the run did not take: {"first", "last", "reason"}), "not_sent"
// (the file's data that lie outside what the UPS takes and that the run passes over, as merged
// {"first", "last"} ranges in address order; [] when the UPS takes all of it; null before the
// address inquiry answered), "status_lines"
// (each with "t_ms" from the start, "colour" and "text"), "failures" (failures counted in each
// step), "bytes_sent" (data bytes of the program packets the UPS accepted), "bytes_verified"
// (of those, the bytes the read-back found as sent; null when the run did not read back),
// "final_status" ({"text", "colour"}), "interrupted" ({"cause", "step"}, only for a
// run cut short from outside), and "port_problems" (only when a reopen of the port failed in
// the run: each reason as standard error has it, such as a speed the line cannot take).
// Every text in it is valid UTF-8, a byte that is not (in a name, in a UPS's answer) shown as
// U+FFFD (JsonText.h), and each record is one line of compact JSON with its keys sorted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "controls/Controls.h"

class TUpgradeProcedure;

class UpgradeRecorder {
 public:
  // Receives the events of a run: {"event": "start", ...} with what is known at the start,
  // {"event": "status", "t_ms", "colour", "text"} for each status line, and {"event": "end",
  // ...} with the whole record.
  using Listener = std::function<void(const nlohmann::json& event)>;
  using ProblemSink = std::function<void(const std::string& problem)>;

  // Where each finished record is appended; "" for nowhere.
  void SetRecordFile(std::string path) {
    record_file_ = std::move(path);
    record_wanted_ = !record_file_.empty();
  }
  // Each finished record is appended to the record file the environment names now
  // (DefaultRecordPath); when it names none, each run says that its record has no place.
  void UseDefaultRecordFile();
  const std::string& RecordFile() const { return record_file_; }
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  // Where a record that cannot be written is reported; standard error unless set.
  void SetProblemSink(ProblemSink sink) { problem_sink_ = std::move(sink); }
  bool Watching() const { return record_wanted_ || listener_ != nullptr; }
  bool InRun() const { return in_run_; }

  // --- What the window reports.
  void RunStarted(const TUpgradeProcedure& form);
  void Negotiated(std::optional<int32_t> speed, bool wide_address);
  // A reopen of the port failed; `reason` says why (PortFailureText).
  void PortFailed(const std::string& reason);
  void StatusShown(const std::string& text, TColor colour);
  void TickEnded(const TUpgradeProcedure& form);
  void RunEnded(const TUpgradeProcedure& form);
  // The run is cut short from outside: by a signal (`cause` "SIGINT", ...) or the window
  // closing ("window closed"). Its last status line is the red one that says where it stopped
  // and what that leaves in the UPS (see RunStop.h), which is returned. Status lines that
  // cut-short waits cause after an interruption are not the UPS's doing and are not recorded.
  std::string RunCutShort(const TUpgradeProcedure& form, const std::string& cause);

 private:
  void Finish(const TUpgradeProcedure& form);  // completes, writes and reports the record
  void Emit(const nlohmann::json& event);
  nlohmann::json StatusLine(const std::string& text, TColor colour) const;

  std::string record_file_;
  bool record_wanted_ = false;
  Listener listener_;
  ProblemSink problem_sink_;

  bool in_run_ = false;
  nlohmann::json record_;
  nlohmann::json status_lines_;
  uint32_t start_ticks_ = 0;
  std::string last_text_;
  TColor last_colour_ = clBlue;
  std::map<int32_t, int> failures_;  // by step
  int32_t seen_step_ = 0;
  int32_t seen_failures_ = 0;
  bool range_known_ = false;
};
