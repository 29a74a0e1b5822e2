#include "commands/QueuedOutput.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/StandardStreams.h"

namespace {

// Kept text beyond this (a run of days with a reader that never reads) is dropped.
constexpr size_t kMaxKeptBytes = size_t{64} << 20;

struct Chunk {
  int fd;
  std::string text;
  bool replaceable;
};

}  // namespace

struct OutputPump::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Chunk> queue;
  size_t queued_bytes = 0;
  bool writing = false;
  std::map<int, int> failed;  // files that take no more, with the errno of the failed write
  std::chrono::steady_clock::time_point last_taken = std::chrono::steady_clock::now();
  std::thread thread;

  void Run() {
    platform::TakeNoSignalsInThisThread();
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return !queue.empty(); });
      Chunk chunk = std::move(queue.front());
      queue.pop_front();
      queued_bytes -= chunk.text.size();
      writing = true;
      const bool skip = failed.contains(chunk.fd);
      lock.unlock();
      const int failure = skip ? 0 : platform::WriteAll(chunk.fd, chunk.text);
      lock.lock();
      writing = false;
      if (failure != 0) failed.emplace(chunk.fd, failure);
      last_taken = std::chrono::steady_clock::now();
      changed.notify_all();
    }
  }
};

OutputPump::OutputPump() : shared_(std::make_shared<Shared>()) {
  // The thread holds the shared state, so that it may outlive the pump while a reader that
  // never reads keeps its last write waiting.
  shared_->thread = std::thread([shared = shared_] { shared->Run(); });
}

OutputPump::~OutputPump() { shared_->thread.detach(); }

void OutputPump::Queue(int fd, std::string text, bool replaceable) {
  if (text.empty()) return;
  std::lock_guard lock(shared_->mutex);
  if (shared_->failed.contains(fd)) return;
  // Only the last text of the queue is replaced, so that the order of the texts on a file
  // shared by both outputs stays as it was written.
  if (replaceable && !shared_->queue.empty() && shared_->queue.back().replaceable &&
      shared_->queue.back().fd == fd) {
    Chunk& last = shared_->queue.back();
    shared_->queued_bytes = shared_->queued_bytes - last.text.size() + text.size();
    last.text = std::move(text);
    return;
  }
  if (!replaceable && shared_->queued_bytes + text.size() > kMaxKeptBytes) return;
  shared_->queued_bytes += text.size();
  shared_->queue.push_back(Chunk{fd, std::move(text), replaceable});
  shared_->changed.notify_all();
}

OutputPump::DrainEnd OutputPump::Drain(std::chrono::milliseconds idle_limit,
                                       const std::function<bool()>& give_up) {
  // What asks to give up (a signal handler's flag) cannot wake the wait: it is asked this often.
  constexpr std::chrono::milliseconds kGiveUpPoll{10};
  std::unique_lock lock(shared_->mutex);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (shared_->queue.empty() && !shared_->writing) return DrainEnd::kWritten;
    if (give_up && give_up()) return DrainEnd::kGivenUp;
    const auto deadline = std::max(shared_->last_taken, start) + idle_limit;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return DrainEnd::kReaderIdle;
    shared_->changed.wait_until(lock, give_up ? std::min(deadline, now + kGiveUpPoll) : deadline);
  }
}

int OutputPump::Failure(int fd) const {
  std::lock_guard lock(shared_->mutex);
  const auto failed = shared_->failed.find(fd);
  return failed != shared_->failed.end() ? failed->second : 0;
}

void QueuedOutput::FlushReplaceable() {
  pump_->Queue(fd_, std::move(pending_), true);
  pending_.clear();
}

QueuedOutput::int_type QueuedOutput::overflow(int_type ch) {
  if (!traits_type::eq_int_type(ch, traits_type::eof())) pending_ += traits_type::to_char_type(ch);
  return traits_type::not_eof(ch);
}

std::streamsize QueuedOutput::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<size_t>(count));
  return count;
}

int QueuedOutput::sync() {
  pump_->Queue(fd_, std::move(pending_), false);
  pending_.clear();
  return 0;
}

void FlushReplaceable(std::ostream& out) {
  if (auto* queued = dynamic_cast<QueuedOutput*>(out.rdbuf())) {
    queued->FlushReplaceable();
  } else {
    out << std::flush;
  }
}
