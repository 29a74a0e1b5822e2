// The window on the real clock, with Timer1 driven by the Qt event loop as in the program,
// against upsfw-sim over a real pseudo-terminal: a small firmware loaded and COM1 open.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/FormFixture.h"
#include "support/SimProcess.h"

class WindowOverPty : public FormFixture {
 protected:
  // Starts the simulated UPS with `sim_args` (a small flash is added), loads the firmware,
  // opens COM1 and lets Timer1 run. False (with a test failure) when any of it fails.
  bool StartIdle(std::vector<std::string> sim_args, bool read_comparison);

  // Runs the event loop for `ms` milliseconds.
  static void Pump(int ms);
  // Runs the event loop until `done` holds or `limit_ms` pass; whether `done` held.
  static bool PumpUntil(const std::function<bool()>& done, int limit_ms);

  SimProcess sim;
  std::vector<uint8_t> firmware = PatternBytes(96, 11);
  std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
};
