// The command line of upsfw-cli: its commands, their options and their help.
#pragma once

#include <string>
#include <variant>
#include <vector>

// What one run of upsfw-cli is asked to do.
struct CliOptions {
  std::string command;  // "show", "version", "upgrade", "ports" or "ports link"
  std::string file;
  std::string port;  // COMn or a device path
  bool read_comparison = true;
  int empty_index = 1;     // item of "Default Empty Value": 0 for 0x00, 1 for 0xFF
  std::string screenshot;  // upgrade: a PNG of the window as the run left it
  bool json = false;       // upgrade: JSON lines on standard output instead of the human form
  std::string device;      // ports link: the device to link
  bool force = false;      // ports link: replace an entry that leads elsewhere
};

// Nothing to run: print `text` to standard output (help, version) or standard error (a usage
// error) and exit with `status`.
struct CliExit {
  int status;
  std::string text;
};

// Exit statuses of upsfw-cli.
inline constexpr int kExitBlue = 0;        // done: the file loaded, the UPS answered, blue
inline constexpr int kExitRed = 1;         // the run ended red, or the command failed
inline constexpr int kExitNotStarted = 2;  // a usage error, or the run never started

std::variant<CliOptions, CliExit> ParseCli(const std::vector<std::string>& args);
// Prints what a CliExit says where it belongs (standard output only when it must reach it, as
// help and the version must) and returns the exit status.
int AnswerCliExit(const CliExit& done);

// The help of upsfw-cli as a whole, and of one command ("ports link" included).
std::string CliHelp();
std::string CliCommandHelp(const std::string& command);
