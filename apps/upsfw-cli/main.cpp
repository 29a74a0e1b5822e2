// upsfw-cli: the upgrade window driven from the command line, for automation. It needs no
// window system: the window's controls hold their state themselves and no widget is made,
// and during an upgrade Timer1 ticks from an event loop of the run's own
// (commands/HeadlessDriver.h).
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "apps/upsfw-cli/PictureHandOff.h"
#include "apps/upsfw-cli/PortsCommand.h"
#include "commands/CheckedOutput.h"
#include "commands/CliOptions.h"
#include "commands/HeadlessDriver.h"
#include "commands/QueuedUpgrade.h"
#include "platform/FileSizeLimit.h"
#include "platform/StandardStreams.h"
#include "platform/StopSignals.h"
#include "platform/ThisProcess.h"

int main(int argc, char** argv) {
  // A file size limit fails the record's write, which is reported, never ends the program
  // after the run's verdict.
  platform::WritesFailAtFileSizeLimit();
  platform::StandardStreamsAsBytes();
  const std::vector<std::string> arguments = platform::Arguments(argc, argv);
  const auto parsed = ParseCli(arguments);
  if (const auto* done = std::get_if<CliExit>(&parsed)) return AnswerCliExit(*done);
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (options.command == "ports") {
    return WithCheckedStandardOutput([] { return ListPorts(std::cout); }, std::cerr);
  }
  if (options.command == "ports link") {
    return LinkPort(options.port, options.device, options.force, std::cout, std::cerr);
  }
  // A picture of the window needs the window system, which the window program has.
  if (!options.screenshot.empty()) return HandToWindowProgram(arguments, std::cerr);

  if (options.command != "upgrade") {
    // show prints the window's load of the file; version presses buttons and reads labels:
    // no event loop.
    return WithCheckedStandardOutput(
        [&options] {
          return RunHeadless(options, std::cout, std::cerr,
                             platform::IsTerminal(platform::kStandardError));
        },
        std::cerr);
  }
  platform::InstallStopSignals();
  return UpgradeWithQueuedOutput(options);
}
