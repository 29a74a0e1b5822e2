// An upgrade by the Windows upsfw-cli.exe under Wine, beside the Linux upsfw-cli in the same
// run: each `upgrade --port COMn --file FILE` against an upsfw-sim of its own on a
// pseudo-terminal, timed from spawn to exit, against the protocol's floor counted from that
// simulated UPS's transcript (UpgradeFloor.h). The two run at the same time, in each turn: the
// runs mostly wait on their lines. Each figure is the best of the turns. The Windows program
// runs in a Wine prefix of this benchmark's own, its COM1 mapped to a link that the simulated
// UPS makes; a first start of the prefix's server (seconds) happens before the timed runs, as
// Windows itself is running before a technician starts the program.
//
// Usage: upsfw_bench_wine_upgrade [FILE] (default examples/ups-demo.s19)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SimUpgrade.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 2;
constexpr double kTimer1Interval_ms = 10;
constexpr double kTarget = 1.05;  // the Windows figure against the Linux one

struct Figures {
  bool ok = true;
  int runs = 0;
  double best_ratio = 1e30, best_ms = 0, floor_ms = 0;
};

// One upgrade by `command` (+ the port and file) against a fresh simulated UPS linked at
// `link`; false when it did not end blue.
bool OneRun(std::vector<std::string> command, const std::string& port, const std::string& file,
            const fs::path& link, const std::string& transcript, Figures& figures) {
  for (const std::string& arg :
       {std::string("upgrade"), std::string("--port"), port, std::string("--file"), file}) {
    command.push_back(arg);
  }
  const bench::SimUpgrade run =
      bench::RunAgainstSim(UPSFW_SIM_PATH, command, link, transcript, kTimer1Interval_ms);
  if (!run.ok) return false;
  const double ratio = run.wall_ms / run.floor_ms;
  if (ratio < figures.best_ratio) {
    figures.best_ratio = ratio;
    figures.best_ms = run.wall_ms;
    figures.floor_ms = run.floor_ms;
  }
  ++figures.runs;
  return true;
}

bool Run(const std::string& command_line) { return std::system(command_line.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string file =
      fs::absolute(argc > 1 ? argv[1] : UPSFW_SOURCE_DIR "/examples/ups-demo.s19").string();
  const std::string name = fs::path(file).filename().string();
  const std::string exe = UPSFW_WINDOWS_CLI_PATH;
  std::error_code ec;
  if (std::system("command -v wine >/dev/null 2>&1") != 0 || !fs::exists(exe, ec)) {
    std::printf("skipped: %s\n", fs::exists(exe, ec) ? "Wine is missing"
                                                     : "no Windows build (MinGW-w64 is missing)");
    std::printf(
        "result: upsfw-cli.exe upgrade of %s under Wine against Linux's | skipped | %.2fx\n",
        name.c_str(), kTarget);
    return 0;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw_bench_wine_upgrade_" + std::to_string(getpid()));
  fs::create_directories(folder / "ports");
  fs::create_directories(folder / "state");
  setenv("UPSFW_PORTS", (folder / "ports").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);  // the Linux records stay here
  const fs::path prefix = folder / "prefix";
  const fs::path wine_link = folder / "wine-ports" / "com1";
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("LOCALAPPDATA", (folder / "state").c_str(), 1);  // the Windows records too
  unsetenv("DISPLAY");
  if (!Run(std::string(UPSFW_SOURCE_DIR "/tests/win32/wine-prefix '") + prefix.string() +
           "' port COM1 '" + wine_link.string() + "' >/dev/null") ||
      // Wine's server starts here, its output (a dump on some signals) away from ours.
      !Run("wine '" + exe + "' --version >/dev/null 2>&1")) {
    std::printf(
        "result: upsfw-cli.exe upgrade of %s under Wine against Linux's | FAILED (no "
        "Wine prefix) | %.2fx\n",
        name.c_str(), kTarget);
    return 1;
  }

  Figures linux_cli, windows_cli;
  for (int turn = 0; turn < kRuns; ++turn) {
    std::thread beside([&] {
      windows_cli.ok = OneRun({"wine", exe}, "COM1", file, wine_link,
                              (folder / "transcript-wine.txt").string(), windows_cli) &&
                       windows_cli.ok;
    });
    linux_cli.ok = OneRun({UPSFW_CLI_PATH}, "COM1", file, folder / "ports" / "com1",
                          (folder / "transcript-linux.txt").string(), linux_cli) &&
                   linux_cli.ok;
    beside.join();
  }
  Run("WINEPREFIX='" + prefix.string() + "' wineserver -k 2>/dev/null");
  fs::remove_all(folder, ec);

  const auto row = [](const char* who, const Figures& f) {
    if (!f.ok || f.runs == 0) {
      std::printf("%-26s FAILED (a run did not end blue)\n", who);
      return;
    }
    std::printf("%-26s %9.2f %9.2f %7.3fx\n", who, f.best_ms / 1e3, f.floor_ms / 1e3, f.best_ratio);
  };
  std::printf("%s, best of %d turns, the two programs at the same time\n", name.c_str(), kRuns);
  std::printf("%-26s %9s %9s %8s\n", "program", "total s", "floor s", "ratio");
  row("upsfw-cli (Linux)", linux_cli);
  row("upsfw-cli.exe (Wine)", windows_cli);
  if (!linux_cli.ok || !windows_cli.ok) {
    std::printf("result: upsfw-cli.exe upgrade of %s under Wine against Linux's | FAILED | %.2fx\n",
                name.c_str(), kTarget);
    return 1;
  }
  const double against_linux = windows_cli.best_ratio / linux_cli.best_ratio;
  std::printf("upsfw-cli.exe under Wine is %swithin %.2fx the Linux figure (%.3fx)\n",
              against_linux <= kTarget ? "" : "NOT ", kTarget, against_linux);
  std::printf(
      "result: upsfw-cli.exe upgrade of %s under Wine against Linux's, whole processes | %.1f s, "
      "%.3fx the floor (%.1f s); Linux %.1f s, %.3fx: %.3fx Linux's | %.2fx\n",
      name.c_str(), windows_cli.best_ms / 1e3, windows_cli.best_ratio, windows_cli.floor_ms / 1e3,
      linux_cli.best_ms / 1e3, linux_cli.best_ratio, against_linux, kTarget);
  return 0;
}
