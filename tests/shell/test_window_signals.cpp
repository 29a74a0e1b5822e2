// A signal to the window program during a run (a logout, a shutdown, a kill): against
// upsfw-sim over a real pseudo-terminal, the window (offscreen, its message loop running as
// in the program) ends the run where it stands, says where it stopped and what that leaves
// in the UPS, writes the record, puts the line's settings back and ends with 128 + the
// signal. The signal handling is the whole program's, so the window runs in a child process
// of the test.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "apps/upsfw/qt/WindowSignals.h"
#include "support/ChildProcess.h"
#include "support/FormFixture.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"

namespace {

using namespace std::chrono_literals;

class WindowSignals : public FormFixture {
 protected:
  SimProcess sim;
  std::vector<uint8_t> firmware = PatternBytes(2048, 9);
  std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
  std::string record_path = sim.Folder() + "/upgrades.jsonl";

  // In a child: loads the file, opens COM1, starts the upgrade and runs the message loop;
  // `signal_number` is sent to the program once programming has begun. Exits with what the
  // message loop returns, standard error in err.txt.
  [[noreturn]] void RunWindowInChild(int signal_number) {
    const int err = open((sim.Folder() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    if (!InstallWindowSignals(*form)) _exit(100);
    form->Recorder().SetRecordFile(record_path);
    AnswerDialogWith(file);
    form->BUT_LOAD->Click();
    form->BUT_OPEN->Click();
    if (!form->FileLoaded || !form->ComOpened) _exit(101);
    form->CB_READ->SetChecked(false);
    form->Timer1->SetEnabled(true);
    QTimer watch;
    watch.setInterval(5);
    bool sent = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!sent && form->BurnStep == kStepProgram && form->PB_BURN->Position() >= 3) {
        sent = true;
        kill(getpid(), signal_number);
      }
    });
    watch.start();
    QTimer::singleShot(0, [this] { form->BUT_BURN->Click(); });
    const int status = QCoreApplication::exec();
    _exit(status);
  }
};

TEST_F(WindowSignals, ASignalDuringProgrammingEndsTheRunSayingWhereItStopped) {
  const struct {
    const char* name;
    int signal_number;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  ASSERT_TRUE(
      sim.Start({"--erase-time", "200", "--reply-latency", "200", "--idle-revert", "2500"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(2600ms);  // the UPS is back at 2400 baud after the last run
    const std::optional<termios> before = sim.LineSettings();
    ASSERT_TRUE(before.has_value());
    const pid_t child = fork();
    if (child == 0) RunWindowInChild(c.signal_number);
    const std::optional<int> ended = WaitOrKill(child, 60s);
    ASSERT_TRUE(ended.has_value()) << "the window did not end";
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);

    const std::string stopped =
        "interrupted while programming: the UPS does not hold a complete firmware; run the "
        "upgrade again";
    std::ifstream err_file(sim.Folder() + "/err.txt");
    std::stringstream err;
    err << err_file.rdbuf();
    // (The offscreen platform may say something of its own before.)
    EXPECT_TRUE(err.str().ends_with("upsfw: " + stopped + "\n")) << err.str();

    const nlohmann::json record = LastJsonLineOfFile(record_path);
    EXPECT_EQ(record.at("final_status"), (nlohmann::json{{"text", stopped}, {"colour", "red"}}));
    EXPECT_EQ(record.at("interrupted"),
              (nlohmann::json{{"cause", c.name}, {"step", "programming"}}));

    // The line is left as it was found.
    sim.ExpectLineAsFound(*before);
  }
}

// Outside a run the window closes, and the exit status says which signal ended it.
TEST_F(WindowSignals, OutsideARunTheWindowEndsWithTheSignalsStatus) {
  const pid_t child = fork();
  if (child == 0) {
    if (!InstallWindowSignals(*form)) _exit(100);
    QTimer::singleShot(50, [] { kill(getpid(), SIGTERM); });
    _exit(QCoreApplication::exec());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
