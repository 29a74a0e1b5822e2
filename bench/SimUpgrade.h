// One upgrade by a whole program against a fresh simulated UPS, timed from spawn to exit,
// with the protocol's floor read off that UPS's transcript of the same run.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTime.h"
#include "UpgradeFloor.h"

namespace bench {

struct SimUpgrade {
  bool ok = false;  // the program ended blue (exit status 0)
  double wall_ms = 0, floor_ms = 0, peak_mb = 0;
};

// Starts `sim` linked at `link` (its transcript at `transcript`), runs `command` to its exit,
// stops the simulated UPS and counts the floor of what it saw, with Timer1 at `tick_ms`.
inline SimUpgrade RunAgainstSim(const std::string& sim, const std::vector<std::string>& command,
                                const std::filesystem::path& link, const std::string& transcript,
                                double tick_ms) {
  SimUpgrade result;
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::remove(transcript, ec);
  const pid_t sim_pid = SpawnSim(sim, {"--quiet", "--transcript", transcript, link.string()});
  if (sim_pid < 0) return result;
  for (int i = 0; i < 500 && !std::filesystem::is_symlink(link, ec); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const ProcessTime run = TimeProcess(command);
  StopSim(sim_pid);
  if (!run.ok) return result;
  result.ok = true;
  result.wall_ms = run.wall_ms;
  result.peak_mb = run.peak_mb;
  result.floor_ms = FloorMs(ReadTranscript(transcript), tick_ms);
  return result;
}

}  // namespace bench
