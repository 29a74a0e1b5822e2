// The main window: every control, every handler and the state that lives between events.
//
// The window stands on the upgrade procedure (upgrade/UpgradeProcedure.h: port control, the
// version query, negotiation and the sequencer, with the controls a run uses and the shared
// state), which stands on the listing access and the target image
// (firmware/ListingAccess.h). The window adds the rest of its controls, loading a file, and
// showing and closing itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controls/ComCtrls.h"
#include "controls/Dialogs.h"
#include "controls/ExtCtrls.h"
#include "controls/Forms.h"
#include "controls/StdCtrls.h"
#include "firmware/FileReader.h"
#include "firmware/ListingAccess.h"
#include "upgrade/UpgradeProcedure.h"

class TTarvikUPSForm : public TForm, public TUpgradeProcedure {
 public:
  TTarvikUPSForm();
  ~TTarvikUPSForm() override;

  // --- Controls, by group box as the stored form lists them; those that a run reads, writes
  // or locks (BUT_OPEN, CB_COMPort, Button1, CB_READ, CB_Default, L_UPSVersion,
  // L_ProgrammerVersion, ED_FILENAME, BUT_LOAD, L_MODEL, L_VERSION, L_CHECKSUM, BUT_BURN,
  // PB_BURN, ED_MSG) and Timer1 are declared with the upgrade (upgrade/UpgradeProcedure.h).
  TGroupBox* GroupBox2;
  TLabel* Label17;
  TBevel* Bevel1;
  TLabel* Label2;
  TLabel* Label5;
  TLabel* Label10;
  TGroupBox* GroupBox1;
  TRichEdit* MM_HEX;
  TLabel* Label3;
  TLabel* Label1;
  TLabel* Label4;
  TGroupBox* GroupBox3;
  std::unique_ptr<TOpenDialog> OpenDialog1;

  // How the last load of a chosen file ended, and the line of the file that stopped it by an
  // error (0 when none did), beyond what the window shows.
  ReadOutcome LoadOutcome = ReadOutcome::kCannotOpen;
  int LoadStopLine = 0;

  // --- Event handlers.
  void FormShow(TObject* Sender);                         // shell/Main.cpp
  void FormCloseQuery(TObject* Sender, bool& CanClose);   // shell/Main.cpp
  void FormClose(TObject* Sender, TCloseAction& Action);  // shell/Main.cpp
  void BUT_LOADClick(TObject* Sender);                    // shell/BUT_LOADClick.cpp

  // Whether the window may close now: while a run is in progress only when the user agrees
  // to leave the UPS without a complete firmware. Asks through the message box seam.
  bool ConfirmCloseDuringRun();

  // --- Listing access and the target image (firmware/ListingAccess.h): the listing of
  // MM_HEX and the empty value that CB_Default selects.
  const TLineStore& ListingLines() const override { return MM_HEX->Lines; }
  uint8_t DefaultEmptyValue() const override { return CB_Default->ItemIndex() == 0 ? 0x00 : 0xFF; }

  // What the upgrade needs of the window: its message boxes and the waiting window.
  void WindowMessageBox(const std::string& text, const std::string& caption) override;
  void ShowWaitingWindow(bool shown) override;

 private:
  void BuildStoredForm();  // shell/MainForm.cpp
};

extern TTarvikUPSForm* TarvikUPSForm;
