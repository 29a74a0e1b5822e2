#include "serial/TRIComm.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Clock.h"
#include "platform/Interrupt.h"

namespace {
constexpr int kFlushChunkBytes = 5;
constexpr uint32_t kFlushLimit_ms = 5;
// A line that never goes quiet (a far end that keeps sending, a miswired adapter, an echoing
// modem) may hold a request back this long at most; then the request goes out all the same.
constexpr uint32_t kFlushMaxDrain_ms = 1000;
std::function<void()> wait_hook;
}  // namespace

void TRIComm::SetWaitHook(std::function<void()> hook) { wait_hook = std::move(hook); }

bool TRIComm::Open(int port, int speed) {
  handle_.reset();
  char name[32];
  std::snprintf(name, sizeof name, "COM%d", port);
  platform::PortOpening opening = platform::CurrentPorts().Open(name);
  last_open_ = std::move(opening.report);
  handle_ = std::move(opening.line);
  if (!handle_) return false;

  char mode[32];
  std::snprintf(mode, sizeof mode, "%d,N,8,1", speed);
  const auto settings = platform::ParseModeString(mode);
  if (!settings || !handle_->Configure(*settings)) {
    const platform::SpeedRefusal refusal =
        settings ? handle_->LastRefusal() : platform::SpeedRefusal{};
    handle_.reset();
    last_open_.problem = platform::PortProblem::kSpeed;
    last_open_.speed = speed;
    last_open_.taken_speed = refusal.taken_baud;
    last_open_.error_number = refusal.error_number;
    return false;
  }
  handle_->Purge();
  return true;
}

void TRIComm::Close() { handle_.reset(); }

bool TRIComm::Write(const uint8_t* bytes, int count) {
  if (!handle_ || count < 0) return false;
  // Once the program is interrupted no new frame goes out; one being written is finished.
  if (platform::InterruptRequested()) return false;
  return handle_->Write(bytes, static_cast<size_t>(count));
}

bool TRIComm::Read(uint8_t* dst, int& count, uint32_t limit_ms) {
  if (count < 0 || count > kStagingBytes) return false;
  std::array<uint8_t, kStagingBytes> staging;
  const uint32_t start = GetTickCount();
  int received = 0;
  for (;;) {
    if (GetTickCount() - start >= limit_ms) return false;
    if (platform::InterruptRequested()) return false;  // the wait is cut short
    if (handle_) {
      received += static_cast<int>(
          handle_->Read(staging.data() + received, static_cast<size_t>(count - received)));
    } else {
      // A port without a handle fails every platform read at once.
      Sleep(1);
    }
    if (received >= count) break;
    // A line that has hung up (the device unplugged, the far end closed) brings nothing more.
    if (handle_ && handle_->HungUp()) return false;
    if (wait_hook && GetTickCount() - start >= kWaitHookAfter_ms) wait_hook();
  }
  count = received;
  std::memcpy(dst, staging.data(), static_cast<size_t>(received));
  return true;
}

void TRIComm::Flush() {
  uint8_t scratch[kFlushChunkBytes];
  const uint32_t start = GetTickCount();
  for (;;) {
    int count = kFlushChunkBytes;
    if (!Read(scratch, count, kFlushLimit_ms)) break;
    if (GetTickCount() - start >= kFlushMaxDrain_ms) break;
  }
}

namespace {
// Runs before the program entry: the serial port object exists before any window.
struct CreateRIComm {
  CreateRIComm() { RIComm = new TRIComm; }
} create_ricomm;
}  // namespace

TRIComm* RIComm;
