// The README's examples run as they stand there, against upsfw-sim over a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "support/SimProcess.h"

namespace {

// The lines of the README's shell blocks, without comments and a trailing '&'.
std::vector<std::string> ReadmeCommands() {
  std::ifstream readme(std::string(UPSFW_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  bool in_block = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("```")) {
      in_block = line == "```sh";
      continue;
    }
    if (!in_block) continue;
    if (const size_t comment = line.find("  #"); comment != std::string::npos) line.resize(comment);
    while (!line.empty() && (line.back() == ' ' || line.back() == '&')) line.pop_back();
    if (!line.empty()) commands.push_back(line);
  }
  return commands;
}

// The first command that starts with `program` and holds every one of `words`.
std::string FindCommand(const std::string& program, const std::vector<std::string>& words) {
  for (const std::string& command : ReadmeCommands()) {
    if (!command.starts_with(program + " ")) continue;
    if (std::all_of(words.begin(), words.end(), [&](const std::string& word) {
          return command.find(word) != std::string::npos;
        })) {
      return command;
    }
  }
  return {};
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The data of an S-record file by address (S1, S2 and S3 records).
std::map<uint32_t, uint8_t> SRecordData(const std::string& path) {
  std::ifstream in(path);
  std::map<uint32_t, uint8_t> data;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
    const int address_bytes = line[1] - '0' + 1;
    const auto byte = [&](size_t i) {
      return static_cast<uint8_t>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16));
    };
    const size_t count = byte(0);
    uint32_t address = 0;
    for (int i = 0; i < address_bytes; ++i) address = address << 8 | byte(1 + i);
    for (size_t i = 1 + address_bytes; i < count; ++i) data[address++] = byte(i);
  }
  return data;
}

TEST(ReadmeExamples, ThreeByteUpgradeEndsBlue) {
  const std::string sim_command =
      FindCommand("build/sim/upsfw-sim", {"--address-mode 6", "--range 0x0-0x1FFFF"});
  const std::string cli_command = FindCommand("build/upsfw-cli", {"upgrade", "ups-wide.s19"});
  ASSERT_FALSE(sim_command.empty()) << "the README has no upsfw-sim line with 3-byte addresses";
  ASSERT_FALSE(cli_command.empty()) << "the README has no upsfw-cli upgrade of ups-wide.s19";

  SimProcess sim;  // the README's default port folder is this test's own
  std::vector<std::string> sim_args = Words(sim_command);
  sim_args.erase(sim_args.begin());
  ASSERT_TRUE(sim.Start(sim_args)) << sim_command;
  const std::string cli = std::string(UPSFW_BINARY_DIR) + cli_command.substr(cli_command.find('/'));
  const CommandResult run = RunCommand("cd " + std::string(UPSFW_SOURCE_DIR) + " && " + cli);
  sim.Stop();
  EXPECT_EQ(run.status, 0) << cli_command << "\n" << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Checksum Comparison OK!\n"), std::string::npos) << run.out;

  // The UPS holds the file (its flash starts at 0).
  const std::vector<uint8_t> memory = sim.Memory();
  const auto file = SRecordData(std::string(UPSFW_SOURCE_DIR) + "/examples/ups-wide.s19");
  ASSERT_FALSE(file.empty());
  size_t different = 0;
  for (const auto& [address, value] : file) {
    if (address >= memory.size() || memory[address] != value) ++different;
  }
  EXPECT_EQ(different, 0u) << "of " << file.size() << " bytes";
}

}  // namespace
