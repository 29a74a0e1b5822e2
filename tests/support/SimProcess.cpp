/*
 * Runs upsfw-sim as a forked child in a temporary port folder named by UPSFW_PORTS, so programs
 * started after it look there. Start forks and waits for the link, and Stop ends and reaps the
 * child. The destructor stops the child before removing the folder. The other helpers read the
 * link's terminal settings and the memory file, and RunCommand runs a shell command with its
 * output captured in files.
 */
#include "support/SimProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

SimProcess::SimProcess() {
  char pattern[] = "/tmp/upsfw-ports-XXXXXX";
  folder_ = mkdtemp(pattern);
  setenv("UPSFW_PORTS", folder_.c_str(), 1);
}

SimProcess::~SimProcess() {
  Stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  unsetenv("UPSFW_PORTS");
}

bool SimProcess::Start(const std::vector<std::string>& args, const std::string& link) {
  const std::string program = std::string(UPSFW_BINARY_DIR) + "/sim/upsfw-sim";
  const std::string at = link.empty() ? folder_ + "/com1" : link;
  if (!link.empty()) {
    std::error_code ignored;
    // An old entry is removed first, so the wait below sees the new link and not one left from
    // before.
    fs::remove(link, ignored);
  }
  std::vector<std::string> all = {program,        "--quiet",        "--memory", MemoryPath(),
                                  "--transcript", TranscriptPath(), at};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The wait is up to 200 rounds of 10 ms, about 2 s. fs::exists follows a link, so this also
  // waits for what the link points at. A false result leaves the child running for Stop.
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(at)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void SimProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::optional<termios> SimProcess::LineSettings() const {
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
  // keeps the open from waiting on the line.
  const int fd = open((folder_ + "/com1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  termios settings{};
  const bool read = tcgetattr(fd, &settings) == 0;
  close(fd);
  return read ? std::optional<termios>(settings) : std::nullopt;
}

void SimProcess::ExpectLineAsFound(const termios& before) const {
  const std::optional<termios> after = LineSettings();
  ASSERT_TRUE(after.has_value());
  // Only the output speed and the local, input and control modes are compared.
  EXPECT_EQ(cfgetospeed(&*after), cfgetospeed(&before));
  EXPECT_EQ(after->c_lflag, before.c_lflag);
  EXPECT_EQ(after->c_iflag, before.c_iflag);
  EXPECT_EQ(after->c_cflag, before.c_cflag);
}

std::vector<uint8_t> SimProcess::Memory() const {
  std::ifstream in(MemoryPath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandResult RunCommand(const std::string& command_line) {
  char pattern[] = "/tmp/upsfw-cmd-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string out = dir + "/out", err = dir + "/err";
  CommandResult result;
  const int raw = std::system((command_line + " >" + out + " 2>" + err).c_str());
  // A command killed by a signal gives -1; otherwise the result is its exit code.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  result.out = slurp(out);
  result.err = slurp(err);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return result;
}
