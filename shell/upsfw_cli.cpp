// upsfw-cli: the upgrade window driven from the command line, for automation.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "shell/CliOptions.h"
#include "shell/CliSignals.h"
#include "shell/HeadlessDriver.h"
#include "shell/PortsCommand.h"

namespace {

QtMessageHandler platform_messages = nullptr;

// The window lives on the offscreen platform, which has no stacking order: Qt raises the
// waiting window as it shows it, and the platform says that it cannot. That says nothing to
// the user of a window that is never on a screen; every other message goes through.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String("This plugin does not support raise()")) {
    return;
  }
  if (platform_messages != nullptr) platform_messages(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = ParseCli(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* done = std::get_if<CliExit>(&parsed)) {
    (done->status == 0 ? std::cout : std::cerr) << done->text;
    return done->status;
  }
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (options.command == "ports") return ListPorts(std::cout);
  if (options.command == "ports link") {
    return LinkPort(options.port, options.device, options.force, std::cout, std::cerr);
  }

  // The window is never shown on a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (getenv("XDG_RUNTIME_DIR") == nullptr) {
    // A private runtime folder, so that the platform need not make one and warn about it.
    const std::string runtime = "/tmp/upsfw-runtime-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  platform_messages = qInstallMessageHandler(QuietOffscreen);
  if (options.command == "upgrade") {
    InstallCliSignals();
  }
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  return RunHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
