// upsfw-cli-qt: the commands of upsfw-cli that need Qt Core, started by upsfw-cli with its
// whole command line: the upgrade window driven from the command line, for automation. It
// needs no window system: the window's controls hold their state themselves and no widget is
// made.
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/FileSizeLimit.h"
#include "platform/ProcessName.h"
#include "shell/CheckedOutput.h"
#include "shell/CliOptions.h"
#include "shell/CliSignals.h"
#include "shell/HeadlessDriver.h"
#include "shell/PictureHandOff.h"
#include "shell/PortsCommand.h"
#include "shell/QueuedUpgrade.h"

int main(int argc, char** argv) {
  // The user started upsfw-cli, and that is the name a process list or a program that finds
  // the port held shows.
  platform::SetProcessName("upsfw-cli");
  // A file size limit fails the record's write, which is reported, never ends the program
  // after the run's verdict.
  platform::WritesFailAtFileSizeLimit();
  const auto parsed = ParseCli(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* done = std::get_if<CliExit>(&parsed)) return AnswerCliExit(*done);
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (options.command == "ports") {
    return WithCheckedStandardOutput([] { return ListPorts(std::cout); }, std::cerr);
  }
  if (options.command == "ports link") {
    return LinkPort(options.port, options.device, options.force, std::cout, std::cerr);
  }
  // A picture of the window needs the window system, which the window program has.
  if (!options.screenshot.empty()) return HandToWindowProgram(argv, std::cerr);

  if (options.command != "upgrade") {
    // show prints the window's load of the file; version presses buttons and reads labels:
    // no event loop, no Qt application.
    return WithCheckedStandardOutput(
        [&options] {
          return RunHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
        },
        std::cerr);
  }
  InstallCliSignals();
  // Timer1 ticks from the event loop of the upgrade.
  int qt_argc = 1;
  QCoreApplication app(qt_argc, argv);
  return UpgradeWithQueuedOutput(options);
}
