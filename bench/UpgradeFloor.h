// The protocol's floor of an upgrade, counted from the simulated UPS's transcript of the run:
// what the line and the UPS themselves spend, which no program can go below (see
// bench_upgrade.cpp for the terms), and the simulated UPS as a child process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SerialLine.h"
#include "serial/Protocol.h"
#include "upgrade/Sequencer.h"

extern char** environ;

namespace bench {

// A flush on a quiet line: one platform read of five bytes, which ends at its total limit.
inline constexpr double kFlush_ms =
    5.0 * std::chrono::duration<double, std::milli>(platform::kReadTimeoutPerByte).count();

// Wire time of `count` bytes, as the simulated UPS counts it (each byte rounded up to 1 us).
inline double WireMs(uint64_t count, int32_t baud) {
  const uint64_t per_byte_us = (10'000'000ull + static_cast<uint64_t>(baud) - 1) / baud;
  return static_cast<double>(count * per_byte_us) / 1000.0;
}

// --- The simulated UPS as a child process.

inline pid_t SpawnSim(const std::string& sim, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(sim.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, sim.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

inline void StopSim(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// --- The transcript: bytes and frames by direction and command.

struct LineCounts {
  double wire_ms = 0;        // every byte both ways at the speed it went at
  double ups_ms = 0;         // from each answered request's last byte to its answer
  int32_t run_baud = 0;      // the last speed the UPS listened at before the run's requests
  uint64_t other_bytes = 0;  // noise, garbage, ignored
  uint64_t requests = 0, replies = 0, naks = 0;
  std::map<int, uint64_t> requests_by_command;
};

// Reads the transcript that upsfw-sim writes: "SECONDS.MICROS ARROW BYTES  NOTE" a line, where
// the arrow is <- for a request (timed at its last byte), -> for an answer (timed at its
// first byte), ~~ ?? xx for bytes that made no frame, and blank for a note such as
// "listens at 38400 baud".
inline LineCounts ReadTranscript(const std::string& path) {
  LineCounts c;
  std::ifstream in(path);
  int32_t baud = 0;
  double request_ms = -1;  // the time of a request still unanswered
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string time, arrow;
    words >> time >> arrow;
    const double at_ms = std::atof(time.c_str()) * 1e3;
    if (arrow == "listens") {
      std::string at;
      words >> at >> baud;
      continue;
    }
    std::vector<int> bytes;
    for (std::string w; words >> w;) {
      if (w == "..") continue;  // a long frame shortened in the middle; its length byte counts
      if (w.size() != 2 || !std::isxdigit(static_cast<unsigned char>(w[0])) ||
          !std::isxdigit(static_cast<unsigned char>(w[1]))) {
        break;
      }
      bytes.push_back(std::stoi(w, nullptr, 16));
    }
    if (bytes.empty()) continue;
    const bool frame = bytes.size() >= 3 && bytes[0] == 0x01;
    const uint64_t size = frame ? static_cast<uint64_t>(bytes[2]) + 4 : bytes.size();
    c.wire_ms += WireMs(size, baud);
    if (arrow == "<-") {
      ++c.requests;
      if (frame) ++c.requests_by_command[bytes[1]];
      if (frame && bytes[1] != static_cast<int>(protocol::Command::kNegotiation)) c.run_baud = baud;
      request_ms = at_ms;
    } else if (arrow == "->") {
      if (size == 1 && bytes[0] == 0x15) ++c.naks;
      ++c.replies;
      if (request_ms >= 0) c.ups_ms += at_ms - request_ms;
      request_ms = -1;
    } else {
      c.other_bytes += size;
    }
  }
  return c;
}

// A flush before every request and the one when the run starts.
inline double FlushesMs(const LineCounts& n) {
  return static_cast<double>(n.requests + 1) * kFlush_ms;
}

// The waits for replies that cannot come: the first tick of the inquiry, programming,
// read-back (when the run read back) and checksum steps reads for its step's first-byte limit.
inline double FirstByteWaitsMs(const LineCounts& n) {
  const bool read_back =
      n.requests_by_command.count(static_cast<int>(protocol::Command::kReadBack)) != 0;
  return kInquiryFirstLimit_ms + kProgramFirstLimit_ms + (read_back ? kReadBackFirstLimit_ms : 0) +
         kChecksumFirstLimit_ms;
}

// The floor of a run whose transcript counted `n`, with Timer1 ticking every `tick_ms`: the
// wire time, the UPS's own time, the flushes, the first-byte waits, and one interval for the
// tick whose work is shorter than it.
inline double FloorMs(const LineCounts& n, double tick_ms) {
  return n.wire_ms + n.ups_ms + FlushesMs(n) + FirstByteWaitsMs(n) + tick_ms;
}

}  // namespace bench
