// How the command lines of upsfw-cli, upsfw and upsfw-sim are spelled, read into a CLI11 app.
//
// The programs' options are defined in a CLI::App each; this reads the arguments as the
// programs have always taken them, and CLI11 takes the options and their values:
// - an option's value as '--option VALUE' or '--option=VALUE', the next argument whatever it
//   looks like ('--port --json' gives the port "--json"), and the last of a repeated option
//   counts (a list option keeps them all);
// - '--' ends the options: what follows is arguments;
// - a single-dash word is either one long option ('-port COM1', upsfw-cli) or short options
//   together ('-hV', upsfw and upsfw-sim);
// - the usage errors say "Unknown option 'NAME'." (or "Unknown options: A, B."), "Missing
//   value after '--option'." and "Unexpected value after '--switch'.".
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cmdline {

enum class SingleDashWords {
  kLongOption,    // -port: the option port
  kShortOptions,  // -hV: the options h and V
};

struct ParsedArguments {
  std::string error;                    // empty when the arguments are sound
  std::vector<std::string> positional;  // what is no option, in its order
};

// `app` holds the options only (no positional ones, and no help flag of CLI11's own: its
// -h/--help is an option like the others).
ParsedArguments ParseArguments(CLI::App& app, const std::vector<std::string>& args,
                               SingleDashWords words);

}  // namespace cmdline
