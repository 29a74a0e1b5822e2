#include "apps/upsfw/qt/WindowHeadless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <variant>

#include "commands/CheckedOutput.h"
#include "commands/CliOptions.h"
#include "commands/HeadlessDriver.h"
#include "commands/QueuedUpgrade.h"
#include "platform/StopSignals.h"
#include "views/qt/ViewEventLoop.h"
#include "views/qt/Views.h"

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

int RunHeadlessWithWindow(const std::vector<std::string>& args, char* program) {
  const auto parsed = ParseCli(args);
  if (const auto* done = std::get_if<CliExit>(&parsed)) return AnswerCliExit(*done);
  const CliOptions& options = std::get<CliOptions>(parsed);
  if (options.command != "show" && options.command != "version" && options.command != "upgrade") {
    std::cerr << "upsfw: --headless runs show, version or upgrade; '" << options.command
              << "' is upsfw-cli's alone\n";
    return kExitNotStarted;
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
  if (options.command == "upgrade") platform::InstallStopSignals();
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QApplication app(qt_argc, qt_argv);
  platform::UseWidgetViews();
  platform::UseViewEventLoop();
  // An upgrade's output never stops its run here either.
  if (options.command == "upgrade") return UpgradeWithQueuedOutput(options);
  return WithCheckedStandardOutput(
      [&options] { return RunHeadless(options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0); },
      std::cerr);
}
