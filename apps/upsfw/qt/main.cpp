// upsfw: the window program. Its command line only answers --help and --version.
#include "shell/Main.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/upsfw/ProgramEntry.h"
#include "apps/upsfw/qt/WindowHeadless.h"
#include "apps/upsfw/qt/WindowSignals.h"
#include "cmdline/CommandLineSpelling.h"
#include "platform/FileSizeLimit.h"
#include "platform/StopSignals.h"
#include "upgrade/RecordFile.h"

int main(int argc, char** argv) {
  // A file size limit fails the record's write, which is reported, never ends the program.
  platform::WritesFailAtFileSizeLimit();
  // --headless counts only as the first argument; the rest goes to the headless runner, and
  // argv[0] becomes Qt's whole argument list there.
  if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
    return RunHeadlessWithWindow(std::vector<std::string>(argv + 2, argv + argc), argv[0]);
  }
  CLI::App command_line;
  // With no name given, CLI11's built-in help is removed, so -h/--help is an ordinary flag
  // answered below with this program's text.
  command_line.set_help_flag();
  const CLI::Option* help = command_line.add_flag("-h,--help")->description("this text");
  const CLI::Option* version =
      command_line.add_flag("-V,--version")->description("the version of upsfw");
  const cmdline::ParsedArguments parsed =
      cmdline::ParseArguments(command_line, std::vector<std::string>(argv + 1, argv + argc),
                              cmdline::SingleDashWords::kShortOptions);
  // Any parse error or any positional argument is a usage error with status 2; the parse error is
  // named when both occur.
  if (!parsed.error.empty() || !parsed.positional.empty()) {
    const std::string why = parsed.error.empty()
                                ? "unexpected argument '" + parsed.positional.front() + "'"
                                : parsed.error;
    std::fprintf(stderr, "upsfw: %s\nTry 'upsfw --help'.\n", why.c_str());
    return 2;
  }
  // Help is checked before version, so giving both prints only the help.
  if (help->count() > 0) {
    std::fputs(
        "Usage: upsfw [OPTION]\n"
        "Opens the UPS firmware upgrade window: load an S-record or Intel HEX file, open a COM\n"
        "port, ask the UPS for its versions, upgrade it.\n"
        "\n"
        "Options:\n"
        "  -h, --help     this text\n"
        "  -V, --version  the version of upsfw\n"
        "  --headless COMMAND [OPTION]...\n"
        "                 run the upsfw-cli command (show, version or upgrade) without a\n"
        "                 screen, with the window drawn offscreen; upsfw-cli upgrade hands\n"
        "                 its --screenshot runs to it\n"
        "\n"
        "COMn opens the entry comn of the port folder ($UPSFW_PORTS, else\n"
        "${XDG_CONFIG_HOME:-~/.config}/upsfw/ports) when there is one, else /dev/ttyS(n-1);\n"
        "'upsfw-cli ports' shows what each reaches. Every upgrade is recorded as one JSON line\n"
        "in ${XDG_STATE_HOME:-~/.local/state}/upsfw/upgrades.jsonl.\n"
        "\n"
        "SIGINT, SIGTERM or SIGHUP ends a run in progress where it stands (the reason on\n"
        "standard error and in the record) and closes the window.\n"
        "\n"
        "Exit status: 0 when the window was closed; 2 for a usage error; 128+N when signal N\n"
        "ended the program.\n",
        stdout);
    return 0;
  }
  if (version->count() > 0) {
    std::puts("upsfw " UPSFW_VERSION);
    return 0;
  }
  // The record file and the signal handlers are set up inside form creation, after
  // CreateUpsfwForms, because both use TarvikUPSForm, which exists only from then on.
  const int status = ProgramEntry(*Application, [](TApplication& app) {
    CreateUpsfwForms(app);
    TarvikUPSForm->Recorder().UseDefaultRecordFile();
    InstallWindowSignals(*TarvikUPSForm);
  });
  // Ended by a signal: 128 + the signal, as the shell expects of a program that it ended.
  return platform::CaughtSignal() != 0 ? 128 + platform::CaughtSignal() : status;
}
