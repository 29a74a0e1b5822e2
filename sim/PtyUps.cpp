/*
 * Serve runs one loop on one thread. Each turn asks the model for idle actions, carries out the
 * queued actions that are due and writes the bytes whose wire time has passed. It then waits in
 * ppoll until the next due time, at most 50 ms, or until the utility writes. Bytes read are
 * stamped with arrival times and given to the model, whose actions are queued in time order.
 * tx_free_us_ and rx_free_us_ mark when each direction of the line is next free, so bytes follow
 * one another instead of overlapping.
 */
#include "sim/PtyUps.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/LineSpeed.h"

namespace sim {

namespace {

// steady_clock never jumps with changes to the wall clock; Now_us measures from origin_ns_.
uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Longest ppoll wait, which bounds how often keep_going is asked.
constexpr uint64_t kMaxWait_us = 50'000;

}  // namespace

PtyUps::PtyUps(UpsConfig config)
    : model_(std::move(config)), origin_ns_(SteadyNs()), line_baud_(model_.Baud()) {}

PtyUps::~PtyUps() { Close(); }

uint64_t PtyUps::Now_us() const { return (SteadyNs() - origin_ns_) / 1000; }

bool PtyUps::Open(const std::string& link_path, ExistingLink existing, std::string* error) {
  // refuse closes whatever descriptors are open so a failed Open leaves none; fail appends errno's
  // text, so it must run before anything else changes errno.
  const auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    Close();
    return false;
  };
  const auto fail = [&](const std::string& what) {
    return refuse(what + ": " + std::strerror(errno));
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname_r");
  slave_path_ = name;
  // The slave is opened here as well and set raw before the utility opens it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return fail("open " + slave_path_);
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) return fail("tcgetattr");
  cfmakeraw(&tio);
  // CLOCAL ignores the modem control lines and CREAD enables receiving.
  tio.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) return fail("tcsetattr");
  // SetLineSpeed returns an error number instead of setting errno; it is copied into errno for
  // fail's message.
  if (const int set = platform::SetLineSpeed(slave_, line_baud_); set != 0) {
    errno = set;
    return fail("line speed " + std::to_string(line_baud_));
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path link(link_path);
  // Its error is not checked; a missing folder makes symlink fail below.
  if (link.has_parent_path()) fs::create_directories(link.parent_path(), ec);
  // symlink_status looks at the link itself, so a link whose target is gone still exists here.
  const fs::file_status status = fs::symlink_status(link, ec);
  if (!fs::exists(status)) {
    if (symlink(slave_path_.c_str(), link_path.c_str()) != 0) return fail("symlink " + link_path);
  } else {
    if (!fs::is_symlink(status)) {
      return refuse(link_path + " exists and is not a symbolic link; it is left as it is");
    }
    const std::string target = fs::read_symlink(link, ec).string();
    // status follows the link, giving false for a link that leads nowhere, which is replaced even
    // under kRefuse.
    const bool leads_somewhere = fs::exists(fs::status(link, ec));
    if (leads_somewhere && existing == ExistingLink::kRefuse) {
      return refuse(link_path + " already leads to " + target + "; it is left as it is");
    }
    // The new link replaces the old one in one step: made beside it, then renamed over it.
    const std::string fresh = link_path + ".new-" + std::to_string(getpid());
    ::unlink(fresh.c_str());
    if (symlink(slave_path_.c_str(), fresh.c_str()) != 0) return fail("symlink " + fresh);
    // errno is kept across unlink so that the rename's cause is reported.
    if (std::rename(fresh.c_str(), link_path.c_str()) != 0) {
      const int saved = errno;
      ::unlink(fresh.c_str());
      errno = saved;
      return fail("rename " + fresh + " to " + link_path);
    }
  }
  // Set only on success; Close removes a link only when this is set.
  link_path_ = link_path;
  return true;
}

void PtyUps::Close() {
  if (!link_path_.empty()) {
    // Only our own link goes.
    char target[256];
    const ssize_t n = readlink(link_path_.c_str(), target, sizeof target - 1);
    // The link goes only while it still leads to this slave, so a link replaced meanwhile stays.
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == slave_path_) {
      unlink(link_path_.c_str());
    }
    link_path_.clear();
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // With -1 stored, a second Close, such as the destructor's after a vanish, skips the
  // descriptors.
  slave_ = master_ = -1;
}

int32_t PtyUps::HostBaud() const {
  // On the master side this gives the speed the utility set on its end, as a number, so that
  // speeds without a constant of their own (76800, 153600, ...) are told as well.
  return platform::LineSpeed(master_).value_or(0);
}

void PtyUps::Queue(std::vector<Action> actions) {
  for (Action& action : actions) {
    // upper_bound puts an action after those already queued for the same time, so actions due
    // together keep their queueing order.
    const auto at =
        std::upper_bound(pending_.begin(), pending_.end(), action.at_us,
                         [](uint64_t t, const Action& queued) { return t < queued.at_us; });
    pending_.insert(at, std::move(action));
  }
}

bool PtyUps::ApplyDue(uint64_t now_us) {
  while (!pending_.empty() && pending_.front().at_us <= now_us) {
    const Action action = std::move(pending_.front());
    pending_.pop_front();
    switch (action.kind) {
      case Action::Kind::kSend: {
        // A send starts at its time or when the previous bytes have gone out, whichever is later.
        // Each byte is due one byte's wire time after the last, so three bytes on a free line at
        // t=0 are due at 1w, 2w and 3w.
        uint64_t t = std::max(action.at_us, tx_free_us_);
        for (const uint8_t value : action.bytes) {
          t += WireTime_us(1, line_baud_);
          out_.push_back(OutByte{value, t});
        }
        tx_free_us_ = t;
        break;
      }
      case Action::Kind::kSetBaud:
        // Later sends use the new speed; bytes already in out_ keep their times.
        line_baud_ = action.baud;
        break;
      case Action::Kind::kVanish:
        // Serve stops on false; the actions still queued are never carried out.
        Close();
        return false;
    }
  }
  return true;
}

void PtyUps::WriteDue(uint64_t now_us) {
  // Gathers every byte whose time has come and writes them together.
  std::vector<uint8_t> due;
  while (!out_.empty() && out_.front().due_us <= now_us) {
    due.push_back(out_.front().value);
    out_.pop_front();
  }
  size_t done = 0;
  while (done < due.size()) {
    const ssize_t n = ::write(master_, due.data() + done, due.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the slave's queue is full or gone: the bytes are lost, as on a line
    }
  }
}

void PtyUps::ReadInput() {
  uint8_t buffer[512];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // Zero, no data yet or an error gives nothing to hand the model.
  if (n <= 0) return;
  const uint64_t now = Now_us();
  const int32_t host_baud = HostBaud();
  std::vector<uint64_t> arrival(static_cast<size_t>(n));
  // Bytes arrive one after another from now or from the end of the last byte received, whichever
  // is later, each a byte's wire time at the utility's speed.
  rx_free_us_ = std::max(rx_free_us_, now);
  for (uint64_t& t : arrival) {
    rx_free_us_ += WireTime_us(1, host_baud);
    t = rx_free_us_;
  }
  // The last argument is true when the utility's speed differs from the UPS's.
  Queue(model_.Receive({buffer, static_cast<size_t>(n)}, arrival, host_baud != line_baud_));
}

void PtyUps::Serve(const std::function<bool()>& keep_going) {
  while (master_ >= 0 && keep_going()) {
    uint64_t now = Now_us();
    Queue(model_.Idle(now));
    if (!ApplyDue(now)) return;
    WriteDue(now);
    uint64_t next = now + kMaxWait_us;
    // Wakes for the earliest pending action or outgoing byte, but no later than kMaxWait_us.
    if (!pending_.empty()) next = std::min(next, pending_.front().at_us);
    if (!out_.empty()) next = std::min(next, out_.front().due_us);
    const uint64_t wait = next > now ? next - now : 0;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000),
                           static_cast<long>(wait % 1'000'000) * 1000};
    pollfd pfd{master_, POLLIN, 0};
    // ppoll takes a timespec, so waits shorter than a millisecond are kept rather than rounded to
    // poll's milliseconds.
    const int ready = ppoll(&pfd, 1, &timeout, nullptr);
    if (ready > 0 && (pfd.revents & POLLIN) != 0) {
      ReadInput();
    } else if (ready > 0) {
      // Hung up or in error: should not happen while we hold the slave; do not spin.
      usleep(10'000);
    }
  }
}

}  // namespace sim
