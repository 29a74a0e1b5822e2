// The upgrade procedure: opening and closing the port, the version query, the start of a run
// with its speed negotiation, and the sequencer that Timer1 drives through the address
// inquiry, the erase, programming, the read-back and the checksum comparison.
//
// It works from the listing access and the target image (its base) and reaches the window
// only through the controls a run reads, writes or locks, which the window creates, and two
// hooks: the window's message boxes and the waiting window of the negotiation. The window
// derives from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controls/ComCtrls.h"
#include "controls/ExtCtrls.h"
#include "controls/StdCtrls.h"
#include "firmware/ListingAccess.h"
#include "serial/Packet.h"
#include "upgrade/AreaSetAside.h"
#include "upgrade/ReplyOutcomes.h"
#include "upgrade/RunState.h"
#include "upgrade/UpgradeRecorder.h"

// The identification captured from the firmware file: 44 bytes.
struct TFileInfo {
  char VersionText[20];  // at most 16 characters and a terminator
  char ModelText[20];
  uint8_t FileID[4];
};
static_assert(sizeof(TFileInfo) == 44);

// The steps of the sequencer.
enum BurnSteps : int32_t {
  kNoRun = -1,
  kStepAddressInquiry = 0,
  kStepErase = 1,
  kStepProgram = 2,
  kStepReadBack = 3,
  kStepChecksum = 4,
  kStepFinished = 5,
};

// The colour argument of ShowStatus: blue, red, or keep the colour the line has.
inline constexpr std::optional<TColor> kKeepColour = std::nullopt;

class TUpgradeProcedure : public TListingAccess {
 public:
  // --- The controls a run reads, writes or locks (created by the window).
  TButton* BUT_LOAD = nullptr;  // locked during a run, with the next five
  TButton* BUT_OPEN = nullptr;
  TButton* BUT_BURN = nullptr;
  TComboBox* CB_COMPort = nullptr;
  TButton* Button1 = nullptr;
  TComboBox* CB_Default = nullptr;
  TCheckBox* CB_READ = nullptr;    // read when programming ends
  TLabel* L_UPSVersion = nullptr;  // the versions that "&Get UPS Version" shows
  TLabel* L_ProgrammerVersion = nullptr;
  TEdit* ED_FILENAME = nullptr;  // the loaded file as shown, for the record of a run
  TLabel* L_MODEL = nullptr;
  TLabel* L_VERSION = nullptr;
  TLabel* L_CHECKSUM = nullptr;
  TProgressBar* PB_BURN = nullptr;
  TEdit* ED_MSG = nullptr;  // the status line
  std::unique_ptr<TTimer> Timer1;

  // --- Event handlers.
  void BUT_OPENClick(TObject* Sender);     // upgrade/BUT_OPENClick.cpp
  void CB_COMPortChange(TObject* Sender);  // upgrade/CB_COMPortChange.cpp
  void CB_DefaultChange(TObject* Sender);  // upgrade/CB_DefaultChange.cpp
  void Button1Click(TObject* Sender);      // upgrade/Button1Click.cpp
  void BUT_BURNClick(TObject* Sender);     // upgrade/BUT_BURNClick.cpp
  void Timer1Timer(TObject* Sender);       // upgrade/Timer1Timer.cpp

  // --- What the run needs of the window beyond its controls.
  // A message box owned by the window.
  virtual void WindowMessageBox(const std::string& text, const std::string& caption) = 0;
  // The waiting window of the negotiation: shown and painted at once, or hidden.
  virtual void ShowWaitingWindow(bool shown) = 0;

  // Whether a run is in progress: "&Upgrade" has started it (Burning) and its stop
  // transition has not yet unlocked the window (TickStarted). Timer1 sleeps while none is,
  // and "&Upgrade" wakes it when a run begins.
  bool RunInProgress() const { return Burning || Run.TickStarted; }
  // Whether "&Upgrade" is negotiating the start of a run now.
  bool RunStarting() const { return starting_; }
  // Whether the controls that a run locks are to do nothing: from the click on "&Upgrade"
  // until the run ends. The first tick disables them, but a click that waited in the queue
  // while "&Upgrade" negotiated comes before that tick, and one let through while a read
  // waits comes in the middle of the negotiation.
  bool RunHoldsControls() const { return RunStarting() || RunInProgress(); }

  // --- The status line: blue, red, or kKeepColour.
  void ShowStatus(const std::string& text, std::optional<TColor> colour);
  // A counted failure: the text in red, then FailCount + 1.
  void CountedFailure(const std::string& text);
  // Meets a reply of the current step as the step's table of outcomes says
  // (upgrade/ReplyOutcomes.cpp): shows, counts, and goes back to the packet's line.
  TJudgement JudgeReply(const TStepOutcomes& step, packet::Outcome outcome);

  // The record of this window's runs.
  UpgradeRecorder& Recorder() { return recorder_; }
  const UpgradeRecorder& Recorder() const { return recorder_; }

  // The port number that CB_COMPort selects (COM1 is 1).
  int SelectedPort() const { return CB_COMPort->ItemIndex() + 1; }

  // --- Shared state, in declared order.
  bool ComOpened = false;
  bool OpenOnClick = false;
  bool FileLoaded = false;
  bool Burning = false;
  TFileInfo FileInfo{};
  uint32_t FileSum = 0;
  // The SHA-256 of the loaded file as "&Browse..." read it (64 hexadecimal digits), for the
  // record of a run: the bytes listed, whatever the file holds by the time of "&Upgrade"; ""
  // when the file was not read whole.
  std::string FileSha256;
  bool EraseRequest = false;
  int32_t BurnedBytes = 0;
  int32_t BurnStep = 0;
  // The area a UPS of 3-byte addresses named in this run and the run did not take; none
  // when it took the area it was given, or none was named.
  std::optional<TAreaSetAside> AreaSetAside;
  // The sequencer's own variables of the run.
  TRunState Run;

 private:
  UpgradeRecorder recorder_;
  bool starting_ = false;    // "&Upgrade" is negotiating
  int run_port_index_ = 0;   // the item of CB_COMPort whose port the run uses
  int run_empty_index_ = 1;  // the item of CB_Default that the run started with

  // Steps of the sequencer.
  void StepAddressInquiry();
  void StepErase();
  void StepProgram();
  void StepReadBack();
  void StepChecksum();
  // The read-back's first tick: blocks from the image's start, or the requests for every
  // accepted packet, with the progress range they take.
  void StartReadBack();
  // The two kinds of read-back, given the valid reply of this tick (nullptr: none).
  void StepBlockReadBack(const uint8_t* buffer);
  void StepLineReadBack(const uint8_t* buffer);
  // Whether a valid read back reply gives back the whole of `request` as it was sent: the
  // number of its bytes that this verifies, or kNoMatch.
  static constexpr uint32_t kNoMatch = UINT32_MAX;
  uint32_t ReadBackMatches(const TReadRequest& request, const uint8_t* reply) const;
  void SendProgramPacket();
  void StartTransition();
  void StopTransition();
};
