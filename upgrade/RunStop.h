// Where a run that is cut short stops, and what that leaves in the UPS.
#pragma once

#include <cstdint>
#include <string>

class TUpgradeProcedure;

// The name of a step of the sequencer: "address inquiry", "erase", "programming",
// "read-back", "checksum comparison" (BurnStep 0 to 4), else "other".
const char* StepName(int32_t step);

struct RunStop {
  std::string step;  // "negotiation", "address inquiry", "erase", "programming", ...
  std::string text;  // "interrupted while programming: the UPS does not hold a complete ..."
};

// Judged from the window's state as the run stands now: a run whose erase request has not
// gone out has not changed the UPS; from the erase on, the UPS holds no complete firmware
// until the programming has ended.
RunStop WhereTheRunStops(const TUpgradeProcedure& form);
