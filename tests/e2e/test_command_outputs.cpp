// What the three programs print, and with what exit status, for their help, their versions,
// show, version and ports, and every kind of usage error: each case runs the real program
// and compares standard output, standard error and the exit status with the files kept in
// tests/data/command-outputs/<case>.{out,err,status}. They hold the command lines' texts
// while the parser beneath them changes.
//
// Only what differs from run to run is replaced before the comparison: the source and build
// folders (<source>, <build>), the case's port folder (<ports>), the number of a
// pseudo-terminal (/dev/pts/N), and, in the ports list, the serial devices of the machine
// (the lines after "Serial devices:").
//
// A deliberate change of a text is taken up with UPSFW_UPDATE_OUTPUTS=1, which writes the
// files anew into the source tree; look at the difference before committing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each OutputCase becomes one parameterised test: it gets its own port folder from SimProcess,
// optionally starts the simulator or fills the folder with odd entries, and swaps the folder into
// the arguments for "<ports>". It then runs the program, waits up to 20 s, normalises standard
// output and standard error, and writes the status as text. Those three texts are either written
// to the kept files or compared with them. The three case lists are instantiated separately, and
// each case's name serves both as its test name and as the stem of its three kept files.
const std::string kKeptDir = std::string(UPSFW_SOURCE_DIR) + "/tests/data/command-outputs/";
const std::string kExamples = std::string(UPSFW_SOURCE_DIR) + "/examples/";

// Chooses the binary through ProgramPath; kSim lives in the build's sim subfolder, unlike the
// other two.
enum class Program { kCli, kWindow, kSim };
// What the case's port folder holds when the program starts.
enum class Ports {
  kEmpty,
  kUps,      // upsfw-sim linked as com1
  kEntries,  // com1 to com4: a device, a link to nowhere, a plain file, a folder
};

// Most cases give only name, program and args, so ports falls back to kEmpty, an empty folder
// without a simulator.
struct OutputCase {
  const char* name;
  Program program;
  std::vector<std::string> args;
  Ports ports = Ports::kEmpty;
};

// A failure names the case and its command line, not the bytes of the case.
void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name << ":";
  for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

// Gives the full path of the binary, which becomes argv[0] of the child.
std::string ProgramPath(Program program) {
  switch (program) {
    case Program::kCli:
      return std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
    case Program::kWindow:
      return std::string(UPSFW_BINARY_DIR) + "/upsfw";
    case Program::kSim:
      return std::string(UPSFW_BINARY_DIR) + "/sim/upsfw-sim";
  }
  // Only reached for a value outside the three enumerators; it also keeps the function from ending
  // without a return.
  return {};
}

// The search resumes just past the inserted text, so a replacement that contains `from` is not
// matched again; replacing "/tmp/a" with "<ports>" in "/tmp/a/com1 and /tmp/a" rewrites both
// places once each.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The case's port folder is replaced before the source and build folders, so a port folder lying
// inside one of them still becomes <ports> rather than <build>/… followed by the rest of its path.
std::string Normalised(std::string text, const std::string& ports_folder) {
  ReplaceAll(text, ports_folder, "<ports>");
  ReplaceAll(text, UPSFW_SOURCE_DIR, "<source>");
  ReplaceAll(text, UPSFW_BINARY_DIR, "<build>");
  // The pseudo-terminal number changes from run to run, so "/dev/pts/7" and "/dev/pts/12" are both
  // written as "/dev/pts/N".
  text = std::regex_replace(text, std::regex("/dev/pts/[0-9]+"), "/dev/pts/N");
  const std::string devices = "\nSerial devices:\n";
  // Everything after the header is dropped and replaced by one fixed line, because the machine's
  // own serial devices differ between hosts. The header must follow a newline to be found, and
  // text without it passes through unchanged.
  if (const size_t at = text.find(devices); at != std::string::npos) {
    text.erase(at + devices.size());
    text += "  (this machine's)\n";
  }
  return text;
}

// Turns the child's outcome into the one-line text of the .status file. An empty optional gives
// "still running", death by a signal gives "signal N", and anything else gives the exit code, so
// an exit with 2 becomes "2\n".
std::string StatusText(const std::optional<int>& status) {
  if (!status) return "still running\n";
  if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status)) + "\n";
  return std::to_string(WEXITSTATUS(*status)) + "\n";
}

// The file is read in binary mode, so the comparison sees its bytes exactly as stored; a file that
// cannot be opened reads as an empty string.
std::string ReadKept(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandOutputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CommandOutputs, AreAsKept) {
  const OutputCase& c = GetParam();
  SimProcess sim;  // the case's own port folder, as UPSFW_PORTS
  const std::string& folder = sim.Folder();
  // With no options the simulator starts with its defaults; the kept outputs for kUps cases depend
  // on that behaviour.
  if (c.ports == Ports::kUps) {
    ASSERT_TRUE(sim.Start({}));
  }
  // Four different kinds of entry behind the COM names: com1 links to a character device, com2
  // links to a name that does not exist, com3 links to a regular file and com4 is a folder. This
  // lets ports and version show how each kind is treated.
  if (c.ports == Ports::kEntries) {
    fs::create_symlink("/dev/null", folder + "/com1");
    fs::create_symlink(folder + "/nowhere", folder + "/com2");
    std::ofstream(folder + "/plain") << "not a device\n";
    fs::create_symlink(folder + "/plain", folder + "/com3");
    fs::create_directory(folder + "/com4");
  }

  // Each argument is copied before "<ports>" is swapped for the real folder, so the shared case
  // stays unchanged. Normalised later turns the folder back into "<ports>", so the kept texts
  // never hold a temporary path.
  std::vector<std::string> argv = {ProgramPath(c.program)};
  for (std::string arg : c.args) {
    ReplaceAll(arg, "<ports>", folder);
    argv.push_back(arg);
  }
  ChildProcess program(argv);
  // An empty result here is what StatusText records as "still running"; a hung program thus shows
  // up as a difference in the .status file.
  const std::optional<int> status = program.Wait(20s);

  // Standard output, standard error and the status are handled in that fixed order, each with the
  // extension of its kept file.
  const struct {
    const char* extension;
    std::string text;
  } outputs[] = {
      {".out", Normalised(program.Out(), folder)},
      {".err", Normalised(program.Err(), folder)},
      {".status", StatusText(status)},
  };
  for (const auto& output : outputs) {
    const std::string path = kKeptDir + c.name + output.extension;
    // Only the presence of the variable is checked, so any value, even "0", rewrites the files;
    // the comparison is then skipped and the case passes.
    if (std::getenv("UPSFW_UPDATE_OUTPUTS") != nullptr) {
      fs::create_directories(kKeptDir);
      std::ofstream(path, std::ios::binary) << output.text;
      continue;
    }
    // A missing kept file ends the case at once, so the files for the remaining outputs are not
    // compared in that run.
    ASSERT_TRUE(fs::exists(path)) << path << " is missing (UPSFW_UPDATE_OUTPUTS=1 writes it)";
    EXPECT_EQ(output.text, ReadKept(path)) << "as kept in " << path;
  }
}

// One real example file shared by the usage-error cases, so that a missing or unreadable file is
// never what those cases test.
const std::string kFile = kExamples + "ups-demo.s19";

// Cases for upsfw-cli, grouped by help, show, version against the simulator, ports and usage
// errors. Only the cases marked kUps or kEntries get a prepared port folder.
std::vector<OutputCase> CliCases() {
  const Program cli = Program::kCli;
  return {
      // Help and the version.
      {"CliHelp", cli, {"--help"}},
      {"CliHelpShort", cli, {"-h"}},
      {"CliVersion", cli, {"--version"}},
      {"CliVersionShort", cli, {"-V"}},
      {"CliShowHelp", cli, {"show", "--help"}},
      {"CliShowHelpShort", cli, {"show", "-h"}},
      {"CliVersionHelp", cli, {"version", "--help"}},
      {"CliVersionHelpSingleDashWord", cli, {"version", "-help"}},
      {"CliUpgradeHelp", cli, {"upgrade", "--help"}},
      {"CliUpgradeHelpAmongOptions", cli, {"upgrade", "--port", "COM1", "--help"}},
      {"CliPortsHelp", cli, {"ports", "--help"}},
      {"CliPortsLinkHelp", cli, {"ports", "link", "--help"}},
      // show of each example, and of a file that is not there.
      {"CliShowDemoS19", cli, {"show", kExamples + "ups-demo.s19"}},
      {"CliShowDemoHex", cli, {"show", kExamples + "ups-demo.hex"}},
      {"CliShowWideS19", cli, {"show", kExamples + "ups-wide.s19"}},
      {"CliShowAfterDoubleDash", cli, {"show", "--", kExamples + "ups-demo.s19"}},
      {"CliShowMissingFile", cli, {"show", kExamples + "no-such.s19"}},
      // version against the simulated UPS, in each spelling of --port.
      {"CliVersionPortValue", cli, {"version", "--port", "COM1"}, Ports::kUps},
      {"CliVersionPortEquals", cli, {"version", "--port=COM1"}, Ports::kUps},
      {"CliVersionPortSingleDash", cli, {"version", "-port", "COM1"}, Ports::kUps},
      {"CliVersionPortSingleDashEquals", cli, {"version", "-port=COM1"}, Ports::kUps},
      {"CliVersionPortRepeatedLastCounts",
       cli,
       {"version", "--port", "COM7", "--port", "COM1"},
       Ports::kUps},
      {"CliVersionPortDevicePath", cli, {"version", "--port", "<ports>/com1"}, Ports::kUps},
      {"CliVersionNoUps", cli, {"version", "--port", "COM2"}, Ports::kEntries},
      // ports.
      {"CliPorts", cli, {"ports"}, Ports::kEntries},
      // Usage errors.
      {"CliNoCommand", cli, {}},
      {"CliUnknownCommand", cli, {"frobnicate"}},
      {"CliOptionBeforeCommand", cli, {"--bogus"}},
      {"CliUnknownLongOption", cli, {"version", "--port", "COM1", "--bogus"}},
      {"CliUnknownShortOption", cli, {"version", "-x", "--port", "COM1"}},
      {"CliUnknownOptions", cli, {"show", "--bogus", "-x", "--json=1", kFile}},
      {"CliUnknownOptionWithValue", cli, {"ports", "--bogus=3"}},
      {"CliHelpWithUnknownOption", cli, {"version", "--help", "--bogus"}},
      {"CliMissingPortValue", cli, {"version", "--port"}},
      {"CliMissingFileValue", cli, {"upgrade", "--port", "COM1", "--file"}},
      {"CliPortValueLooksLikeAnOption", cli, {"version", "--port", "--json"}},
      {"CliPortValueEmpty", cli, {"version", "--port="}},
      {"CliValueForJson", cli, {"upgrade", "--port", "COM1", "--file", kFile, "--json=1"}},
      {"CliValueForNoReadComparison",
       cli,
       {"upgrade", "--port", "COM1", "--file", kFile, "--no-read-comparison=yes"}},
      {"CliValuesForTwoSwitches",
       cli,
       {"upgrade", "--json=1", "--no-read-comparison=yes", "--port", "COM1", "--file", kFile}},
      {"CliValueForSwitchThenMissingValue", cli, {"upgrade", "--json=1", "--port"}},
      {"CliValueForSwitchAndUnknownOption", cli, {"upgrade", "--bogus", "--json=1"}},
      {"CliValueForForce", cli, {"ports", "link", "COM1", "/dev/null", "--force=yes"}},
      {"CliValueForHelp", cli, {"show", "--help=1"}},
      {"CliValueForShortHelp", cli, {"show", "-h=1"}},
      {"CliVersionWithoutPort", cli, {"version"}},
      {"CliUpgradeWithoutPort", cli, {"upgrade", "--file", kFile}},
      {"CliUpgradeWithoutFile", cli, {"upgrade", "--port", "COM1"}},
      {"CliBadEmpty", cli, {"upgrade", "--port", "COM1", "--file", kFile, "--empty", "0x7F"}},
      {"CliBadPortComZero", cli, {"version", "--port", "COM0"}},
      {"CliBadPortWord", cli, {"version", "--port", "ttyS0"}},
      {"CliUpgradeBadPort", cli, {"upgrade", "--port", "LPT1", "--file", kFile}},
      {"CliVersionExtraArgument", cli, {"version", "--port", "COM1", "extra"}},
      {"CliUpgradeExtraArgument", cli, {"upgrade", "extra", "--port", "COM1", "--file", kFile}},
      {"CliPortsExtraArgument", cli, {"ports", "extra"}},
      {"CliOptionAfterDoubleDash", cli, {"version", "--", "--port", "COM1"}},
      {"CliShowWithoutFile", cli, {"show"}},
      {"CliShowTwoFiles", cli, {"show", kFile, kFile}},
      {"CliPortsLinkNothing", cli, {"ports", "link"}},
      {"CliPortsLinkOnlyCom", cli, {"ports", "link", "COM1"}},
      {"CliPortsLinkThreeArguments", cli, {"ports", "link", "COM1", "/dev/null", "x"}},
      {"CliPortsLinkNotAComName", cli, {"ports", "link", "LPT1", "/dev/null"}},
  };
}

// Cases for the window program limited to its command line (help, version, errors, --headless),
// all answered without a real UPS.
std::vector<OutputCase> WindowCases() {
  const Program window = Program::kWindow;
  return {
      {"WindowHelp", window, {"--help"}},
      {"WindowHelpShort", window, {"-h"}},
      {"WindowHelpSingleDashWord", window, {"-help"}},
      {"WindowVersion", window, {"--version"}},
      {"WindowVersionShort", window, {"-V"}},
      {"WindowUnknownLongOption", window, {"--bogus"}},
      {"WindowUnknownShortOption", window, {"-x"}},
      {"WindowUnknownOptions", window, {"--bogus", "-x"}},
      {"WindowValueForHelp", window, {"--help=1"}},
      {"WindowValueForShortHelp", window, {"-h=1"}},
      {"WindowHelpAndVersionTogether", window, {"-hV"}},
      {"WindowUnknownWithValueTogether", window, {"-x=3"}},
      {"WindowArgument", window, {"file.s19"}},
      {"WindowArgumentAfterDoubleDash", window, {"--", "--help"}},
      {"WindowVersionWithUnknownOption", window, {"--version", "--bogus"}},
      {"WindowHeadlessWithoutCommand", window, {"--headless"}},
      {"WindowHeadlessShowHelp", window, {"--headless", "show", "--help"}},
      {"WindowHeadlessUnknownOption", window, {"--headless", "version", "--bogus"}},
  };
}

// Cases for upsfw-sim. The fixed list covers help, version, switches and repeated options, and the
// table after it adds one case for each bad option value.
std::vector<OutputCase> SimCases() {
  const Program sim = Program::kSim;
  std::vector<OutputCase> cases = {
      {"SimHelp", sim, {"--help"}},
      {"SimHelpShort", sim, {"-h"}},
      {"SimVersion", sim, {"--version"}},
      {"SimVersionShort", sim, {"-V"}},
      {"SimUnknownLongOption", sim, {"--bogus"}},
      {"SimUnknownShortOption", sim, {"-x"}},
      {"SimUnknownOptions", sim, {"--bogus", "-x", "--quiet"}},
      {"SimMissingValue", sim, {"--range"}},
      {"SimValueForSwitch", sim, {"--quiet=1"}},
      {"SimValueForHelp", sim, {"--help=yes"}},
      {"SimValueForShortHelp", sim, {"-h=yes"}},
      {"SimVersionAndHelpTogether", sim, {"-Vh"}},
      {"SimTwoLinks", sim, {"one", "two"}},
      {"SimSilentAt2400AndInitialBaud", sim, {"--silent-at-2400", "--initial-baud", "4800"}},
      {"SimRangeEquals", sim, {"--range=0x5000-0x4000"}},
      {"SimRangeSingleDash", sim, {"-range", "0x5000-0x4000"}},
      {"SimFaultRepeatedSecondBad", sim, {"--fault", "nak:program@3", "--fault", "nak:nothing"}},
      {"SimFaultRepeatedFirstBad", sim, {"--fault", "nak:nothing", "--fault", "nak:program@3"}},
      {"SimPortRepeatedLastCounts", sim, {"--port", "2", "--port", "0"}},
      {"SimArgumentsAfterDoubleDash", sim, {"--", "-x", "y"}},
  };
  // A bad value of each option that takes one and checks it.
  const struct {
    // The case name, the option and the single bad value given with it.
    const char* name;
    const char* option;
    const char* value;
  } bad_values[] = {
      {"SimBadPortZero", "--port", "0"},
      {"SimBadPortNegative", "--port", "-1"},
      {"SimBadPortWord", "--port", "one"},
      {"SimBadInitialBaud", "--initial-baud", "0"},
      {"SimBadSpeedExponent", "--speed-exponent", "11"},
      {"SimBadIdleRevert", "--idle-revert", "soon"},
      {"SimBadAddressMode", "--address-mode", "3"},
      {"SimBadModeByte", "--mode-byte", "0xZZ"},
      {"SimBadRangeReversed", "--range", "0x5000-0x4000"},
      {"SimBadRangeWord", "--range", "all"},
      {"SimBadRangeTooHigh", "--range", "0x4000-0x1000000"},
      {"SimBadExclude", "--exclude", "0x5000"},
      {"SimBadEraseTime", "--erase-time", "2s"},
      {"SimBadReplyLatency", "--reply-latency", "x"},
      {"SimBadProgramTime", "--program-time", "x"},
      {"SimBadFileIdShort", "--file-id", "1234"},
      {"SimBadFileIdNotHex", "--file-id", "zzzzzzzz"},
      {"SimBadInitialFill", "--initial-fill", "x"},
      {"SimBadHeldBytes", "--held-bytes", "x"},
      {"SimBadWideSum", "--wide-sum", "sometimes"},
      {"SimBadBadFrames", "--bad-frames", "ignore"},
      {"SimBadFaultKind", "--fault", "explode"},
      {"SimBadFaultCommand", "--fault", "nak:nothing"},
      {"SimBadFaultRate", "--fault", "nak%2"},
      {"SimBadLateMargin", "--late-margin", "x"},
      {"SimBadVanishAfter", "--vanish-after", "x"},
      {"SimBadSeed", "--seed", "x"},
  };
  // Each row becomes a two-argument run such as "--port 0", with the default empty port folder.
  for (const auto& bad : bad_values) cases.push_back({bad.name, sim, {bad.option, bad.value}});
  return cases;
}

// The case's own name becomes the test name, so names must be unique within a suite and made of
// letters, digits and underscores, as gtest requires.
std::string CaseName(const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; }

// The prefixes Cli, Window and Sim keep the three lists apart in test names, while the kept files
// are named by the case name alone.
INSTANTIATE_TEST_SUITE_P(Cli, CommandOutputs, ::testing::ValuesIn(CliCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Window, CommandOutputs, ::testing::ValuesIn(WindowCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sim, CommandOutputs, ::testing::ValuesIn(SimCases()), CaseName);

}  // namespace
