#include "wine/WineCli.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/JsonLines.h"

namespace fs = std::filesystem;

namespace wine {

namespace {

const std::string kWineDir = std::string(UPSFW_BINARY_DIR) + "/wine";
constexpr int kPorts = 8;  // COM1..COM8, as the test WinePrefix maps them
constexpr auto kLeaseRetry = std::chrono::milliseconds(100);
constexpr auto kLeaseWait = std::chrono::minutes(3);
// How long the prefix's server stays after its last program, in seconds.
constexpr int kServerLinger_s = 20;

std::string Prefix() { return kWineDir + "/prefix"; }

}  // namespace

std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

const std::vector<std::string> kQuickUps = {"--erase-time", "200", "--reply-latency", "200"};

std::string Exe() { return std::string(UPSFW_BINARY_DIR) + "/windows/upsfw-cli.exe"; }

std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + fs::absolute(path).string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string WhatIsMissing() {
  if (OnPath("wine").empty()) return "Wine is missing (no wine on the PATH)";
  if (!fs::exists(Exe())) return "the Windows build is missing (no " + Exe() + ")";
  if (!fs::exists(Prefix() + "/system.reg")) {
    return "the Wine prefix is missing (ctest's WinePrefix makes " + Prefix() + ")";
  }
  return {};
}

void UsePrefix() {
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The prefix's server and Wine's own services, when none run yet, started here without the
  // test's outputs: the first Windows program would start them with its own, and they would
  // hold that program's pipes open (the test waits for their end) and write to them. The
  // server stays a while after the last program, so that the next test finds them running;
  // a server that runs already is left alone (its start then ends at once).
  const std::string quiet = " </dev/null >/dev/null 2>&1";
  // Built by append: GCC 12 warns falsely (-Wrestrict) at -O3 on "text" + std::string&&.
  std::string server = "wineserver -p";
  server += std::to_string(kServerLinger_s);
  server += quiet;
  std::string program = "'";
  program += OnPath("wine");
  program += "' '";
  program += Exe();
  program += "' --version";
  program += quiet;
  for (const std::string& start : {server, program}) {
    if (std::system(start.c_str()) == -1) ADD_FAILURE() << "could not run " << start;
  }
}

std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
  std::vector<std::string> line = {OnPath("wine"), Exe()};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

void NoInput() {
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, STDIN_FILENO);
}

Run RunCli(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  ChildProcess cli(CommandLine(args), NoInput);
  const std::optional<int> status = cli.Wait(limit);
  Run run;
  run.ended = status.has_value();
  if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
  run.out = cli.Out();
  run.err = cli.Err();
  return run;
}

PortLease::PortLease() {
  fs::create_directories(kWineDir + "/ports");
  const auto deadline = std::chrono::steady_clock::now() + kLeaseWait;
  while (std::chrono::steady_clock::now() < deadline) {
    for (int n = 1; n <= kPorts; ++n) {
      const std::string lock = kWineDir + "/ports/com" + std::to_string(n) + ".lock";
      const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        number_ = n;
        fd_ = fd;
        return;
      }
      close(fd);
    }
    std::this_thread::sleep_for(kLeaseRetry);
  }
  ADD_FAILURE() << "every port COM1..COM" << kPorts << " stayed held by other tests";
  number_ = 1;
}

PortLease::~PortLease() {
  if (fd_ >= 0) close(fd_);
}

std::string PortLease::Link() const { return kWineDir + "/ports/com" + std::to_string(number_); }

std::string RecordPath() {
  const passwd* user = getpwuid(getuid());
  return Prefix() + "/drive_c/users/" + (user != nullptr ? user->pw_name : "") +
         "/AppData/Local/upsfw/upgrades.jsonl";
}

nlohmann::json LastRecordOf(const std::string& windows_file) {
  std::ifstream in(RecordPath());
  nlohmann::json last;
  for (std::string line; std::getline(in, line);) {
    // Another test's run may be appending its line right now: a line that is no JSON yet is
    // not this test's.
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && TextOf(record, "file") == windows_file) last = record;
  }
  return last;
}

std::string Verdict(const std::string& out) {
  std::string verdict;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("blue: ") || line.starts_with("red: ")) verdict = line;
  }
  return verdict;
}

::testing::AssertionResult HoldsAt(const std::vector<uint8_t>& memory, size_t offset,
                                   const std::vector<uint8_t>& data) {
  if (memory.size() < offset + data.size()) {
    return ::testing::AssertionFailure()
           << "the memory has " << memory.size() << " bytes, " << offset + data.size() << " needed";
  }
  const auto differs = std::mismatch(data.begin(), data.end(), memory.begin() + offset);
  if (differs.first != data.end()) {
    return ::testing::AssertionFailure()
           << "byte " << (differs.first - data.begin()) << " of the file differs in the memory";
  }
  return ::testing::AssertionSuccess();
}

void WineTest::SetUp() {
  if (const std::string missing = WhatIsMissing(); !missing.empty()) GTEST_SKIP() << missing;
  UsePrefix();
  port.emplace();
}

bool WineTest::StartUps(const std::vector<std::string>& args) {
  return sim.Start(args, port->Link());
}

std::string WineTest::Write(const std::string& name, const std::vector<uint8_t>& data,
                            uint32_t base, int addr_bytes) const {
  return WriteSRecords(sim.Folder(), name, data, base, addr_bytes);
}

}  // namespace wine
