// "&Upgrade": checks that a port is open and a file loaded, then negotiates the address mode
// and the line speed with the UPS and hands the run to the sequencer.

#include "platform/Clock.h"
#include "serial/Packet.h"
#include "serial/TRIComm.h"
#include "upgrade/Negotiation.h"
#include "upgrade/PortFailure.h"
#include "upgrade/PortSpeeds.h"
#include "upgrade/UpgradeProcedure.h"
#include "upgrade/UpgradeRecorder.h"

namespace {

// Closes the port and opens it again at `speed` (none: a speed the line cannot take).
// A failure is shown and clears ComOpened; the caller carries on.
void Reopen(TUpgradeProcedure& form, std::optional<int32_t> speed) {
  RIComm->Close();
  if (!speed || !RIComm->Open(form.SelectedPort(), *speed)) {
    form.WindowMessageBox("Open COM Port Failed!", "");
    platform::PortReport report = RIComm->LastOpen();
    if (!speed) {
      report.problem = platform::PortProblem::kSpeed;
      report.speed = 0;
    }
    ReportPortFailure(report);
    form.Recorder().PortFailed(PortFailureText(report));
    form.ComOpened = false;
  }
}

// One stage of up to three tries. Returns the valid reply, if one came.
std::optional<packet::NegotiationReply> NegotiationStage(TUpgradeProcedure& form,
                                                         uint32_t header_limit_ms) {
  for (int attempt = 0; attempt < kNegotiationTries; ++attempt) {
    packet::SendRequest(*RIComm, packet::NegotiationRequest(form.FileInfo.FileID));
    const packet::NegotiationReply reply = packet::ReadNegotiationReply(*RIComm, header_limit_ms);
    if (reply.outcome == packet::Outcome::kValid) return reply;
    if (reply.outcome == packet::Outcome::kSumError) form.ShowStatus("Checksum Error", clRed);
  }
  return std::nullopt;
}

}  // namespace

void TUpgradeProcedure::BUT_BURNClick(TObject* /*Sender*/) {
  // One run at a time. A second click (a double click) waits in the queue while the
  // negotiation blocks and arrives before the first tick has disabled the button; a click let
  // through while a read waits would come in the middle of the negotiation. Either would
  // negotiate again at 2400 baud with a UPS that now listens at the new speed, and end the
  // run that is going. The other controls that a run locks hold back the same way.
  if (RunHoldsControls()) return;
  if (!ComOpened) {
    WindowMessageBox("Please open a COM Port!", "Burn");
    return;
  }
  if (!FileLoaded) {
    WindowMessageBox("Please load a hex file!", "Burn");
    return;
  }
  struct Starting {
    bool& flag;
    explicit Starting(bool& f) : flag(f) { flag = true; }
    ~Starting() { flag = false; }
  } starting(starting_);
  run_port_index_ = CB_COMPort->ItemIndex();
  run_empty_index_ = CB_Default->ItemIndex();
  Run.Verdict = false;
  Run.Check = {};  // nothing of an earlier run's packets counts for this one
  Recorder().RunStarted(*this);
  Reopen(*this, kBaseSpeed);
  Burning = false;
  PB_BURN->SetPosition(0);
  PB_BURN->SetMin(0);
  PB_BURN->SetMax(ListingLines().Count() + 2);
  ShowStatus("", clBlue);
  BurnedBytes = 0;
  WideAddress = 0;
  // What to keep out is learnt anew from this UPS: the range an earlier UPS gave must not
  // keep part of this one's firmware from being sent, which would leave it erased there.
  ExcludeNothing();
  AreaSetAside.reset();
  // The window must be seen although this handler now blocks for seconds.
  ShowWaitingWindow(true);

  int32_t stage_speed = kBaseSpeed;
  auto reply = NegotiationStage(*this, kFirstStageHeaderLimit_ms);
  if (!reply) {
    Reopen(*this, kFallbackSpeed);
    Sleep(kFallbackPause_ms);
    stage_speed = kFallbackSpeed;
    reply = NegotiationStage(*this, kFallbackHeaderLimit_ms);
  }
  if (!reply) {
    ShowWaitingWindow(false);
    ShowStatus("The UPS Does Not Response!", clRed);
    Recorder().RunEnded(*this);
    return;
  }

  if (reply->length >= 1 && protocol::HighNibble(reply->mode) == protocol::kWideModeNibble) {
    WideAddress = 1;
  }
  const std::optional<int32_t> speed = NegotiatedSpeed(reply->length, reply->exponent);
  if (speed != stage_speed) Reopen(*this, speed);
  Recorder().Negotiated(speed, WideAddress != 0);
  Burning = true;
  // The tick sleeps between runs; the run is its work from the next tick on.
  Timer1->Wake();
  ShowWaitingWindow(false);
}
