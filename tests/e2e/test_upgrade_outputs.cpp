// What `upsfw-cli upgrade` prints and records, pinned: the real program against upsfw-sim
// over a pseudo-terminal, upgrading the examples with and without --json. Standard output,
// standard error, the exit status and the line appended to the record file are compared with
// tests/data/upgrade-outputs/<case>.txt, so that a change of any of them is seen and made on
// purpose. To re-pin them after a deliberate change:
//   UPSFW_UPDATE_OUTPUTS=1 build/tests/upsfw_e2e_tests --gtest_filter='Examples/UpgradeOutputs.*'
//
// Only what differs from one run to the next is replaced before the comparison:
//  - "start" and "end" (the wall clock) become "<utc>";
//  - "duration_ms" and every "t_ms" (how long the run and each line took on a shared
//    machine) become <ms>;
//  - the port folder (a fresh temporary folder, in "device") becomes <ports>, and the
//    pseudo-terminal behind it ("device_target", /dev/pts/N) /dev/pts/<n>;
//  - the source tree (where the examples are, in "file") becomes <source>;
//  - a run of progress lines in a row ("progress P/M", or the "progress" events of --json) is
//    kept as its last line alone: progress that waits for its reader is replaced by newer
//    progress (the writer thread never makes the run wait), so how many of them reach a file
//    depends on the machine's load; the last one before each status line always does.
// Everything else, the status lines, the failures counted, the byte counts and the sums, is
// compared as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
const std::string kSource = UPSFW_SOURCE_DIR;

struct OutputCase {
  std::string name;
  std::string example;           // in examples/
  std::vector<std::string> ups;  // upsfw-sim's options
  std::string options;           // upsfw-cli upgrade's, beside --port and --file
};

// The UPS of the README for each example, its erase and replies quick.
const std::vector<std::string> kNarrowUps = {"--erase-time", "200", "--reply-latency", "200"};
const std::vector<std::string> kWideUps = {
    "--erase-time", "200",         "--reply-latency", "200",       "--address-mode", "6",
    "--range",      "0x0-0x1FFFF", "--exclude",       "0x0-0x3FFF"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool IsProgress(const std::string& line) {
  return line.starts_with("progress ") || line.starts_with("{\"event\":\"progress\"");
}

// See the top of this file for what is replaced and why.
std::string Normalised(std::string text, const std::string& ports) {
  text = ReplaceAll(std::move(text), ports, "<ports>");
  text = ReplaceAll(std::move(text), kSource, "<source>");
  static const std::regex utc(R"re("(start|end)":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")re");
  static const std::regex ms(R"re("(duration_ms|t_ms)":\d+)re");
  static const std::regex pts(R"re(/dev/pts/\d+)re");
  text = std::regex_replace(text, utc, "\"$1\":\"<utc>\"");
  text = std::regex_replace(text, ms, "\"$1\":<ms>");
  text = std::regex_replace(text, pts, "/dev/pts/<n>");
  std::istringstream lines(text);
  std::vector<std::string> kept;
  for (std::string line; std::getline(lines, line);) {
    if (!kept.empty() && IsProgress(kept.back()) && IsProgress(line)) kept.pop_back();
    kept.push_back(line);
  }
  std::string result;
  for (const std::string& line : kept) result += line + '\n';
  // A last line without its newline stays without it.
  if (!text.empty() && text.back() != '\n' && !result.empty()) result.pop_back();
  return result;
}

class UpgradeOutputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(UpgradeOutputs, StayAsPinned) {
  const OutputCase& c = GetParam();
  SimProcess sim;
  ASSERT_TRUE(sim.Start(c.ups));
  const std::string state = sim.Folder() + "/state";
  const std::string file = kSource + "/examples/" + c.example;
  const CommandResult run = RunCommand("XDG_STATE_HOME=" + state + " " + kCli +
                                       " upgrade --port COM1 --file " + file + " " + c.options);
  const std::string record = ReadFile(state + "/upsfw/upgrades.jsonl");
  const std::string actual =
      "# upsfw-cli upgrade --port COM1 --file examples/" + c.example +
      (c.options.empty() ? "" : " " + c.options) +
      "\n# pinned by tests/e2e/test_upgrade_outputs.cpp (which says how to re-pin it)\n" +
      "exit status: " + std::to_string(run.status) + "\n--- standard output\n" +
      Normalised(run.out, sim.Folder()) + "--- standard error\n" +
      Normalised(run.err, sim.Folder()) + "--- record\n" + Normalised(record, sim.Folder());

  const std::string pinned_path = kSource + "/tests/data/upgrade-outputs/" + c.name + ".txt";
  const char* update = std::getenv("UPSFW_UPDATE_OUTPUTS");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(fs::path(pinned_path).parent_path());
    ASSERT_TRUE(WriteFile(pinned_path, actual)) << pinned_path;
    std::cout << "re-pinned " << pinned_path << '\n';
    return;
  }
  const std::string pinned = ReadFile(pinned_path);
  ASSERT_FALSE(pinned.empty()) << pinned_path << " is missing";
  EXPECT_EQ(pinned, actual) << "the output of " << c.name << " moved from " << pinned_path;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, UpgradeOutputs,
    ::testing::Values(OutputCase{"DemoHuman", "ups-demo.s19", kNarrowUps, ""},
                      OutputCase{"DemoJson", "ups-demo.s19", kNarrowUps, "--json"},
                      OutputCase{"DemoHumanNoReadComparison", "ups-demo.s19", kNarrowUps,
                                 "--no-read-comparison"},
                      OutputCase{"WideHuman", "ups-wide.s19", kWideUps, ""},
                      OutputCase{"WideJson", "ups-wide.s19", kWideUps, "--json"}),
    [](const ::testing::TestParamInfo<OutputCase>& param_info) { return param_info.param.name; });

}  // namespace
