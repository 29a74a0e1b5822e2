// The serial line over the Windows API: a COM port opened exclusively with overlapped I/O,
// its time-outs those of one platform read and write (SerialLine.h), so that the driver ends
// each read and write itself. The waits for a transfer watch the interruption's event beside
// it and give up a margin after the driver should have ended it.
//
// A port is held exclusively by the exclusive open (Windows refuses a second one) and by its
// claim among the programs of the session (PortClaim.h), which holds under Wine as well.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "platform/Interrupt.h"
#include "platform/LineSpeed.h"
#include "platform/PortNames.h"
#include "platform/SerialLine.h"
#include "platform/win32/InterruptEvent.h"
#include "platform/win32/PortClaim.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

// How long after the driver's own time-out a wait for a transfer gives up and cancels it.
constexpr std::chrono::milliseconds kTransferWaitMargin{500};
// The queue sizes asked of the driver: more than the largest frame, both ways.
constexpr DWORD kQueueBytes = 4096;
// One transfer is at most this many bytes (a DWORD counts them); more goes in several.
constexpr size_t kMaxTransferBytes = std::numeric_limits<DWORD>::max() / 2;

DWORD ToWaitMs(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(std::clamp<long long>(duration.count(), 0, INFINITE - 1));
}

// Errors after which nothing more comes on a handle: the device was removed (USB adapters
// report it in several ways), or its driver is gone.
bool IsHangUpError(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:  // not a cancel of ours: those are told apart before
      return true;
    default:
      return false;
  }
}

// 8 data bits, no parity, 1 stop bit, no flow control of either kind, DTR and RTS raised.
void SetLineSettings(DCB& dcb, DWORD baud) {
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
}

// One platform read of k bytes ends at k bytes, at 10 ms between two bytes, or after
// 10 * k ms; one write of k bytes gives up after 10 * k ms.
COMMTIMEOUTS LineTimeouts() {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = static_cast<DWORD>(kReadIntervalTimeout.count());
  timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(kReadTimeoutPerByte.count());
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(kWriteTimeoutPerByte.count());
  timeouts.WriteTotalTimeoutConstant = 0;
  return timeouts;
}

struct Handle {
  HANDLE value = nullptr;
  explicit Handle(HANDLE handle) : value(handle) {}
  ~Handle() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

class Win32Line final : public SerialLine {
 public:
  // Takes `port`, opened for overlapped I/O. The settings and time-outs found at the open are
  // put back when the line is closed, so that the port is left as it was found.
  Win32Line(HANDLE port, PortClaim claim) : claim_(std::move(claim)), port_(port) {
    found_.DCBlength = sizeof(found_);
    found_saved_ = GetCommState(port_.value, &found_) != 0 &&
                   GetCommTimeouts(port_.value, &found_timeouts_) != 0;
    if (!found_saved_) found_error_ = GetLastError();
  }
  ~Win32Line() override {
    if (found_saved_ && !hung_up_) {
      DrainOutput();
      SetCommState(port_.value, &found_);
      SetCommTimeouts(port_.value, &found_timeouts_);
    }
  }
  Win32Line(const Win32Line&) = delete;
  Win32Line& operator=(const Win32Line&) = delete;

  // Makes the port a line: its queues, the time-outs, the events of the transfers. The error
  // code of the call that failed, 0 when none did; a handle that is no serial port fails at
  // once (its problem then is kNotATerminal, else kOther).
  std::pair<PortProblem, DWORD> Start() {
    if (!found_saved_) return {PortProblem::kNotATerminal, found_error_};
    SetupComm(port_.value, kQueueBytes, kQueueBytes);  // only advice to the driver
    COMMTIMEOUTS timeouts = LineTimeouts();
    if (!SetCommTimeouts(port_.value, &timeouts)) return {PortProblem::kOther, GetLastError()};
    for (Handle* event : {&read_event_, &write_event_}) {
      event->value = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (event->value == nullptr) return {PortProblem::kOther, GetLastError()};
    }
    PurgeComm(port_.value, PURGE_RXCLEAR);
    return {PortProblem::kNone, ERROR_SUCCESS};
  }

  bool Configure(const LineSettings& settings) override {
    refusal_ = {};
    if (settings.baud <= 0) return Refuse(ERROR_INVALID_PARAMETER);
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(port_.value, &dcb)) return Refuse(GetLastError());
    SetLineSettings(dcb, static_cast<DWORD>(settings.baud));
    if (!SetCommState(port_.value, &dcb)) return Refuse(GetLastError());
    // What counts is the speed the driver runs at now, which it may have chosen itself.
    DCB taken{};
    taken.DCBlength = sizeof(taken);
    if (!GetCommState(port_.value, &taken)) return Refuse(GetLastError());
    const auto taken_baud = static_cast<int32_t>(std::min<DWORD>(taken.BaudRate, INT32_MAX));
    if (!SpeedTaken(settings.baud, taken_baud)) {
      refusal_.taken_baud = taken_baud;
      return false;
    }
    return true;
  }

  SpeedRefusal LastRefusal() const override { return refusal_; }

  // Drops what waits to be read; what this handle wrote still goes out (see PosixSerial.cpp).
  void Purge() override { PurgeComm(port_.value, PURGE_RXCLEAR); }

  size_t Read(uint8_t* dst, size_t count) override {
    if (count == 0 || hung_up_ || InterruptRequested()) return 0;
    const auto asked = static_cast<DWORD>(std::min(count, kMaxTransferBytes));
    OVERLAPPED overlapped{};
    overlapped.hEvent = read_event_.value;
    DWORD got = 0;
    if (ReadFile(port_.value, dst, asked, &got, &overlapped)) return got;
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      error = Await(overlapped, kReadTimeoutPerByte * asked + kTransferWaitMargin, true, got);
    }
    if (error != ERROR_SUCCESS) NoteFailure(error);
    return got;
  }

  bool HungUp() const override { return hung_up_; }

  bool Write(const uint8_t* src, size_t count) override {
    while (count > 0) {
      if (hung_up_) return false;
      const auto asked = static_cast<DWORD>(std::min(count, kMaxTransferBytes));
      OVERLAPPED overlapped{};
      overlapped.hEvent = write_event_.value;
      DWORD written = 0;
      if (!WriteFile(port_.value, src, asked, &written, &overlapped)) {
        DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
          error =
              Await(overlapped, kWriteTimeoutPerByte * asked + kTransferWaitMargin, false, written);
        }
        if (error != ERROR_SUCCESS) {
          NoteFailure(error);
          return false;
        }
      }
      if (written != asked) return false;  // the driver's time-out ended it
      src += asked;
      count -= asked;
    }
    return true;
  }

 private:
  // Waits until the transfer of `overlapped` ends, at most `limit` (and, `interruptible`,
  // until an interruption is asked for); then cancels it and waits for the cancel, so that
  // the transfer never outlives the call. The error code of the transfer, ERROR_SUCCESS when
  // it ended well or was given up here; `done` holds the bytes it moved.
  DWORD Await(OVERLAPPED& overlapped, std::chrono::milliseconds limit, bool interruptible,
              DWORD& done) {
    const HANDLE events[2] = {overlapped.hEvent, InterruptEvent()};
    const DWORD watched = interruptible && events[1] != nullptr ? 2 : 1;
    const DWORD waited = WaitForMultipleObjects(watched, events, FALSE, ToWaitMs(limit));
    const bool given_up = waited != WAIT_OBJECT_0;
    if (given_up) CancelIoEx(port_.value, &overlapped);
    if (GetOverlappedResult(port_.value, &overlapped, &done, TRUE)) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return given_up && error == ERROR_OPERATION_ABORTED ? ERROR_SUCCESS : error;
  }

  // A transfer failed with `error`: the line has hung up when the error says the device is
  // gone, or when the port no longer answers at all (Wine fails every call on a port whose
  // pseudo-terminal lost its far end with "incorrect function"). A read that timed out with
  // nothing (Wine tells it as an error) is none of these.
  void NoteFailure(DWORD error) {
    if (error == ERROR_TIMEOUT || error == ERROR_COUNTER_TIMEOUT) return;
    DWORD errors = 0;
    COMSTAT status{};
    if (IsHangUpError(error) || !ClearCommError(port_.value, &errors, &status)) hung_up_ = true;
  }

  // Lets what was written go out at the speed it was written at before the settings change:
  // waits while the output queue empties, at most the write time-out of what it holds.
  void DrainOutput() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port_.value, &errors, &status) || status.cbOutQue == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kWriteTimeoutPerByte * status.cbOutQue;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!ClearCommError(port_.value, &errors, &status) || status.cbOutQue == 0) return;
    }
  }

  bool Refuse(DWORD error) {
    refusal_.error_number = static_cast<int>(error);
    return false;
  }

  // Released last: the port is closed before another program may claim it.
  PortClaim claim_;
  Handle port_;
  Handle read_event_{nullptr};
  Handle write_event_{nullptr};
  bool hung_up_ = false;
  DCB found_{};
  COMMTIMEOUTS found_timeouts_{};
  bool found_saved_ = false;
  DWORD found_error_ = ERROR_SUCCESS;
  SpeedRefusal refusal_;
};

// Whether `path` is a folder (which Windows opens only for backup programs: "access denied").
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Fills in why the open of `report.device` failed with `error`. Windows refuses a second open
// of a COM port with "access denied" (a sharing violation, for some drivers): there it means
// that another program holds the port. Another path may deny access for what it is.
void Explain(PortReport& report, DWORD error, bool com_port) {
  report.error_number = static_cast<int>(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      report.problem = PortProblem::kMissing;
      break;
    case ERROR_SHARING_VIOLATION:
      report.problem = PortProblem::kHeld;
      break;
    case ERROR_ACCESS_DENIED:
      report.problem = com_port                  ? PortProblem::kHeld
                       : IsFolder(report.device) ? PortProblem::kNotATerminal
                                                 : PortProblem::kPermissionDenied;
      break;
    default:
      report.problem = PortProblem::kOther;
      break;
  }
}

// Whether `device` names a COM port of the device namespace (\\.\COM3, \\?\COM3).
bool IsComDevice(std::string_view device) {
  for (const std::string_view prefix : {"\\\\.\\", "\\\\?\\"}) {
    if (device.starts_with(prefix)) return ComNumber(device.substr(prefix.size())).has_value();
  }
  return false;
}

class Win32SerialPorts final : public SerialPorts {
 public:
  PortOpening Open(std::string_view name) override {
    PortOpening opening;
    PortReport& report = opening.report;
    report.port = std::string(name);
    const auto path = ResolvePort(name);
    if (!path) {
      report.problem = PortProblem::kNotAPortName;
      return opening;
    }
    report.device = path->path;
    const bool com_port = IsComDevice(report.device);
    PortClaim claim = PortClaim::Take(report.device);
    if (claim.refused()) {
      // What Windows itself answers to the second open of a port.
      report.problem = PortProblem::kHeld;
      report.error_number = ERROR_ACCESS_DENIED;
      report.holder = claim.holder();
      return opening;
    }
    const HANDLE port = CreateFileW(Wide(report.device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
      Explain(report, GetLastError(), com_port);
      return opening;
    }
    auto line = std::make_unique<Win32Line>(port, std::move(claim));
    if (const auto [problem, error] = line->Start(); problem != PortProblem::kNone) {
      // A COM port's name always belongs to a serial driver: when it takes no serial request,
      // the device behind the name is gone (Wine opens a port mapped to a device that is not
      // there, then fails every request with "incorrect function").
      report.problem =
          com_port && problem == PortProblem::kNotATerminal ? PortProblem::kMissing : problem;
      report.error_number = static_cast<int>(error);
      return opening;
    }
    opening.line = std::move(line);
    return opening;
  }
};

}  // namespace

SerialPorts& SystemPorts() {
  static Win32SerialPorts ports;
  return ports;
}

}  // namespace platform
