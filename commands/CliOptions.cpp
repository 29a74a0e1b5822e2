/*
 * Keeps one table of commands, each with its options, and makes both the help texts and a CLI11
 * app for each command from it. ParseCli picks the command from the first argument, or the first
 * two for "ports link". It builds an app from that command's options and lets ParseArguments read
 * the rest of the arguments with single-dash words as long options. It then checks the positional
 * arguments and the values command by command and fills a CliOptions. Help, the version and every
 * usage error come back instead as a CliExit, which AnswerCliExit prints and turns into the exit
 * status.
 */
#include "commands/CliOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cmdline/CommandLineSpelling.h"
#include "commands/CheckedOutput.h"
#include "platform/PortNames.h"

namespace {

// One option of a command: its names, the name of its value ("" for a switch) and what it
// does. The parser and the help are made from the same table.
struct OptionSpec {
  // Names are stored without dashes: a one-letter name is spelled with one dash and any other with
  // two, in the help and in ParseCli alike.
  std::vector<std::string> names;
  // An empty value name makes the option a flag in ParseCli; any other makes it take a value,
  // which the help shows as "--name=VALUE".
  std::string value;
  std::string help;
};

// One command: how it is called, what it does, its options and its exit statuses.
struct CommandSpec {
  // Matched against the first argument, or against "ports link" when ParseCli joins the first two.
  std::string name;
  std::string synopsis;
  std::string summary;
  std::string description;
  std::vector<OptionSpec> options;
  std::string exit_statuses;
};

// ParseCli removes CLI11's own help flag, so this -h/--help is a plain flag, and ParseCli looks
// for it with is_set("help").
const OptionSpec kHelpOption{{"h", "help"}, {}, "this text"};
const OptionSpec kPortOption{{"port"}, "PORT", "COMn (n = 1, 2, ...) or a device path"};

// Built once, on the first call. FindCommand hands out pointers into it that stay valid until the
// program ends, and CliHelp lists the commands in this order.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"show",
       "upsfw-cli show FILE",
       "print the listing, model, version and checksum of a firmware file",
       "Loads FILE (S-record .S19 or Intel HEX .HEX) as \"&Browse...\" does and prints each\n"
       "listing line, then Model:, Firmware Version: and Checksum:. The format is the one the\n"
       "file's own name ends in (its last .S19 or .HEX); folder names decide nothing. A file\n"
       "that cannot be opened is named on standard error with the reason. A record with a\n"
       "wrong checksum stops the reading: the lines up to its own are printed, and standard\n"
       "error names its line in the file.\n",
       {kHelpOption},
       "  0  the file loaded\n"
       "  1  it did not (the reason is on standard error), or what it printed could not be\n"
       "     written (standard error says why)\n"
       "  2  a usage error\n"},
      {"version",
       "upsfw-cli version --port PORT",
       "ask the UPS at PORT for its firmware and programmer versions",
       "Opens PORT and asks the UPS for its versions: prints UPS Firmware Version: and\n"
       "Programmer Version:. A port that does not open, or a UPS that does not answer, is\n"
       "named on standard error with the reason.\n",
       {kPortOption, kHelpOption},
       "  0  the UPS answered\n"
       "  1  the port did not open, or the UPS did not answer, or the versions could not be\n"
       "     written (standard error says why)\n"
       "  2  a usage error\n"},
      {"upgrade",
       "upsfw-cli upgrade --port PORT --file FILE [OPTION]...",
       "upgrade the UPS at PORT with FILE",
       "Loads FILE, opens PORT and upgrades the UPS as \"&Upgrade\" does. Each status line is\n"
       "printed as 'blue: TEXT' or 'red: TEXT'; the progress is a bar naming its phase\n"
       "(erase, programming, read-back) on a terminal, else 'progress P/M' lines. The run is\n"
       "recorded as one JSON line in ${XDG_STATE_HOME:-~/.local/state}/upsfw/upgrades.jsonl.\n"
       "SIGINT, SIGTERM or SIGHUP end a run within a second, saying where it stopped and\n"
       "what that leaves in the UPS; a second SIGINT ends the program at once.\n",
       {kPortOption,
        {{"file"}, "FILE", "the firmware file (.S19 or .HEX)"},
        {{"no-read-comparison"}, {}, "untick \"Reading Comparison\": no read-back"},
        {{"empty"}, "0x00|0xFF", "\"Default Empty Value\" (default 0xFF)"},
        {{"screenshot"}, "PNG", "save a picture of the window as the run left it"},
        {{"json"},
         {},
         "print the run as JSON lines on standard output instead:\n"
         "{\"event\":\"start\",...}, {\"event\":\"status\",...} for each\n"
         "status line, {\"event\":\"end\",...} with the whole record"},
        kHelpOption},
       "  0      the run ended blue\n"
       "  1      the run ended red\n"
       "  2      the run never started (the file did not load, the port did not open),\n"
       "         or a usage error\n"
       "  128+N  the run was interrupted by signal N: 129 SIGHUP, 130 SIGINT, 143 SIGTERM;\n"
       "         or signal N came once the run was over, while its output waited for a\n"
       "         reader that took nothing (standard error says how the run had ended)\n"},
      {"ports",
       "upsfw-cli ports",
       "list what COM1 to COM4 reach, and the serial devices of this system",
       "Lists COM1 to COM4, each with what it reaches (the port folder entry and its target,\n"
       "or /dev/ttyS(n-1)) and whether that is present, readable and writable; then the\n"
       "serial devices of this system: /dev/serial/by-id/* first, then ttyUSB, ttyACM and\n"
       "the ttyS that have a serial port behind them.\n",
       {kHelpOption},
       "  0  listed\n"
       "  1  the list could not be written (standard error says why)\n"
       "  2  a usage error\n"},
      {"ports link",
       "upsfw-cli ports link COMn DEVICE [--force]",
       "make COMn reach DEVICE (in the window too)",
       "Makes COMn reach DEVICE: a symbolic link comn in the port folder (made when\n"
       "missing), to the stable /dev/serial/by-id name of DEVICE when it has one. An entry\n"
       "that already leads elsewhere is kept unless --force is given. DEVICE must be a\n"
       "serial port (a ttyS with a UART behind it, a USB adapter's ttyUSB or ttyACM, a\n"
       "pseudo-terminal's /dev/pts/N); /dev/tty, /dev/console, /dev/ptmx and the virtual\n"
       "consoles /dev/ttyN are refused.\n",
       {{{"force"}, {}, "replace an entry that leads elsewhere"}, kHelpOption},
       "  0  COMn reaches DEVICE\n"
       "  1  it does not: DEVICE is no serial device, the entry leads elsewhere, or the\n"
       "     link could not be made (the reason is on standard error)\n"
       "  2  a usage error\n"},
  };
  return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Each option gets one line: its names padded to column 26, then its help. For kPortOption, "
// --port=PORT" is 13 characters, so 13 spaces come before its help.
std::string OptionsHelp(const std::vector<OptionSpec>& options) {
  std::string text;
  for (const OptionSpec& option : options) {
    std::string names;
    for (const std::string& name : option.names) {
      if (!names.empty()) names += ", ";
      names += name.size() == 1 ? "-" : "--";
      names += name;
    }
    if (!option.value.empty()) {
      names += '=';
      names += option.value;
    }
    std::string line = "  " + names;
    // When the names reach column 26, the help starts on a line of its own, indented to the same
    // column.
    if (line.size() < 26) {
      line.append(26 - line.size(), ' ');
    } else {
      line += '\n';
      line.append(26, ' ');
    }
    std::string help = option.help;
    // Each line break in the help gets 26 spaces after it, so the later lines of a help, such as
    // the three of --json, stay under the first.
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, std::string(26, ' '));
    }
    text += line + help + "\n";
  }
  return text;
}

// Appended to the whole help and to the help of version and upgrade, the commands that take
// --port.
const char kPortsNote[] =
    "PORT is COMn (n = 1, 2, ...) or the path of a device (/dev/ttyUSB0,\n"
    "/dev/serial/by-id/...). COMn opens the entry comn of the port folder ($UPSFW_PORTS, else\n"
    "${XDG_CONFIG_HOME:-~/.config}/upsfw/ports) when there is one, else /dev/ttyS(n-1).\n";

// Every usage error exits with 2 and points to the help of the named command, or to the whole help
// when the name is empty. UsageError("--port PORT is required", "version") gives "upsfw-cli:
// --port PORT is required" and then "Try 'upsfw-cli version --help'.".
CliExit UsageError(const std::string& why, const std::string& command) {
  const std::string help =
      command.empty() ? "upsfw-cli --help" : "upsfw-cli " + command + " --help";
  return CliExit{kExitNotStarted, "upsfw-cli: " + why + "\nTry '" + help + "'.\n"};
}

bool ValidPort(const std::string& port) {
  return platform::ComNumber(port).has_value() || platform::IsDevicePath(port);
}

}  // namespace

std::string CliHelp() {
  std::string text =
      "Usage: upsfw-cli COMMAND [OPTION]...\n"
      "Drives the upsfw upgrade window without a person: the window is made offscreen, its\n"
      "buttons are pressed, the file dialog is answered with the given file and message\n"
      "boxes go to standard error as 'TITLE: TEXT'.\n"
      "\n"
      "Commands:\n";
  for (const CommandSpec& command : Commands()) {
    // Each command's synopsis, with its summary on the next line, indented six spaces.
    text += "  " + command.synopsis + "\n      " + command.summary + "\n";
  }
  text +=
      "\n"
      "'upsfw-cli COMMAND --help' describes each command, its options and its exit statuses.\n"
      "Options take their value as '--option VALUE' or '--option=VALUE'.\n"
      "\n"
      "Options:\n"
      "  -h, --help              this text\n"
      "  -V, --version           the version of upsfw-cli\n"
      "\n";
  text += kPortsNote;
  text +=
      "\n"
      "Every upgrade is recorded as one JSON line in\n"
      "${XDG_STATE_HOME:-~/.local/state}/upsfw/upgrades.jsonl.\n"
      "\n"
      "Exit status:\n"
      "  0      show: the file loaded; version: the UPS answered; upgrade: the run ended\n"
      "         blue; ports: done\n"
      "  1      show: the file did not load; version: no port or no answer; upgrade: the run\n"
      "         ended red; ports link: the link was not made; show, version, ports, --help,\n"
      "         --version: what they print could not be written (standard error says why)\n"
      "  2      a usage error; upgrade: the run never started (the file did not load or the\n"
      "         port did not open)\n"
      "  128+N  upgrade: interrupted by signal N (129 SIGHUP, 130 SIGINT, 143 SIGTERM), or\n"
      "         ended by it while the output of the run waited for its reader\n";
  return text;
}

std::string CliCommandHelp(const std::string& name) {
  const CommandSpec* command = FindCommand(name);
  // A name that is no command gets the whole help.
  if (command == nullptr) return CliHelp();
  std::string text = "Usage: " + command->synopsis + "\n" + command->description + "\nOptions:\n" +
                     OptionsHelp(command->options);
  if (name == "version" || name == "upgrade") text += "\n" + std::string(kPortsNote);
  return text + "\nExit status:\n" + command->exit_statuses;
}

std::variant<CliOptions, CliExit> ParseCli(const std::vector<std::string>& args) {
  // Running with no arguments at all is a usage error.
  if (args.empty()) return UsageError("a command is missing", "");
  const std::string& first = args[0];
  // -h, --help, -V and --version count only as the first argument. After a command, -h is that
  // command's own flag and -V is an unknown option.
  if (first == "-h" || first == "--help") return CliExit{kExitBlue, CliHelp()};
  if (first == "-V" || first == "--version") {
    // UPSFW_VERSION must expand to a string literal, since it is joined to the text at compile
    // time.
    return CliExit{kExitBlue, "upsfw-cli " UPSFW_VERSION "\n"};
  }
  std::string name = first;
  size_t rest = 1;
  // "ports link" is the only two-word command, and rest skips both words. "ports" followed by any
  // other argument stays "ports" and rejects that argument as unexpected.
  if (name == "ports" && args.size() > 1 && args[1] == "link") {
    name = "ports link";
    rest = 2;
  }
  const CommandSpec* command = FindCommand(name);
  // The error quotes the first argument as it was given.
  if (command == nullptr) return UsageError("unknown command '" + first + "'", "");

  CLI::App app;
  // Called with no arguments, set_help_flag removes CLI11's help flag, so the table's -h/--help is
  // read like any other flag.
  app.set_help_flag();
  // Set before any option is added, so that each option takes it: "--port A --port B" gives B
  // instead of an error.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  for (const OptionSpec& spec : command->options) {
    std::string names;
    for (const std::string& option_name : spec.names) {
      // CLI11 takes all of an option's names as one comma-separated string, such as "-h,--help".
      names += (names.empty() ? "" : ",") + std::string(option_name.size() == 1 ? "-" : "--") +
               option_name;
    }
    if (spec.value.empty()) {
      app.add_flag(names)->description(spec.help);
    } else {
      app.add_option(names)->description(spec.help);
    }
  }
  const cmdline::ParsedArguments parsed =
      cmdline::ParseArguments(app, std::vector<std::string>(args.begin() + rest, args.end()),
                              cmdline::SingleDashWords::kLongOption);
  // A usage error wins over --help: "upgrade --help --bogus" reports the unknown option.
  if (!parsed.error.empty()) return UsageError(parsed.error, name);
  // Options are looked up by their long name, and every option in the table has one.
  const auto is_set = [&app](const char* option) {
    const CLI::Option* found = app.get_option_no_throw(std::string("--") + option);
    return found != nullptr && found->count() > 0;
  };
  // An option given an empty value, as in "--port=", reads the same as one not given, so it fails
  // the "required" checks below.
  const auto value = [&](const char* option) {
    return is_set(option) ? app.get_option(std::string("--") + option)->as<std::string>()
                          : std::string();
  };
  // Help is answered before the positional arguments are checked, so "show --help" needs no FILE.
  if (is_set("help")) return CliExit{kExitBlue, CliCommandHelp(name)};

  CliOptions options;
  options.command = name;
  const std::vector<std::string>& positional = parsed.positional;

  if (name == "show") {
    if (positional.size() != 1) return UsageError("show takes one FILE", name);
    options.file = positional[0];
    return options;
  }
  if (name == "ports") {
    if (!positional.empty()) {
      return UsageError("unexpected argument '" + positional[0] + "'", name);
    }
    return options;
  }
  if (name == "ports link") {
    // DEVICE is taken as given here; only the COM name is checked.
    if (positional.size() != 2) return UsageError("ports link takes COMn and DEVICE", name);
    options.port = positional[0];
    options.device = positional[1];
    options.force = is_set("force");
    // Only a name that ComNumber reads as a COM number passes; a device path is refused.
    if (!platform::ComNumber(options.port)) {
      return UsageError("'" + options.port + "' is not a COM name (COM1, COM2, ...)", name);
    }
    return options;
  }

  // version and upgrade
  if (!positional.empty()) {
    return UsageError("unexpected argument '" + positional[0] + "'", name);
  }
  options.port = value("port");
  if (options.port.empty()) return UsageError("--port PORT is required", name);
  if (!ValidPort(options.port)) {
    return UsageError("--port takes COMn or a device path, not '" + options.port + "'", name);
  }
  // version needs nothing but the port.
  if (name == "version") return options;

  options.file = value("file");
  if (options.file.empty()) return UsageError("--file FILE is required", name);
  // The read-back stays on unless --no-read-comparison is given.
  options.read_comparison = !is_set("no-read-comparison");
  options.screenshot = value("screenshot");
  options.json = is_set("json");
  if (is_set("empty")) {
    // The value is upper-cased first, so "0xff" and "0Xff" both count as 0xFF; any other spelling,
    // such as "255", is refused.
    std::string empty = value("empty");
    std::transform(empty.begin(), empty.end(), empty.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (empty == "0X00") {
      // Without --empty, empty_index keeps its default of 1, which is 0xFF.
      options.empty_index = 0;
    } else if (empty == "0XFF") {
      options.empty_index = 1;
    } else {
      return UsageError("--empty takes 0x00 or 0xFF", name);
    }
  }
  return options;
}

int AnswerCliExit(const CliExit& done) {
  // A failing CliExit, a usage error, goes to standard error unchecked. A successful one, help or
  // the version, goes through WithCheckedStandardOutput, so an answer that could not be written
  // turns status 0 into 1.
  if (done.status != 0) {
    std::cerr << done.text;
    return done.status;
  }
  return WithCheckedStandardOutput(
      [&done] {
        std::cout << done.text;
        return 0;
      },
      std::cerr);
}
