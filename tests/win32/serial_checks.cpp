// Checks of the Windows backend of the platform against a simulated UPS, run under Wine (see
// run-serial-checks): COM1 reaches a simulated UPS at its first speed, COM2 one that vanishes
// after its first request. Prints each check; the exit status is the number of checks that
// failed (at most 100).
//
//   upsfw-win32-serial-checks FIRMWARE_TEXT PROGRAMMER_TEXT MISSING_PORT
//       the texts the UPS on COM1 answers the version query with; a COM port that the
//       system does not have
//   upsfw-win32-serial-checks --expect-held PORT
//       exits 0 when PORT is held by another program (run by the checks themselves)
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ComPorts.h"
#include "platform/Interrupt.h"
#include "platform/SerialLine.h"
#include "platform/Sha256.h"
#include "platform/SystemErrorText.h"
#include "platform/win32/WideText.h"
#include "serial/Protocol.h"

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

int failures = 0;

void Check(bool passed, const std::string& what) {
  std::printf("%s: %s\n", passed ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!passed) ++failures;
}

milliseconds Since(SteadyClock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start);
}

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Problem(const platform::PortReport& report) {
  return "problem " + std::to_string(static_cast<int>(report.problem)) + ", error " +
         std::to_string(report.error_number) + " (" +
         platform::SystemErrorText(report.error_number) + ")";
}

std::vector<uint8_t> VersionRequest() {
  std::vector<uint8_t> frame(protocol::kHeaderBytes + 1);
  frame.resize(protocol::BuildFrame(frame.data(), protocol::Command::kVersionQuery, {}));
  return frame;
}

std::string Text(const uint8_t* field) {
  const auto* end = std::find(field, field + protocol::kVersionTextBytes, uint8_t{0});
  return std::string(field, end);
}

// The version query on `line`: the reply's two texts, or "" when no whole valid reply came.
std::string QueryVersion(platform::SerialLine& line) {
  const auto request = VersionRequest();
  if (!line.Write(request.data(), request.size())) return {};
  std::array<uint8_t, protocol::kVersionReplyBytes> reply{};
  const size_t got = line.Read(reply.data(), reply.size());
  if (got != reply.size() || reply[0] != protocol::kStartByte ||
      reply[1] != static_cast<uint8_t>(protocol::Command::kVersionQuery) ||
      reply[2] != 2 * protocol::kVersionTextBytes ||
      protocol::Sum({reply.data(), reply.size() - 1}) != reply.back()) {
    return {};
  }
  return Text(&reply[protocol::kHeaderBytes]) + "|" +
         Text(&reply[protocol::kHeaderBytes + protocol::kVersionTextBytes]);
}

// Runs this program again to open `port`; whether that one found it held.
bool HeldForAnotherProcess(const std::string& port) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --expect-held " + platform::Wide(port);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 30'000);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status == 0;
}

int ExpectHeld(const std::string& port) {
  const auto opening = platform::SystemPorts().Open(port);
  std::printf("      another process opening %s: %s, holder '%s'\n", port.c_str(),
              Problem(opening.report).c_str(), opening.report.holder.c_str());
  return !opening.line && opening.report.problem == platform::PortProblem::kHeld ? 0 : 1;
}

void CheckLibraries() {
  platform::Sha256 sha;
  sha.Add("ab");
  sha.Add("c");
  const auto digest = sha.Finish();
  Check(digest && platform::HexDigest(*digest) ==
                      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        "SHA-256 of \"abc\" from CNG");
  Check(!sha.Finish(), "no second digest after the end");

  const std::string text = "Gr\u00FC\u00DFe \u20AC";  // in UTF-8, the compiler's narrow set
  Check(platform::Utf8(platform::Wide(text)) == text && platform::Wide(text).size() == 7,
        "UTF-8 to UTF-16 and back");

  const std::string words = platform::SystemErrorText(ERROR_FILE_NOT_FOUND);
  Check(!words.empty() && words.back() != '.' && words.back() != '\n' && words.back() != ' ',
        "Windows' words for error 2, trimmed: \"" + words + "\"");
}

void CheckPortList() {
  const auto ports = platform::ListComPorts();
  bool com1 = false;
  for (const auto& port : ports) {
    std::printf("      %s  %s  %s\n", port.name.c_str(), port.device.c_str(),
                port.description.c_str());
    com1 = com1 || (port.name == "COM1" && !port.device.empty());
  }
  Check(com1, "COM1 is among the system's COM ports");
}

void CheckUps(const std::string& expected_version) {
  auto opening = platform::SystemPorts().Open("com1");
  Check(opening.line != nullptr && opening.report.device == "\\\\.\\COM1",
        "COM1 opens as \\\\.\\COM1 (" + Problem(opening.report) + ")");
  if (!opening.line) return;
  platform::SerialLine& line = *opening.line;
  line.Purge();

  Check(line.Configure({2400}), "Configure at 2400 takes it");
  const std::string version = QueryVersion(line);
  Check(version == expected_version, "the version query at 2400 is answered: \"" + version + "\"");

  // A read with nothing coming ends at its total time-out: never at once, never hanging.
  constexpr size_t kQuietBytes = 20;
  std::array<uint8_t, kQuietBytes> quiet{};
  auto start = SteadyClock::now();
  const size_t got = line.Read(quiet.data(), quiet.size());
  const auto took = Since(start);
  const auto total = platform::kReadTimeoutPerByte * kQuietBytes;
  // The driver ends it: the line's own give-up, a margin later, would be too late.
  Check(got == 0 && took >= total / 2 && took < total + milliseconds(400) && !line.HungUp(),
        "a read of 20 bytes with nothing coming gives 0 after " + std::to_string(took.count()) +
            " ms, the line not hung up");

  Check(line.Configure({38400}), "Configure at 38400 takes it");
  const bool took_76800 = line.Configure({76800});
  const auto refusal = line.LastRefusal();
  if (UnderWine()) {
    Check(!took_76800 && refusal.taken_baud == 38400,
          "Configure at 76800 is refused, the driver keeping " +
              std::to_string(refusal.taken_baud) + " (Wine)");
  } else {
    Check(took_76800 || refusal.taken_baud != 0 || refusal.error_number != 0,
          "Configure at 76800 takes it or tells what the driver did");
  }

  // The port is held: by this process, and by it for another one.
  const auto second = platform::SystemPorts().Open("COM1");
  Check(!second.line && second.report.problem == platform::PortProblem::kHeld &&
            second.report.error_number == ERROR_ACCESS_DENIED &&
            second.report.holder.find("(pid " + std::to_string(GetCurrentProcessId()) + ")") !=
                std::string::npos,
        "a second open of COM1 is refused as held, by \"" + second.report.holder + "\"");
  Check(HeldForAnotherProcess("COM1"), "an open of COM1 by another process is refused as held");

  opening.line.reset();
  const auto again = platform::SystemPorts().Open("\\\\.\\COM1");
  Check(again.line != nullptr,
        "COM1 opens again once closed, by its device path (" + Problem(again.report) + ")");
}

void CheckMissingAndNames(const std::string& missing_port) {
  const auto missing = platform::SystemPorts().Open(missing_port);
  Check(!missing.line && missing.report.problem == platform::PortProblem::kMissing &&
            missing.report.error_number == ERROR_FILE_NOT_FOUND,
        missing_port + " (nothing behind it) is missing: \"" +
            platform::SystemErrorText(missing.report.error_number) + "\"");
  // Paths that open, but to no serial port.
  for (const char* path : {"C:\\windows\\win.ini", "C:/windows"}) {
    const auto file = platform::SystemPorts().Open(path);
    Check(!file.line && file.report.problem == platform::PortProblem::kNotATerminal,
          std::string(path) + " is no serial device (" + Problem(file.report) + ")");
  }
  for (const char* name : {"COM", "COM0", "COMx", "ttyS0", "LPT1"}) {
    const auto bad = platform::SystemPorts().Open(name);
    Check(!bad.line && bad.report.problem == platform::PortProblem::kNotAPortName,
          std::string(name) + " is no port name");
  }
}

void CheckVanishingUps() {
  auto opening = platform::SystemPorts().Open("COM2");
  Check(opening.line != nullptr, "COM2 opens (" + Problem(opening.report) + ")");
  if (!opening.line) return;
  platform::SerialLine& line = *opening.line;
  line.Purge();
  Check(line.Configure({2400}) && !QueryVersion(line).empty(), "the UPS on COM2 answers once");
  // After its first request the UPS closes its pseudo-terminal when anything comes.
  const auto request = VersionRequest();
  line.Write(request.data(), request.size());
  std::array<uint8_t, protocol::kVersionReplyBytes> reply{};
  const auto start = SteadyClock::now();
  size_t got = 0;
  while (!line.HungUp() && Since(start) < milliseconds(3000)) {
    got += line.Read(reply.data(), reply.size());
  }
  Check(line.HungUp() && got == 0, "the line hangs up once the UPS has gone");
  const auto after = SteadyClock::now();
  Check(line.Read(reply.data(), reply.size()) == 0 && Since(after) < milliseconds(50),
        "a read on a hung-up line gives nothing at once");
}

// Last: an interruption is never taken back.
void CheckInterruption() {
  Check(platform::PrepareInterrupt(), "the interruption's event is made");
  auto opening = platform::SystemPorts().Open("COM1");
  if (!opening.line) {
    Check(false, "COM1 opens for the interruption (" + Problem(opening.report) + ")");
    return;
  }
  std::array<uint8_t, 250> buffer{};  // a read of 2.5 s
  std::thread interrupter([] {
    std::this_thread::sleep_for(milliseconds(100));
    platform::RequestInterrupt();
  });
  const auto start = SteadyClock::now();
  const size_t got = opening.line->Read(buffer.data(), buffer.size());
  const auto took = Since(start);
  interrupter.join();
  Check(got == 0 && took < milliseconds(1500),
        "an interruption ends a read early, after " + std::to_string(took.count()) + " ms");
  const auto pause = SteadyClock::now();
  platform::PauseUnlessInterrupted(milliseconds(2000));
  Check(Since(pause) < milliseconds(100), "a pause after an interruption ends at once");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--expect-held") return ExpectHeld(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FIRMWARE_TEXT PROGRAMMER_TEXT MISSING_PORT\n", argv[0]);
    return 100;
  }
  std::printf("%s\n", UnderWine() ? "under Wine" : "under Windows");
  CheckLibraries();
  CheckPortList();
  CheckUps(std::string(argv[1]) + "|" + argv[2]);
  CheckMissingAndNames(argv[3]);
  CheckVanishingUps();
  CheckInterruption();
  std::printf("%d check(s) failed\n", failures);
  return failures > 100 ? 100 : failures;
}
