// The manual pages say what the programs' --help says: every long option of every command,
// and the exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/SimProcess.h"

namespace {

// The page as a reader sees its words: troff's escaped minus "\-" as "-", fonts dropped.
std::string ManPage(const std::string& name) {
  // A page that cannot be opened reads as an empty string, which the test's ASSERT_FALSE on the
  // page catches before any option is looked for.
  std::ifstream in(std::string(UPSFW_SOURCE_DIR) + "/packaging/man/" + name + ".1");
  std::stringstream text;
  text << in.rdbuf();
  // Font changes go first, so that an option written as \fB\-\-name\fR becomes \-\-name and then
  // reads as --name once the escaped minus is undone.
  std::string page = std::regex_replace(text.str(), std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(page, std::regex(R"(\\-)"), "-");
}

// Collects each distinct long-option token of the help text; the set drops repeats. The pattern
// stops at '=', '<', ',' or a blank, so "--range=0x0-0x1" yields "--range".
std::set<std::string> LongOptions(const std::string& help) {
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(ManPages, NameEveryOptionOfTheHelpAndTheExitStatuses) {
  const std::string bin = UPSFW_BINARY_DIR;
  // Each row pairs a page with one help command; the subcommand rows carry no statuses because the
  // first upsfw-cli row already checks that page's exit statuses.
  const struct {
    const char* page;
    std::string help_command;
    std::vector<const char*> statuses;
  } cases[] = {
      {"upsfw-sim", bin + "/sim/upsfw-sim --help", {".B 0", ".B 1", ".B 2"}},
      {"upsfw-cli", bin + "/upsfw-cli --help", {".B 0", ".B 1", ".B 2", ".B 128+"}},
      {"upsfw-cli", bin + "/upsfw-cli show --help", {}},
      {"upsfw-cli", bin + "/upsfw-cli version --help", {}},
      {"upsfw-cli", bin + "/upsfw-cli upgrade --help", {}},
      {"upsfw-cli", bin + "/upsfw-cli ports --help", {}},
      {"upsfw-cli", bin + "/upsfw-cli ports link --help", {}},
      {"upsfw", bin + "/upsfw --help", {"EXIT STATUS", "0 blue, 1 red, 2 never started"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help_command);
    const std::string page = ManPage(c.page);
    ASSERT_FALSE(page.empty());
    // timeout bounds a help command that hangs; its nonzero status then fails this row.
    const CommandResult help = RunCommand("timeout 20 " + c.help_command);
    ASSERT_EQ(help.status, 0) << help.err;
    for (const std::string& option : LongOptions(help.out)) {
      // A plain substring search: an option counts as named wherever its text appears in the page,
      // even inside a longer option.
      EXPECT_NE(page.find(option), std::string::npos) << option << " is not in the page";
    }
    for (const char* status : c.statuses) {
      EXPECT_NE(page.find(status), std::string::npos) << status;
    }
  }
}

}  // namespace
