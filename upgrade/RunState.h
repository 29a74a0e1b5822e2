// The sequencer's own variables of an upgrade run, beside the window's fields: one set per
// window, which owns it, so that every window starts with the values below and no run
// shares them with another window.
#pragma once

#include <cstdint>

#include "upgrade/Verification.h"

struct TRunState {
  bool TickStarted = false;          // the tick handler has taken up the current run
  int32_t LineIndex = 0;             // the next listing line to send
  int32_t FailCount = 0;             // failures counted in the current step; five end the run
  int32_t FirstPacket = 1;           // no program packet has been sent since the erase
  int32_t LinesPerPacket = 0;        // listing lines carried by the last program packet
  int32_t SentLine = 0;              // line at which the last program packet started
  int32_t PacketDataBytes = 0;       // data bytes of the last narrow program packet
  int32_t TicksWithoutProgress = 0;  // ticks in a row in which the run did not move
  int32_t BlockMismatches = 0;       // read-back comparisons in a row that differed
  TVerification Check;               // what the UPS accepted, and what the read-back found
  // The run ended by itself (not cut short from outside): its last status line is its
  // verdict, which nothing that happens while the run is closed changes.
  bool Verdict = false;
};
