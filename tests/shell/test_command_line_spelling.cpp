// The spellings the programs' command lines take, read into CLI11, beyond what the programs'
// kept outputs show: a value that looks like an option, an empty value, a value with '=' in
// it, short options that take a value, bytes that are no UTF-8, and which usage error wins
// when there are several.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cmdline/CommandLineSpelling.h"

namespace {

using cmdline::SingleDashWords;

struct SpellingCase {
  const char* name;
  SingleDashWords words;
  std::vector<std::string> args;
  // What was read: "port=VALUE" when --port was given, "json" when --json was, "n=VALUE"
  // for -n, "help" for -h, then the arguments in brackets; or the usage error.
  std::string read;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

std::string Read(const SpellingCase& c) {
  CLI::App app;
  app.set_help_flag();
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  const CLI::Option* help = app.add_flag("-h,--help");
  const CLI::Option* port = app.add_option("--port");
  const CLI::Option* json = app.add_flag("--json");
  const CLI::Option* n = app.add_option("-n");
  const cmdline::ParsedArguments parsed = cmdline::ParseArguments(app, c.args, c.words);
  if (!parsed.error.empty()) return parsed.error;
  std::string read;
  if (port->count() > 0) read += "port=" + port->as<std::string>() + " ";
  if (json->count() > 0) read += "json ";
  if (n->count() > 0) read += "n=" + n->as<std::string>() + " ";
  if (help->count() > 0) read += "help ";
  for (const std::string& arg : parsed.positional) read += "[" + arg + "]";
  return read;
}

class CommandLineSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(CommandLineSpelling, ReadsAsTheProgramsAlwaysHave) {
  EXPECT_EQ(Read(GetParam()), GetParam().read);
}

const SingleDashWords kLong = SingleDashWords::kLongOption;
const SingleDashWords kShort = SingleDashWords::kShortOptions;

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSpelling,
    ::testing::Values(
        SpellingCase{"ValueThatLooksLikeAnOption", kLong, {"--port", "--json"}, "port=--json "},
        SpellingCase{"ValueThatIsTheEndOfOptions", kLong, {"--port", "--", "x"}, "port=-- [x]"},
        SpellingCase{"EmptyValue", kLong, {"--port="}, "port= "},
        SpellingCase{"ValueWithAnEqualsSign", kLong, {"--port=a=b"}, "port=a=b "},
        SpellingCase{"LastOfARepeatedOptionCounts", kLong, {"--port", "a", "--port=b"}, "port=b "},
        SpellingCase{"OptionsAfterArguments", kLong, {"x", "--json", "y"}, "json [x][y]"},
        SpellingCase{"EndOfOptions", kLong, {"--", "--port", "-", "--"}, "[--port][-][--]"},
        SpellingCase{"SingleDashAlone", kLong, {"-"}, "[-]"},
        SpellingCase{"SingleDashWordIsLong", kLong, {"-port", "COM1", "-json"}, "port=COM1 json "},
        SpellingCase{"DoubleDashShortName", kLong, {"--h"}, "help "},
        SpellingCase{
            "BytesThatAreNoUtf8", kLong, {"--port", "\xff\xfe", "\xc3("}, "port=\xff\xfe [\xc3(]"},
        SpellingCase{"ShortOptionsTogether", kShort, {"-hn5"}, "n=5 help "},
        SpellingCase{"ShortValueAfterEquals", kShort, {"-n=5"}, "n=5 "},
        SpellingCase{"ShortValueNext", kShort, {"-hn", "-x"}, "n=-x help "},
        SpellingCase{"ShortWordIsShortOptions", kShort, {"-port"}, "Unknown options: p, o, r, t."},
        SpellingCase{"UnknownOption", kLong, {"--bogus=1", "x"}, "Unknown option 'bogus'."},
        SpellingCase{
            "UnknownOptions", kLong, {"--bogus", "-x", "--=1"}, "Unknown options: bogus, x, ."},
        SpellingCase{"MissingValue", kLong, {"--json", "-port"}, "Missing value after '-port'."},
        SpellingCase{"MissingShortValue", kShort, {"-hn"}, "Missing value after '-hn'."},
        SpellingCase{"ValueForASwitch", kLong, {"-json=no"}, "Unexpected value after '-json'."},
        SpellingCase{"ValueForAShortSwitch", kShort, {"-h=1"}, "Unexpected value after '-h'."},
        SpellingCase{"ValueErrorBeforeUnknownOptions",
                     kLong,
                     {"--bogus", "--json=1", "-x"},
                     "Unexpected value after '--json'."},
        SpellingCase{"LastValueErrorWins",
                     kLong,
                     {"--json=1", "--help=1", "--port"},
                     "Missing value after '--port'."}),
    [](const ::testing::TestParamInfo<SpellingCase>& param) { return param.param.name; });

}  // namespace
