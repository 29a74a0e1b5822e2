// The upsfw-sim program behind a port folder of its own, for tests over a real
// pseudo-terminal, and small firmware files written for such tests.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Writes an S-record file of `data` at `base` with records of 16 bytes, with 2-, 3- or 4-byte
// addresses (S1, S2 or S3), and returns its path (in `folder`).
std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<uint8_t>& data, uint32_t base, int addr_bytes);
// The same for several pieces of data, their records in the order given (not sorted), each
// record of `record_bytes` data bytes (the last of a piece may be shorter).
struct DataPiece {
  uint32_t base;
  std::vector<uint8_t> data;
};
std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<DataPiece>& pieces, int addr_bytes,
                          size_t record_bytes = 16);

// Deterministic test data.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
