#include "upgrade/ReplyOutcomes.h"

#include "upgrade/Sequencer.h"
#include "upgrade/UpgradeProcedure.h"

namespace {
using packet::Outcome;
using enum TFailureCount;
constexpr const char* kNothing = nullptr;
// Silences never give the step up.
constexpr std::optional<int32_t> kNotGivenUp = std::nullopt;
}  // namespace

// Each row: the outcome, the message shown in red, how it counts, and whether programming
// goes back to the line of the packet it sent.

// Address inquiry: every reply that is not valid asks again.
const TStepOutcomes kInquiryOutcomes = {
    .rows = {{Outcome::kNoReply, "Inquiring Start Address: No Response!", kSilence, false},
             {Outcome::kNak, "Rx: NAK!", kCounted, false},
             {Outcome::kStrayByte, kNothing, kNone, false},
             {Outcome::kLostHeader, kNothing, kNone, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kNotGivenUp,
};

// Excluded range inquiry (a 6-byte address inquiry reply asks it in the same tick): without
// its valid reply the run does not know what it must not erase or program, so every other
// outcome is a counted failure and the address inquiry goes again. Its request went out in
// this tick, so even a silence is reported.
const TStepOutcomes kExcludedRangeOutcomes = {
    .rows = {{Outcome::kNoReply, "Inquiring Excluded Range: No Response!", kCounted, false},
             {Outcome::kNak, "Rx: NAK!", kCounted, false},
             {Outcome::kStrayByte, "Inquiring Excluded Range: No Response!", kCounted, false},
             {Outcome::kLostHeader, "Inquiring Excluded Range: No Response!", kCounted, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kNotGivenUp,
};

// Erase: a NAK is shown but not counted.
const TStepOutcomes kEraseOutcomes = {
    .rows = {{Outcome::kNoReply, "No Response!", kSilence, false},
             {Outcome::kNak, "Rx: NAK!", kNone, false},
             {Outcome::kStrayByte, kNothing, kNone, false},
             {Outcome::kLostHeader, kNothing, kNone, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kNotGivenUp,
};

// Programming: where the packet may not have arrived (silence, a NAK) the same packet goes
// again from the line it started at.
const TStepOutcomes kProgramOutcomes = {
    .rows = {{Outcome::kNoReply, "No Response!", kSilence, true},
             {Outcome::kNak, "Rx: NAK!", kCounted, true},
             {Outcome::kStrayByte, kNothing, kNone, false},
             {Outcome::kLostHeader, kNothing, kNone, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kNotGivenUp,
};

// Read-back comparison: silences and NAKs are counted without a word and borne twice; the
// third gives the read-back up for the checksum comparison. A UPS that cannot read back
// refuses every request, but a NAK may also be a request garbled on the line, and a read-back
// given up leaves the run unverified: so a NAK is asked again, as a silence is.
const TStepOutcomes kReadBackOutcomes = {
    .rows = {{Outcome::kNoReply, kNothing, kSilence, false},
             {Outcome::kNak, kNothing, kSilence, false},
             {Outcome::kStrayByte, kNothing, kNone, false},
             {Outcome::kLostHeader, kNothing, kNone, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kReadBackSilencesTolerated,
};

// Checksum comparison: every reply that is not valid asks again.
const TStepOutcomes kChecksumOutcomes = {
    .rows = {{Outcome::kNoReply, "No Response!", kSilence, false},
             {Outcome::kNak, "Rx: NAK!", kCounted, false},
             {Outcome::kStrayByte, kNothing, kNone, false},
             {Outcome::kLostHeader, kNothing, kNone, false},
             {Outcome::kSumError, "Rx: CheckSum Error!", kCounted, false}},
    .silences_tolerated = kNotGivenUp,
};

TJudgement TUpgradeProcedure::JudgeReply(const TStepOutcomes& step, packet::Outcome outcome) {
  if (outcome == Outcome::kValid) return TJudgement::kValid;
  for (const TOutcomeRow& row : step.rows) {
    if (row.outcome != outcome) continue;
    if (row.rewinds) Run.LineIndex = Run.SentLine;
    switch (row.count) {
      case kNone:
        if (row.message != nullptr) ShowStatus(row.message, clRed);
        break;
      case kCounted:
        CountedFailure(row.message);
        break;
      case kSilence:
        // The first silence of a step is never reported: it may be the step's first read.
        if (row.message != nullptr && Run.FailCount > 0) ShowStatus(row.message, clRed);
        ++Run.FailCount;
        if (step.silences_tolerated && Run.FailCount > *step.silences_tolerated) {
          return TJudgement::kGivenUp;
        }
        break;
    }
    break;
  }
  return TJudgement::kAskAgain;
}
