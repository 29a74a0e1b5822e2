// The upsfw-sim program behind a port folder of its own, for tests over a real
// pseudo-terminal, and small firmware files written for such tests (support/FirmwareFiles.h).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/FirmwareFiles.h"

class SimProcess {
 public:
  // A fresh port folder; UPSFW_PORTS points at it for this process and its children.
  SimProcess();
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts upsfw-sim linked as com1 with `args`; waits until the link exists. `link`, when
  // given, is where it links instead (an entry that stands there is replaced).
  bool Start(const std::vector<std::string>& args, const std::string& link = {});
  // Stops it (SIGTERM) and waits for it; its memory and transcript files are then written.
  void Stop();
  const std::string& Folder() const { return folder_; }
  std::string MemoryPath() const { return folder_ + "/memory.bin"; }
  std::string TranscriptPath() const { return folder_ + "/transcript.txt"; }
  std::vector<uint8_t> Memory() const;
  // The settings of the UPS's line (com1) as a program finds them when it opens the port;
  // nothing when it cannot be opened.
  std::optional<termios> LineSettings() const;
  // Expects the UPS's line to have the speed and modes of `before` again (a program that
  // used the port put back what it found).
  void ExpectLineAsFound(const termios& before) const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
};

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs a shell command line, capturing standard output and error.
CommandResult RunCommand(const std::string& command_line);
