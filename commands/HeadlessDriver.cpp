#include "commands/HeadlessDriver.h"

#include <functional>
#include <optional>
#include <ostream>

#include "commands/AreaSetAsideNote.h"
#include "commands/FileProblem.h"
#include "commands/NotSentNote.h"
#include "commands/RunPrinter.h"
#include "commands/ShowCommand.h"
#include "commands/TerminalText.h"
#include "firmware/FileReader.h"
#include "platform/EventLoop.h"
#include "platform/PlainEventLoop.h"
#include "platform/PortNames.h"
#include "platform/SerialLine.h"
#include "platform/StopSignals.h"
#include "serial/TRIComm.h"
#include "shell/Main.h"
#include "shell/checking.h"
#include "upgrade/PortFailure.h"
#include "upgrade/RunStop.h"
#include "upgrade/UpgradeRecorder.h"

namespace {

// The window for one command, with the dialog and the message boxes answered here.
class Session {
 public:
  Session(const CliOptions& options, std::ostream& err) {
    problem_sink_ = [&err](const std::string& text) { err << text << "\n"; };
    SetMessageBoxHandler([this](const TMessageBoxRequest& box) {
      ++boxes_shown;
      // A box without a title (the port's "Open COM Port Failed!") is its text alone.
      problem_sink_(box.caption.empty() ? box.text : box.caption + ": " + box.text);
    });
    SetOpenDialogHandler(
        [file = options.file](const TOpenDialog&) -> std::optional<std::string> { return file; });
    form_ = std::make_unique<TTarvikUPSForm>();
    TarvikUPSForm = form_.get();
    checking_ = std::make_unique<TFormChecking>();
    FormChecking = checking_.get();
    form_->Show();
    form_->Timer1->SetEnabled(false);
  }
  ~Session() {
    TCloseAction action = TCloseAction::caHide;
    form_->FormClose(form_.get(), action);
    FormChecking = nullptr;
    TarvikUPSForm = nullptr;
    SetMessageBoxHandler(nullptr);
    SetOpenDialogHandler(nullptr);
  }
  TTarvikUPSForm& Form() { return *form_; }

  // Selects `port` in the window. COM1 to COM4 are the window's own; any other COM number or
  // device path is put behind COM1 for as long as the session lasts.
  void ChoosePort(const std::string& port) {
    const auto number = platform::ComNumber(port);
    const bool own = number && *number <= static_cast<int>(form_->CB_COMPort->Items().size());
    const int item = own ? *number : 1;
    if (!own) {
      alias_ = std::make_unique<platform::AliasPorts>(platform::CurrentPorts(), "COM1", port);
      scoped_ = std::make_unique<platform::ScopedPorts>(*alias_);
    }
    if (form_->CB_COMPort->ItemIndex() != item - 1) form_->CB_COMPort->Choose(item - 1);
  }

  // Where the message boxes go: standard error unless a run's printer takes them.
  void SetProblemSink(std::function<void(const std::string&)> sink) {
    problem_sink_ = std::move(sink);
  }

  int boxes_shown = 0;

 private:
  std::function<void(const std::string&)> problem_sink_;
  std::unique_ptr<TTarvikUPSForm> form_;
  std::unique_ptr<TFormChecking> checking_;
  std::unique_ptr<platform::AliasPorts> alias_;
  std::unique_ptr<platform::ScopedPorts> scoped_;
};

// Loads the file as "&Browse..." does; says on `err` why a file did not load when the window
// shows no box for it.
bool Load(Session& session, const std::string& path, std::ostream& err) {
  const std::string problem = FileProblem(path);
  if (!problem.empty()) {
    err << "upsfw-cli: cannot load " << path << ": " << problem << "\n";
    return false;
  }
  const int boxes_before = session.boxes_shown;
  session.Form().BUT_LOAD->Click();
  if (!session.Form().FileLoaded && session.boxes_shown == boxes_before) {
    err << "upsfw-cli: " << path << " was not loaded\n";
  }
  return session.Form().FileLoaded;
}

int Version(Session& session, const std::string& port, std::ostream& out, std::ostream& err) {
  TTarvikUPSForm& form = session.Form();
  session.ChoosePort(port);
  form.BUT_OPEN->Click();
  if (!form.ComOpened) return 1;
  // A label no answer can set tells whether the UPS answered.
  const std::string unanswered = "\x01";
  form.L_ProgrammerVersion->SetCaption(unanswered);
  form.Button1->Click();
  const bool answered = form.L_ProgrammerVersion->Caption() != unanswered;
  if (!answered) form.L_ProgrammerVersion->SetCaption("");
  // The texts are as they came off the line: printed escaped.
  out << "UPS Firmware Version: " << TerminalText(form.L_UPSVersion->Caption()) << '\n'
      << "Programmer Version: " << TerminalText(form.L_ProgrammerVersion->Caption()) << '\n';
  if (!answered) {
    err << "upsfw-cli: the UPS did not answer on " << PortAndDevice(RIComm->LastOpen()) << "\n";
  }
  return answered ? 0 : 1;
}

// Ends a run that a signal cut short: the red line says where it stopped and what that leaves
// in the UPS, the port is closed, and the exit status is 128 + the signal.
int CutShort(TTarvikUPSForm& form, RunPrinter& printer) {
  const int signal_number = platform::CaughtSignal();
  form.Timer1->SetEnabled(false);
  const std::string text = form.Recorder().RunCutShort(form, platform::SignalName(signal_number));
  form.ShowStatus(text, clRed);
  form.Burning = false;
  form.Run.TickStarted = false;
  form.BurnStep = kNoRun;
  RIComm->Close();
  form.ComOpened = false;
  printer.Finish();
  return 128 + signal_number;
}

int Upgrade(Session& session, const CliOptions& options, std::ostream& out, std::ostream& err,
            bool progress_bar) {
  TTarvikUPSForm& form = session.Form();
  RunPrinter printer(out, err, options.json ? RunPrinter::Form::kJson : RunPrinter::Form::kHuman,
                     progress_bar);
  session.SetProblemSink([&printer](const std::string& text) { printer.Problem(text); });
  form.Recorder().UseDefaultRecordFile();
  form.Recorder().SetListener([&printer](const nlohmann::json& event) { printer.Event(event); });
  form.Recorder().SetProblemSink(
      [&printer](const std::string& text) { printer.Problem("upsfw-cli: " + text); });
  struct Unhook {
    Session& session;
    std::ostream& err;
    ~Unhook() {
      session.Form().Recorder().SetListener(nullptr);
      session.Form().Recorder().SetProblemSink(nullptr);
      session.SetProblemSink([&to = err](const std::string& text) { to << text << "\n"; });
    }
  } unhook{session, err};

  if (!Load(session, options.file, err)) return 2;
  session.ChoosePort(options.port);
  form.BUT_OPEN->Click();
  if (!form.ComOpened) return 2;
  form.CB_READ->SetChecked(options.read_comparison);
  form.CB_Default->SetItemIndex(options.empty_index);
  if (platform::CaughtSignal() != 0) return CutShort(form, printer);

  form.BUT_BURN->Click();
  if (platform::CaughtSignal() != 0) return CutShort(form, printer);
  if (!form.Burning) {
    // The negotiation failed (its message is on the status line), or a box stopped it.
    return form.ED_MSG->Text().empty() ? 2 : 1;
  }

  // Timer1 ticks as it does in the window, until the run has ended and unlocked, or a signal
  // cuts it short: from the program's event loop (the window program's), else from one of
  // the run's own.
  std::optional<platform::PlainEventLoop> own_loop;
  std::optional<platform::ScopedEventLoop> use_own_loop;
  if (platform::CurrentEventLoop() == nullptr) use_own_loop.emplace(own_loop.emplace());
  platform::EventLoop& loop = *platform::CurrentEventLoop();
  bool programmed = false;  // the run got past the erase
  form.Timer1->OnTimer = [&form, &printer, &loop, &programmed](TObject* sender) {
    if (platform::CaughtSignal() == 0) {
      form.Timer1Timer(sender);
      programmed = programmed || form.BurnStep >= kStepProgram;
      if (form.Burning)
        printer.Progress(StepName(form.BurnStep), form.PB_BURN->Position(), form.PB_BURN->Max());
    }
    if (platform::CaughtSignal() != 0 || !form.RunInProgress()) loop.Quit(0);
  };
  form.Timer1->SetEnabled(true);
  loop.Run();
  form.Timer1->SetEnabled(false);
  // A signal after the verdict cuts nothing short: the verdict stands, and the stop
  // transition that the signal may have kept from its tick puts the line back and writes
  // the record.
  if (platform::CaughtSignal() != 0 && !form.Run.Verdict) return CutShort(form, printer);
  if (form.Run.TickStarted) form.Timer1Timer(form.Timer1.get());
  // An area the UPS named that the file was not judged against: say so, blue or red.
  if (const std::string note = AreaSetAsideNote(form); !note.empty())
    printer.Problem("upsfw-cli: " + note);
  // Bytes of the file that the UPS does not take were passed over: say so, blue or red.
  if (const std::string note = programmed ? NotSentNote(form) : ""; !note.empty())
    printer.Problem("upsfw-cli: " + note);
  printer.Finish();
  if (!options.screenshot.empty() && !platform::SaveWindowPicture(form, options.screenshot)) {
    err << "upsfw-cli: cannot save " << options.screenshot << '\n';
  }
  return form.ED_MSG->FontColor() == clRed ? 1 : 0;
}

}  // namespace

int RunHeadless(const CliOptions& options, std::ostream& out, std::ostream& err,
                bool progress_bar) {
  // show needs no window: it prints what the window's load makes of the file.
  if (options.command == "show") return ShowFirmwareFile(options.file, out, err);
  Session session(options, err);
  if (options.command == "version") return Version(session, options.port, out, err);
  return Upgrade(session, options, out, err, progress_bar);
}
