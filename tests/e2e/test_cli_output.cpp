// The output of upsfw-cli upgrade never stops the run, end to end against upsfw-sim over a
// real pseudo-terminal: standard output or error that goes away (a pipe closed at once or
// after one line, as `| head -1` does) or cannot be written (/dev/full), and a reader that
// takes nothing until the run is over (a pipe as small as the system allows, never read
// meanwhile). The run goes to its end, the UPS holds the file, the record is written and the
// exit status is the run's; a reader that comes late gets every status line and the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "support/JsonLines.h"
#include "support/SimProcess.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

// Starts `argv` with standard output and error on the given descriptors (no input).
pid_t Spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status of `pid`, or nothing when it has not ended within `wait` (then it is
// killed).
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

std::string Describe(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
  return "exit " + std::to_string(WEXITSTATUS(*status));
}

// Everything `fd` gives until its end, waiting at most `wait` in all.
std::string ReadAll(int fd, std::chrono::milliseconds wait) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + wait;
  char block[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  return text;
}

class CliOutput : public ::testing::Test {
 protected:
  CliOutput() {
    if (const char* previous = getenv("XDG_STATE_HOME")) previous_state_ = previous;
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  }
  ~CliOutput() override { setenv("XDG_STATE_HOME", previous_state_.c_str(), 1); }

  SimProcess sim;
  std::string state = sim.Folder() + "/state";
  std::string record_path = state + "/upsfw/upgrades.jsonl";
  std::string err_path = sim.Folder() + "/err.txt";
  std::vector<uint8_t> firmware = PatternBytes(1024, 7);
  std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);

  // Every line of a run comes, and the run ends, with nobody reading until it is over.
  void ExpectEveryLineAfterARunNobodyRead(bool picture);

  // A file large enough that its output fills the smallest pipe many times over.
  void UseALargerFile() {
    firmware = PatternBytes(4096, 8);
    file = WriteSRecords(sim.Folder(), "large.s19", firmware, 0x4000, 2);
  }

  // With a picture, upsfw-cli hands the run to the window program, whose output must stand
  // the same.
  std::vector<std::string> Upgrade(bool json, bool picture = false) const {
    std::vector<std::string> argv = {
        kCli, "upgrade", "--port", "COM1", "--file", file, "--no-read-comparison"};
    if (json) argv.push_back("--json");
    if (picture) {
      argv.push_back("--screenshot");
      argv.push_back(sim.Folder() + "/window.png");
    }
    return argv;
  }
  std::vector<std::string> Records() const {
    std::ifstream in(record_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  nlohmann::json LastRecord() const { return LastJsonLineOfFile(record_path); }
  // Stops the UPS; whether its memory holds the file from the start of its range.
  bool MemoryHoldsTheFile() {
    sim.Stop();
    const std::vector<uint8_t> memory = sim.Memory();
    return memory.size() >= firmware.size() &&
           std::equal(firmware.begin(), firmware.end(), memory.begin());
  }

 private:
  std::string previous_state_;
};

enum class Sink {
  kPipeClosedAtOnce,      // the reader is gone before the run starts
  kPipeClosedAfterALine,  // `| head -1`
  kFull,                  // /dev/full: every write fails with "no space"
  kNull,
  kFile,  // a file that the test reads after the run
};

struct OutputCase {
  const char* name;
  friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }
  Sink out;
  Sink err;
  bool json;
  bool picture = false;
  const char* said = "";  // what standard error holds after the run, when it is kFile
};

class OutputThatGoesAway : public CliOutput, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputThatGoesAway, NeverStopsTheRun) {
  const OutputCase& c = GetParam();
  ASSERT_TRUE(sim.Start({"--reply-latency", "200", "--erase-time", "200"}));
  std::vector<int> to_close;
  std::optional<int> head_reader;
  const auto descriptor = [&](Sink sink) {
    switch (sink) {
      case Sink::kPipeClosedAtOnce:
      case Sink::kPipeClosedAfterALine: {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        if (sink == Sink::kPipeClosedAtOnce) {
          close(ends[0]);
        } else {
          head_reader = ends[0];
        }
        to_close.push_back(ends[1]);
        return ends[1];
      }
      case Sink::kFile:
      case Sink::kFull:
      case Sink::kNull: {
        const std::string path = sink == Sink::kFile   ? err_path
                                 : sink == Sink::kFull ? "/dev/full"
                                                       : "/dev/null";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        to_close.push_back(fd);
        return fd;
      }
    }
    return -1;
  };
  const int out_fd = descriptor(c.out);
  const int err_fd = descriptor(c.err);
  const pid_t pid = Spawn(Upgrade(c.json, c.picture), out_fd, err_fd);
  ASSERT_GT(pid, 0);
  for (const int fd : to_close) close(fd);
  if (head_reader) {
    // Takes the first line, then goes away.
    std::string first;
    char byte = 0;
    while (first.find('\n') == std::string::npos) {
      pollfd pfd{*head_reader, POLLIN, 0};
      if (poll(&pfd, 1, 30'000) <= 0 || read(*head_reader, &byte, 1) != 1) break;
      first += byte;
    }
    EXPECT_FALSE(first.empty());
    close(*head_reader);
  }
  const std::optional<int> status = WaitFor(pid, 120s);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(status);
  if (c.err == Sink::kFile) {
    std::ifstream err_in(err_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err_in), {}), c.said);
  }
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(LastRecord().at("final_status"),
            (nlohmann::json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  EXPECT_TRUE(MemoryHoldsTheFile());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputThatGoesAway,
    ::testing::Values(
        OutputCase{"OutputAPipeClosedAtOnce", Sink::kPipeClosedAtOnce, Sink::kNull, false},
        OutputCase{"OutputAPipeClosedAfterItsFirstLine", Sink::kPipeClosedAfterALine, Sink::kNull,
                   false},
        OutputCase{"JsonOutputAPipeClosedAfterItsFirstLine", Sink::kPipeClosedAfterALine,
                   Sink::kNull, true},
        OutputCase{"BothOutputsClosedPipes", Sink::kPipeClosedAtOnce, Sink::kPipeClosedAtOnce,
                   false},
        OutputCase{"BothOutputsDevFull", Sink::kFull, Sink::kFull, false},
        OutputCase{"JsonOutputDevFull", Sink::kFull, Sink::kFull, true},
        OutputCase{"WithAPictureOutputAPipeClosedAfterItsFirstLine", Sink::kPipeClosedAfterALine,
                   Sink::kNull, false, true},
        OutputCase{"WithAPictureBothOutputsDevFull", Sink::kFull, Sink::kFull, false, true},
        // Lines lost to a full disk are said; a reader that went away wanted no more.
        OutputCase{"OutputDevFullIsSaidOnStandardError", Sink::kFull, Sink::kFile, false, false,
                   "upsfw-cli: error writing standard output: No space left on device; the run "
                   "went on, and the record of upgrades holds its lines\n"},
        OutputCase{"OutputAPipeClosedAfterItsFirstLineIsNoError", Sink::kPipeClosedAfterALine,
                   Sink::kFile, false}),
    [](const auto& p) { return std::string(p.param.name); });

// `upsfw-cli upgrade --json | less` with less on its first page: nothing is read until the run
// is over. The pipe is made as small as the system allows, so that a run that waited on its
// output would stop after a few lines.
void CliOutput::ExpectEveryLineAfterARunNobodyRead(bool picture) {
  UseALargerFile();
  ASSERT_TRUE(sim.Start({"--reply-latency", "200", "--erase-time", "200"}));
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  const int err_fd =
      open((sim.Folder() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err_fd, 0);
  const pid_t pid = Spawn(Upgrade(true, picture), ends[1], err_fd);
  ASSERT_GT(pid, 0);
  close(ends[1]);
  close(err_fd);

  // The run ends (its record is written) with nobody reading.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (Records().empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(50ms);
  }
  const bool ended = !Records().empty();
  const std::string out = ReadAll(ends[0], 30s);
  close(ends[0]);
  const std::optional<int> status = WaitFor(pid, 30s);
  ASSERT_TRUE(ended) << "the run did not end while its output was not read";
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(status);
  EXPECT_TRUE(MemoryHoldsTheFile());

  const nlohmann::json record = LastRecord();
  EXPECT_EQ(record.at("final_status"),
            (nlohmann::json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  // Every line is a whole JSON object; the status lines are those of the record, in order,
  // and the last line is the end with the whole record.
  nlohmann::json statuses = nlohmann::json::array();
  nlohmann::json last;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    last = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(last.is_object()) << line;
    if (TextOf(last, "event") == "status") {
      last.erase("event");
      statuses.push_back(last);
    }
  }
  EXPECT_EQ(statuses, record.at("status_lines"));
  EXPECT_EQ(TextOf(last, "event"), "end");
  if (last.is_object()) last.erase("event");
  EXPECT_EQ(last, record);
}

// `upsfw-cli upgrade --json | less`, and the user gives up on the pager with the run over: a
// signal while the output waits for its reader ends the program at once (it would wait 30 s
// for a reader that takes nothing), with 128 + the signal, and standard error says why.
TEST_F(CliOutput, ASignalWhileTheOutputWaitsForItsReaderEndsTheProgramAtOnce) {
  UseALargerFile();
  ASSERT_TRUE(sim.Start({"--reply-latency", "200", "--erase-time", "200"}));
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const size_t records_before = Records().size();
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err_fd, 0);
    const pid_t pid = Spawn(Upgrade(true), ends[1], err_fd);
    ASSERT_GT(pid, 0);
    close(ends[1]);
    close(err_fd);

    // The run ends (its record is written) with nobody reading; its end is printed just after.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (Records().size() == records_before && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(Records().size(), records_before + 1) << "the run did not end";
    std::this_thread::sleep_for(1s);
    kill(pid, signal_number);
    // Far less than the 30 s the output would wait for its reader.
    const std::optional<int> status = WaitFor(pid, 10s);
    close(ends[0]);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal_number)
        << Describe(status);
    std::ifstream err_in(err_path);
    const std::string err{std::istreambuf_iterator<char>(err_in), {}};
    EXPECT_EQ(err, "upsfw-cli: " + std::string(signal_number == SIGTERM ? "SIGTERM" : "SIGINT") +
                       " while the output waited for its reader: the rest of it is dropped; the "
                       "run had ended before, with exit status 0 (the record of upgrades holds "
                       "its lines)\n");
    EXPECT_EQ(LastRecord().at("final_status"),
              (nlohmann::json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  }
}

TEST_F(CliOutput, AReaderThatTakesNothingUntilTheEndGetsEveryStatusLineAndTheEnd) {
  ExpectEveryLineAfterARunNobodyRead(false);
}

TEST_F(CliOutput, AReaderThatTakesNothingUntilTheEndOfARunWithAPictureGetsEveryLine) {
  ExpectEveryLineAfterARunNobodyRead(true);
}

}  // namespace
