// An upgrade by upsfw-cli as a whole process: `upsfw-cli upgrade --port COM1 --file FILE`
// against upsfw-sim on a pseudo-terminal, timed from spawn to exit, against the protocol's
// floor counted from the simulated UPS's transcript of the same run (UpgradeFloor.h), with the
// process's peak resident set (wait4). Each figure is the best of several runs.
//
// Beside them, the peak of a C++ program that does nothing, with and without libcrypto linked:
// what the runtimes and the hash library cost before any work.
//
// When UPSFW_BENCH_BEFORE_CLI names the upsfw-cli of an earlier tree, it runs in the same turns
// beside ours, at the same time, each against a simulated UPS of its own (COM1 and COM2): the
// runs mostly wait on their lines.
//
// Usage: upsfw_bench_cli_upgrade [FILE] (default examples/ups-demo.s19)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTime.h"
#include "SimUpgrade.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 2;
constexpr double kTimer1Interval_ms = 10;

struct Figures {
  bool ok = true;
  int runs = 0;
  double best_ratio = 1e30, best_ms = 0, floor_ms = 0;
  double peak_mb = 0;  // the highest of the runs: a peak is what the machine must have
};

// One upgrade by `cli` against a fresh simulated UPS; false when it did not end blue.
bool OneRun(const std::string& cli, const std::string& sim, const std::string& file,
            const fs::path& folder, int port, Figures& figures) {
  const std::string number = std::to_string(port);
  const bench::SimUpgrade run = bench::RunAgainstSim(
      sim, {cli, "upgrade", "--port", "COM" + number, "--file", file},
      folder / "ports" / ("com" + number), (folder / ("transcript" + number + ".txt")).string(),
      kTimer1Interval_ms);
  if (!run.ok) return false;
  const double ratio = run.wall_ms / run.floor_ms;
  if (ratio < figures.best_ratio) {
    figures.best_ratio = ratio;
    figures.best_ms = run.wall_ms;
    figures.floor_ms = run.floor_ms;
  }
  figures.peak_mb = std::max(figures.peak_mb, run.peak_mb);
  ++figures.runs;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file =
      fs::absolute(argc > 1 ? argv[1] : UPSFW_SOURCE_DIR "/examples/ups-demo.s19").string();
  const char* before_env = std::getenv("UPSFW_BENCH_BEFORE_CLI");
  const std::string before_cli = before_env != nullptr ? before_env : "";
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw_bench_cli_upgrade_" + std::to_string(getpid()));
  fs::create_directories(folder / "ports");
  fs::create_directories(folder / "state");
  setenv("UPSFW_PORTS", (folder / "ports").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);  // the records stay here

  Figures own, before;
  for (int turn = 0; turn < kRuns; ++turn) {
    std::thread beside;
    if (!before_cli.empty()) {
      beside = std::thread([&] {
        before.ok = OneRun(before_cli, UPSFW_SIM_PATH, file, folder, 2, before) && before.ok;
      });
    }
    own.ok = OneRun(UPSFW_CLI_PATH, UPSFW_SIM_PATH, file, folder, 1, own) && own.ok;
    if (beside.joinable()) beside.join();
  }
  const auto row = [](const char* who, const Figures& f) {
    if (!f.ok || f.runs == 0) {
      std::printf("%-10s FAILED (a run did not end blue)\n", who);
      return;
    }
    std::printf("%-10s %9.2f %9.2f %7.3fx %8.1f\n", who, f.best_ms / 1e3, f.floor_ms / 1e3,
                f.best_ratio, f.peak_mb);
  };
  std::printf("%s, best of %d runs; peak = highest peak resident set of the runs\n",
              fs::path(file).filename().c_str(), kRuns);
  std::printf("%-10s %9s %9s %8s %8s\n", "upsfw-cli", "total s", "floor s", "ratio", "peak MB");
  row("ours", own);
  if (!before_cli.empty()) row("before", before);
  if (!own.ok) {
    std::printf("result: upsfw-cli upgrade of %s, whole process | FAILED | 1.05x\n",
                fs::path(file).filename().c_str());
    return 1;
  }
  // Their own peaks (VmHWM), which wait4 cannot tell below this program's own.
  const auto own_peak_mb = [&folder](const char* program) {
    const std::string report = (folder / "peak.txt").string();
    bench::TimeProcess({program, report});
    std::ifstream in(report);
    double kb = 0;
    in >> kb;
    return kb / 1024.0;
  };
  double bare_cxx_mb = 0, bare_crypto_mb = 0;
  for (int turn = 0; turn < kRuns; ++turn) {
    bare_cxx_mb = std::max(bare_cxx_mb, own_peak_mb(UPSFW_BARE_CXX_PATH));
    bare_crypto_mb = std::max(bare_crypto_mb, own_peak_mb(UPSFW_BARE_CRYPTO_PATH));
  }
  std::printf(
      "a C++ program that does nothing: own peak %.1f MB; the same linking libcrypto: %.1f MB\n",
      bare_cxx_mb, bare_crypto_mb);
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::string beside = "; no earlier tree measured in this run";
  if (!before_cli.empty() && before.ok) {
    char text[160];
    std::snprintf(text, sizeof text, "; before %.3fx the floor, peak %.1f MB (ours %.2fx of it)",
                  before.best_ratio, before.peak_mb, own.peak_mb / before.peak_mb);
    beside = text;
  }
  std::printf(
      "result: upsfw-cli upgrade of %s, whole process | %.1f s, %.3fx the floor (%.1f s), peak "
      "%.1f MB%s; a C++ program doing nothing %.1f MB, linking libcrypto %.1f MB | no slower "
      "than before; peak at most half of before's\n",
      fs::path(file).filename().c_str(), own.best_ms / 1e3, own.best_ratio, own.floor_ms / 1e3,
      own.peak_mb, beside.c_str(), bare_cxx_mb, bare_crypto_mb);
  return 0;
}
