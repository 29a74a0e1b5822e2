// How each step of the sequencer meets a reply that is not a valid one (silence, a NAK, a
// stray byte, a lost header, a bad sum): one table per step, in the order the steps run,
// read by one judge (TUpgradeProcedure::JudgeReply). A step itself handles only the valid reply
// and sends its request.
#pragma once

#include <cstdint>
#include <optional>

#include "serial/Packet.h"

// What an outcome does to FailCount, and to the step.
enum class TFailureCount {
  kNone,     // nothing counted; its message, if any, is shown in red
  kCounted,  // a counted failure: its message in red, then FailCount + 1
  kSilence,  // a silence report: its message in red only when FailCount is above 0, then
             // FailCount + 1
};

struct TOutcomeRow {
  packet::Outcome outcome;
  const char* message;  // nullptr: nothing is shown
  TFailureCount count;
  bool rewinds;  // programming goes back to the line of the packet it sent
};

struct TStepOutcomes {
  // No reply, NAK, stray byte, lost header, sum error.
  TOutcomeRow rows[5];
  // Silences in a row that the step bears: one more gives the step up. None: silences never
  // give it up (five counted failures end the run instead).
  std::optional<int32_t> silences_tolerated;
};

extern const TStepOutcomes kInquiryOutcomes;
extern const TStepOutcomes kExcludedRangeOutcomes;  // within the address inquiry
extern const TStepOutcomes kEraseOutcomes;
extern const TStepOutcomes kProgramOutcomes;
extern const TStepOutcomes kReadBackOutcomes;  // both kinds of read-back
extern const TStepOutcomes kChecksumOutcomes;

// What the judge makes of a reply.
enum class TJudgement {
  kValid,     // the step judges the reply itself
  kAskAgain,  // the step sends its request again
  kGivenUp,   // the step is given up
};
