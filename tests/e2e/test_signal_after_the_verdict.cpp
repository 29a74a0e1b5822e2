// A SIGTERM that comes after the run's verdict ("UPS: Upgrade OK!"), while the run is being
// closed (the port put back, the record written), cuts nothing short: the verdict stands in
// the output and the record, and the exit status is the verdict's. Against upsfw-sim over a
// real pseudo-terminal, with the command line's upgrade run in a child process of the test
// (the signal handling is the whole program's); the signal is raised by the run's own output
// at the moment it prints the verdict, or the end of the run after the record was written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "commands/CliOptions.h"
#include "platform/StopSignals.h"
#include "commands/HeadlessDriver.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"

namespace {

// Keeps what is written; raises SIGTERM once the text holds `trigger`.
class RaisingBuffer : public std::streambuf {
 public:
  explicit RaisingBuffer(std::string trigger) : trigger_(std::move(trigger)) {}
  std::string text;

 protected:
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) Take(std::string(1, char(ch)));
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Take(std::string(s, static_cast<size_t>(n)));
    return n;
  }

 private:
  void Take(const std::string& more) {
    text += more;
    if (!raised_ && text.find(trigger_) != std::string::npos) {
      raised_ = true;
      raise(SIGTERM);
    }
  }
  std::string trigger_;
  bool raised_ = false;
};

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct VerdictCase {
  const char* name;
  const char* trigger;
};

TEST(SignalAfterTheVerdict, LeavesTheVerdictStanding) {
  const VerdictCase cases[] = {
      {"as the verdict is printed", R"("text":"UPS: Upgrade OK!")"},
      {"as the end is printed, the record written", R"("event":"end")"},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim;
    const std::string state = sim.Folder() + "/state";
    const std::vector<uint8_t> firmware = PatternBytes(512, 3);
    const std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
    ASSERT_TRUE(sim.Start({"--reply-latency", "200", "--erase-time", "200"}));
    const std::string previous_state = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);

    const pid_t child = fork();
    if (child == 0) {
      if (!platform::InstallStopSignals()) _exit(100);
      CliOptions options;
      options.command = "upgrade";
      options.file = file;
      options.port = "COM1";
      options.read_comparison = false;
      options.json = true;
      RaisingBuffer out_buffer(c.trigger);
      std::ostringstream err;
      std::ostream out(&out_buffer);
      const int status = RunHeadless(options, out, err, false);
      WriteFile(sim.Folder() + "/out.txt", out_buffer.text);
      WriteFile(sim.Folder() + "/err.txt", err.str());
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    setenv("XDG_STATE_HOME", previous_state.c_str(), 1);
    const std::string out = ReadFile(sim.Folder() + "/out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(ReadFile(sim.Folder() + "/err.txt"), "");

    // The last status line of the output is the verdict, and the run's end says so too.
    nlohmann::json last_status, end;
    for (const nlohmann::json& event : JsonLines(out)) {
      if (TextOf(event, "event") == "status") last_status = event;
      if (TextOf(event, "event") == "end") end = event;
    }
    EXPECT_EQ(TextOf(last_status, "text"), "UPS: Upgrade OK!") << out;
    EXPECT_EQ(TextOf(last_status, "colour"), "blue");
    const nlohmann::json verdict{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}};
    ASSERT_TRUE(end.is_object()) << out;
    EXPECT_EQ(end.at("final_status"), verdict) << out;
    EXPECT_FALSE(end.contains("interrupted"));

    const std::vector<nlohmann::json> records = JsonLinesOfFile(state + "/upsfw/upgrades.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("final_status"), verdict);
    EXPECT_FALSE(records[0].contains("interrupted"));

    sim.Stop();
    const std::vector<uint8_t> memory = sim.Memory();
    ASSERT_GE(memory.size(), firmware.size());
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
  }
}

}  // namespace
