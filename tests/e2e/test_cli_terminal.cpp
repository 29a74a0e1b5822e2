// upsfw-cli on a terminal: the progress bar names the phase of the run, no status line lands
// on the bar's line, and nothing else reaches standard error during a good run. Also
// `upsfw --version`, which must answer without opening the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "support/Pty.h"
#include "support/SimProcess.h"

namespace {

const std::string kBin = std::string(UPSFW_BINARY_DIR);

// Runs `argv` with standard output and error on the slave of `pty`; returns the exit status
// and everything the terminal received.
std::pair<int, std::string> RunOnTerminal(Pty& pty, const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int tty = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    dup2(tty, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  std::string seen;
  int status = 0;
  for (;;) {
    const auto bytes = pty.Receive(4096, 50);
    seen.append(bytes.begin(), bytes.end());
    if (bytes.empty() && waitpid(child, &status, WNOHANG) == child) break;
  }
  const auto rest = pty.Receive(1 << 20, 100);
  seen.append(rest.begin(), rest.end());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seen};
}

TEST(CliOnATerminal, TheBarNamesItsPhaseAndKeepsToItsOwnLine) {
  SimProcess sim;
  ASSERT_TRUE(
      sim.Start({"--erase-time", "200", "--reply-latency", "200", "--range", "0x4000-0x47FF"}));
  const std::string file = WriteSRecords(sim.Folder(), "fw.s19", PatternBytes(1024, 3), 0x4000, 2);
  Pty terminal;
  const auto [status, seen] =
      RunOnTerminal(terminal, {kBin + "/upsfw-cli", "upgrade", "--port", "COM1", "--file", file});
  ASSERT_EQ(status, 0) << seen;

  // The terminal's lines (its output ends lines with CR LF); within a line, what each carriage
  // return started.
  std::vector<std::string> status_lines;
  std::string phases;
  std::istringstream lines(seen);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    const size_t last_cr = line.rfind('\r');
    const std::string shown = last_cr == std::string::npos ? line : line.substr(last_cr + 1);
    // What stays on the line: a status line alone (after the erased bar), or the bar.
    const std::string tail = shown.starts_with("\033[K") ? shown.substr(3) : shown;
    if (tail.find("blue: ") != std::string::npos || tail.find("red: ") != std::string::npos) {
      EXPECT_TRUE(tail.starts_with("blue: ") || tail.starts_with("red: ")) << tail;
      status_lines.push_back(tail);
    }
    for (const char* phase :
         {"address inquiry ", "erase ", "programming ", "read-back ", "checksum comparison "}) {
      if (line.find(std::string("\r") + phase) != std::string::npos || line.starts_with(phase)) {
        if (phases.find(phase) == std::string::npos) phases += phase;
      }
    }
  }
  EXPECT_EQ(phases, "address inquiry erase programming read-back checksum comparison ") << seen;
  ASSERT_FALSE(status_lines.empty());
  EXPECT_EQ(status_lines.front(), "blue: Inquiring Start/End Address!");
  EXPECT_EQ(status_lines.back(), "blue: UPS: Upgrade OK!");
  // Nothing but status lines and the bar: no platform warning, no "progress" lines.
  EXPECT_EQ(seen.find("raise()"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("progress "), std::string::npos);
}

TEST(WindowProgram, VersionAndHelpAnswerWithoutAWindow) {
  // No display and no platform plugin chosen: opening the window would fail.
  const CommandResult version = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                           kBin + "/upsfw --version");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "upsfw " UPSFW_VERSION "\n");
  EXPECT_EQ(version.err, "");
  const CommandResult help = RunCommand(kBin + "/upsfw --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: upsfw [OPTION]\n", 0), 0u) << help.out;
  const CommandResult wrong = RunCommand(kBin + "/upsfw --bogus");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("Try 'upsfw --help'."), std::string::npos) << wrong.err;
}

}  // namespace
