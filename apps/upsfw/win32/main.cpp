// upsfw.exe: the window program on Windows. Its command line only answers --help and --version,
// on the console it was started from (a window program has none of its own).
#include "shell/Main.h"

#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/upsfw/ProgramEntry.h"
#include "cmdline/CommandLineSpelling.h"
#include "platform/ThisProcess.h"
#include "upgrade/RecordFile.h"

namespace {

// Writes `text` where the program's output goes: a redirection if there is one, else the
// console of the program that started it.
void Say(FILE* stream, DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    handle = GetStdHandle(which);
  }
  DWORD written = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
      WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return;
  }
  std::fputs(text.c_str(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App command_line;
  command_line.set_help_flag();
  const CLI::Option* help = command_line.add_flag("-h,--help")->description("this text");
  const CLI::Option* version =
      command_line.add_flag("-V,--version")->description("the version of upsfw");
  const cmdline::ParsedArguments parsed = cmdline::ParseArguments(
      command_line, platform::Arguments(argc, argv), cmdline::SingleDashWords::kShortOptions);
  if (!parsed.error.empty() || !parsed.positional.empty()) {
    const std::string why = parsed.error.empty()
                                ? "unexpected argument '" + parsed.positional.front() + "'"
                                : parsed.error;
    Say(stderr, STD_ERROR_HANDLE, "upsfw: " + why + "\nTry 'upsfw --help'.\n");
    return 2;
  }
  if (help->count() > 0) {
    Say(stdout, STD_OUTPUT_HANDLE,
        "Usage: upsfw [OPTION]\n"
        "Opens the UPS firmware upgrade window: load an S-record or Intel HEX file, open a COM\n"
        "port, ask the UPS for its versions, upgrade it.\n"
        "\n"
        "Options:\n"
        "  -h, --help     this text\n"
        "  -V, --version  the version of upsfw\n"
        "\n"
        "COMn opens the system's port COMn; 'upsfw-cli ports' lists them. Every upgrade is\n"
        "recorded as one JSON line in %LOCALAPPDATA%\\upsfw\\upgrades.jsonl.\n"
        "\n"
        "Exit status: 0 when the window was closed; 2 for a usage error.\n");
    return 0;
  }
  if (version->count() > 0) {
    Say(stdout, STD_OUTPUT_HANDLE, "upsfw " UPSFW_VERSION "\n");
    return 0;
  }
  return ProgramEntry(*Application, [](TApplication& app) {
    CreateUpsfwForms(app);
    TarvikUPSForm->Recorder().UseDefaultRecordFile();
  });
}
