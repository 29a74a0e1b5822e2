// upsfw-cli.exe, the Windows build of upsfw-cli, run under Wine against upsfw-sim. The tests
// share the prefix that the test WinePrefix makes (build/wine/prefix), whose COM1 to COM8
// lead to links in build/wine/ports: a test takes one of those ports for its whole life (a
// lock on the port's lock file), so that tests running side by side never share one, and
// starts its simulated UPS at the port's link.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/SimProcess.h"

namespace wine {

// A simulated UPS that answers at once and erases in a moment.
extern const std::vector<std::string> kQuickUps;

// `program` on the PATH; "" when it is not there.
std::string OnPath(const std::string& program);
// The Windows program of the build.
std::string Exe();
// The Windows name of a Linux path (Wine's drive Z: is the root): "Z:\tmp\x\fw.s19".
std::string WindowsPath(const std::string& path);
// What keeps these tests from running here, in a line; "" when nothing does.
std::string WhatIsMissing();
// Sets the environment that the Windows programs run in (the prefix, no debug output, no
// display, a UTF-8 locale so that Wine passes file names through as they are).
void UsePrefix();

// wine, the Windows program and `args`, as ChildProcess takes a command line.
std::vector<std::string> CommandLine(const std::vector<std::string>& args);

struct Run {
  bool ended = false;  // false: still running at the time limit, and then killed
  int status = -1;     // the exit status; -1 when it ended by a signal or never did
  std::string out;
  std::string err;
};
// Runs upsfw-cli.exe with `args` (standard input from /dev/null) for at most `limit`.
Run RunCli(const std::vector<std::string>& args,
           std::chrono::milliseconds limit = std::chrono::seconds(60));

// Standard input from /dev/null, for ChildProcess: a Windows program under Wine is never
// given the test's terminal as its console.
void NoInput();

// One of the prefix's ports COM1..COM8, held until this is destroyed; waits while all are
// held by other tests.
class PortLease {
 public:
  PortLease();
  ~PortLease();
  PortLease(const PortLease&) = delete;
  PortLease& operator=(const PortLease&) = delete;
  int Number() const { return number_; }
  std::string Name() const { return "COM" + std::to_string(number_); }
  // The Linux link that the prefix maps the port to.
  std::string Link() const;

 private:
  int number_ = 0;
  int fd_ = -1;
};

// The record of upgrades in the prefix (%LOCALAPPDATA%\upsfw\upgrades.jsonl of its user),
// as a Linux path. Wine sets LOCALAPPDATA from the prefix's registry, whatever the Linux
// environment says, so all tests append to this one file: a test finds its runs by their
// file, which is its own.
std::string RecordPath();
// The last record of a run of `windows_file`; null when there is none.
nlohmann::json LastRecordOf(const std::string& windows_file);

// The last status line of an upgrade's output ("blue: UPS: Upgrade OK!"); "" when none.
std::string Verdict(const std::string& out);
// Whether `memory` holds `data` from `offset` on.
::testing::AssertionResult HoldsAt(const std::vector<uint8_t>& memory, size_t offset,
                                   const std::vector<uint8_t>& data);

// A test with Wine and the Windows program at hand (else skipped), a port of its own and a
// simulated UPS to start at it.
class WineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Starts the simulated UPS with `args` at the test's port.
  bool StartUps(const std::vector<std::string>& args);
  std::string Com() const { return port->Name(); }
  // Writes a firmware file of S-records in the test's folder; its Linux path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& data, uint32_t base,
                    int addr_bytes) const;

  SimProcess sim;
  std::optional<PortLease> port;
};

}  // namespace wine
