#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/StandardStreams.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// How long a last word may wait for a pipe's reader before it is dropped.
constexpr std::chrono::milliseconds kLastWordWait{200};

HANDLE StreamHandle(int stream) {
  return GetStdHandle(stream == kStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

int WriteAll(int stream, std::string_view text) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (IsConsole(handle)) {
    // The texts are UTF-8; a console shows them right only as wide characters.
    std::wstring wide = Wide(text);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
        return static_cast<int>(GetLastError());
      }
      if (written == 0) return ERROR_WRITE_FAULT;
      rest.remove_prefix(written);
    }
    return 0;
  }
  while (!text.empty()) {
    constexpr size_t kMaxWrite = size_t{1} << 20;
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(text.size() < kMaxWrite ? text.size() : kMaxWrite);
    if (!WriteFile(handle, text.data(), wanted, &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

void WriteIfItCanBeTaken(int stream, std::string_view text) {
  const HANDLE handle = StreamHandle(stream);
  if (GetFileType(handle) != FILE_TYPE_PIPE) {
    WriteAll(stream, text);
    return;
  }
  // A pipe tells no room before a write: the write is tried on a thread of its own and left
  // behind when the reader takes nothing for a while (the program ends anyway).
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  std::thread([stream, copy = std::string(text), written] {
    WriteAll(stream, copy);
    written->set_value();
  }).detach();
  done.wait_for(kLastWordWait);
}

bool ReaderWentAway(int error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

bool SameFile(int stream1, int stream2) {
  const HANDLE a = StreamHandle(stream1);
  const HANDLE b = StreamHandle(stream2);
  if (a == b) return true;
  if (IsConsole(a) && IsConsole(b)) return true;  // one console window
  BY_HANDLE_FILE_INFORMATION info_a{}, info_b{};
  return GetFileInformationByHandle(a, &info_a) && GetFileInformationByHandle(b, &info_b) &&
         info_a.dwVolumeSerialNumber == info_b.dwVolumeSerialNumber &&
         info_a.nFileIndexHigh == info_b.nFileIndexHigh &&
         info_a.nFileIndexLow == info_b.nFileIndexLow;
}

bool IsTerminal(int stream) { return IsConsole(StreamHandle(stream)); }

void StandardStreamsAsBytes() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Windows has no signal for a reader that went away: the write fails with ERROR_NO_DATA.
void WritesFailWhenTheReaderGoes() {}

// Console control events come on a thread of their own, never on this one.
void TakeNoSignalsInThisThread() {}

}  // namespace platform
