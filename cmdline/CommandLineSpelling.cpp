/*
 * Rewrites an argument list into the tokens a CLI11 app parses, and keeps the positional arguments
 * and unknown option names apart. ParseArguments makes a Reading, calls Read once and then Result.
 * Read walks the arguments with the index at_, which TakeValue moves past any argument it takes as
 * a value, and puts each recognized option into tokens_ in one spelling. Result turns the unknown
 * names into one error, or else gives the tokens to app.parse and turns its ParseError into the
 * error text.
 */
#include "cmdline/CommandLineSpelling.h"

#include <algorithm>

namespace cmdline {

namespace {

// The option that `name` (without its dashes) names: a one-letter name is a short one.
CLI::Option* Find(CLI::App& app, const std::string& name) {
  // An empty name, as in "--=x", finds nothing, so Read lists it among the unknown options.
  if (name.empty()) return nullptr;
  // A one-letter name tries its short form first, then its long one: with kLongOption, "-p" is the
  // option "-p" when there is one, else "--p".
  if (name.size() == 1) {
    if (CLI::Option* option = app.get_option_no_throw("-" + name)) return option;
  }
  return app.get_option_no_throw("--" + name);
}

bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// The arguments sorted out: what CLI11 is given, what is no option, what is wrong.
class Reading {
 public:
  Reading(CLI::App& app, const std::vector<std::string>& args) : app_(app), args_(args) {}

  void Read(SingleDashWords words) {
    bool options_ended = false;
    // at_ is a member because TakeValue advances it past a value it takes from the next argument,
    // and this loop then skips that argument.
    for (at_ = 0; at_ < args_.size(); ++at_) {
      const std::string& arg = args_[at_];
      // After "--" everything is positional, even another "--"; a lone "-" and any word without a
      // leading dash are positional too.
      if (options_ended || arg.size() < 2 || arg[0] != '-') {
        result_.positional.push_back(arg);
      } else if (arg == "--") {
        options_ended = true;
      } else if (arg[1] == '-' || words == SingleDashWords::kLongOption) {
        // The name ends at the first '=': "-port=COM1" gives the name "port"; without an '=', the
        // whole body is the name.
        const std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
        const std::string name = body.substr(0, body.find('='));
        if (CLI::Option* option = Find(app_, name)) {
          TakeValue(*option, arg);
        } else {
          // Reading goes on past an unknown name, so that Result can report all of them at once.
          unknown_.push_back(name);
        }
      } else {
        ReadShortOptions(arg);
      }
    }
  }

  ParsedArguments Result() {
    // An error set while reading comes first; each such error overwrites the one before it.
    if (result_.error.empty() && !unknown_.empty()) {
      if (unknown_.size() == 1) {
        result_.error = "Unknown option '" + unknown_.front() + "'.";
      } else {
        std::string names;
        for (const std::string& name : unknown_) names += (names.empty() ? "" : ", ") + name;
        result_.error = "Unknown options: " + names + ".";
      }
    }
    if (result_.error.empty()) {
      // Reversed, the first argument sits at the back, so CLI11 sees the options in command-line
      // order and TakeLast keeps the last one given.
      std::reverse(tokens_.begin(), tokens_.end());  // CLI11 takes them from the back
      try {
        app_.parse(tokens_);
      } catch (const CLI::ParseError& e) {
        result_.error = e.what();
      }
    }
    return result_;
  }

 private:
  // -abc: the options a, b and c; one that takes a value takes the rest of the word (after
  // an '=') or the next argument.
  void ReadShortOptions(const std::string& arg) {
    // The word's last letter is left to TakeValue. With p taking a value, "-hV" gives h here and V
    // after the loop, "-pCOM1" and "-p=COM1" give p "COM1", "-hp" leaves p to take the next
    // argument, and "-h=x" stops at the '=' and becomes "Unexpected value after '-h'.".
    CLI::Option* last = nullptr;
    for (size_t pos = 1; pos < arg.size(); ++pos) {
      const std::string name(1, arg[pos]);
      CLI::Option* option = Find(app_, name);
      last = option;
      if (option == nullptr) {
        unknown_.push_back(name);
        continue;
      }
      if (TakesValue(*option)) {
        if (pos + 1 < arg.size()) {
          if (arg[pos + 1] == '=') ++pos;
          Give(*option, arg.substr(pos + 1));
          return;
        }
        break;
      }
      if (pos + 1 < arg.size() && arg[pos + 1] == '=') break;
      if (pos + 1 < arg.size()) Give(*option);
    }
    if (last != nullptr) TakeValue(*last, arg);
  }

  // The option `arg` names, with its value from `arg` or the next argument.
  void TakeValue(CLI::Option& option, const std::string& arg) {
    // Only the first '=' splits: "--port=A=B" gives the value "A=B".
    const size_t assign = arg.find('=');
    if (!TakesValue(option)) {
      if (assign != std::string::npos) {
        result_.error = "Unexpected value after '" + arg.substr(0, assign) + "'.";
      } else {
        Give(option);
      }
    } else if (assign != std::string::npos) {
      Give(option, arg.substr(assign + 1));
    } else if (at_ + 1 < args_.size()) {
      Give(option, args_[++at_]);
    } else {
      result_.error = "Missing value after '" + arg + "'.";
    }
  }

  void Give(const CLI::Option& option) { tokens_.push_back(Spelled(option)); }
  void Give(const CLI::Option& option, const std::string& value) {
    tokens_.push_back(Spelled(option));
    tokens_.push_back(value);
  }
  // Prefers the long name, so "-port" and "-h" reach CLI11 as "--port" and "--help".
  static std::string Spelled(const CLI::Option& option) {
    return option.get_lnames().empty() ? "-" + option.get_snames().front()
                                       : "--" + option.get_lnames().front();
  }

  CLI::App& app_;
  const std::vector<std::string>& args_;
  size_t at_ = 0;
  std::vector<std::string> tokens_;
  std::vector<std::string> unknown_;
  ParsedArguments result_;
};

}  // namespace

ParsedArguments ParseArguments(CLI::App& app, const std::vector<std::string>& args,
                               SingleDashWords words) {
  Reading reading(app, args);
  reading.Read(words);
  return reading.Result();
}

}  // namespace cmdline
