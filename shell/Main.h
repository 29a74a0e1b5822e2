// The main window: every control, every handler and the state that lives between events.
//
// The handlers are defined beside the subsystem they belong to: port control, negotiation
// and the sequencer steps in upgrade/; the listing access and the target image that the
// upgrade works from are a base of the window (firmware/ListingAccess.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "firmware/ListingAccess.h"
#include "platform/ComCtrls.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "serial/Packet.h"
#include "upgrade/ReplyOutcomes.h"
#include "upgrade/RunState.h"

// The identification captured from the firmware file: 44 bytes.
struct TFileInfo {
  char VersionText[20];  // at most 16 characters and a terminator
  char ModelText[20];
  uint8_t FileID[4];
};
static_assert(sizeof(TFileInfo) == 44);

// Address width of the listing's lines, and the steps of the sequencer.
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

class TTarvikUPSForm : public TForm, public TListingAccess {
 public:
  TTarvikUPSForm();
  ~TTarvikUPSForm() override;

  // --- Controls, by group box as the stored form lists them.
  TGroupBox* GroupBox2;
  TButton* BUT_OPEN;
  TComboBox* CB_COMPort;
  TButton* Button1;
  TCheckBox* CB_READ;
  TComboBox* CB_Default;
  TLabel* Label17;
  TBevel* Bevel1;
  TLabel* Label2;
  TLabel* L_UPSVersion;
  TLabel* Label5;
  TLabel* L_ProgrammerVersion;
  TLabel* Label10;
  TGroupBox* GroupBox1;
  TEdit* ED_FILENAME;
  TButton* BUT_LOAD;
  TRichEdit* MM_HEX;
  TLabel* Label3;
  TLabel* L_MODEL;
  TLabel* Label1;
  TLabel* L_VERSION;
  TLabel* Label4;
  TLabel* L_CHECKSUM;
  TGroupBox* GroupBox3;
  TButton* BUT_BURN;
  TProgressBar* PB_BURN;
  TEdit* ED_MSG;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  std::unique_ptr<TTimer> Timer1;

  // --- Event handlers.
  void FormShow(TObject* Sender);                         // shell/Main.cpp
  void FormCloseQuery(TObject* Sender, bool& CanClose);   // shell/Main.cpp
  void FormClose(TObject* Sender, TCloseAction& Action);  // shell/Main.cpp
  void BUT_OPENClick(TObject* Sender);                    // upgrade/BUT_OPENClick.cpp
  void CB_COMPortChange(TObject* Sender);                 // upgrade/CB_COMPortChange.cpp
  void Button1Click(TObject* Sender);                     // upgrade/Button1Click.cpp
  void BUT_LOADClick(TObject* Sender);                    // shell/BUT_LOADClick.cpp
  void BUT_BURNClick(TObject* Sender);                    // upgrade/BUT_BURNClick.cpp
  void Timer1Timer(TObject* Sender);                      // upgrade/Timer1Timer.cpp

  // Whether a run is in progress: "&Upgrade" has started it (Burning) and its stop
  // transition has not yet unlocked the window (TickStarted). Timer1 sleeps while none is,
  // and "&Upgrade" wakes it when a run begins.
  bool RunInProgress() const { return Burning || Run.TickStarted; }

  // Whether the window may close now: while a run is in progress only when the user agrees
  // to leave the UPS without a complete firmware. Asks through the message box seam.
  bool ConfirmCloseDuringRun();

  // --- The status line: blue, red, or kKeepColour.
  void ShowStatus(const std::string& text, std::optional<TColor> colour);

  // --- Listing access and the target image (firmware/ListingAccess.h): the listing of
  // MM_HEX and the empty value that CB_Default selects.
  const TLineStore& ListingLines() const override { return MM_HEX->Lines; }
  uint8_t DefaultEmptyValue() const override { return CB_Default->ItemIndex() == 0 ? 0x00 : 0xFF; }

  // A counted failure: the text in red, then FailCount + 1.
  void CountedFailure(const std::string& text);
  // Meets a reply of the current step as the step's table of outcomes says
  // (upgrade/ReplyOutcomes.cpp): shows, counts, and goes back to the packet's line.
  TJudgement JudgeReply(const TStepOutcomes& step, packet::Outcome outcome);

  // The port number that CB_COMPort selects (COM1 is 1).
  int SelectedPort() const { return CB_COMPort->ItemIndex() + 1; }

  // --- Shared state, in declared order.
  bool ComOpened = false;
  bool OpenOnClick = false;
  bool FileLoaded = false;
  bool Burning = false;
  TFileInfo FileInfo{};
  uint32_t FileSum = 0;
  bool EraseRequest = false;
  int32_t BurnedBytes = 0;
  int32_t BurnStep = 0;
  // The sequencer's own variables of the run.
  TRunState Run;

 private:
  void BuildStoredForm();  // shell/MainForm.cpp

  // Steps of the sequencer (upgrade/).
  void StepAddressInquiry();
  void StepErase();
  void StepProgram();
  void StepReadBack();
  void StepChecksum();
  void StepBlockReadBack();
  void StepLineReadBack();
  void SendProgramPacket();
  void StartTransition();
  void StopTransition();
};

extern TTarvikUPSForm* TarvikUPSForm;
