// Standard output and error of an upgrade run that never make the run wait: what the run
// prints is handed to a writer thread, which writes it when the reader takes it. A reader
// that is slow, stuck or gone (a pager on its first page, a full pipe, a closed pipe, a full
// disk) costs the run nothing. Text that is flushed as replaceable (the progress) is
// replaced by the next such text while it still waits; everything else is kept and written
// in order. A file that cannot be written any more (a closed pipe, /dev/full) takes no more
// text; the run goes on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

// The writer thread and its queue, for one open file (standard output and error share one
// when they are the same file, so that their lines keep their order there).
class OutputPump {
 public:
  OutputPump();
  // Lets the thread go on (detached) when it is still writing: call Drain first.
  ~OutputPump();
  OutputPump(const OutputPump&) = delete;
  OutputPump& operator=(const OutputPump&) = delete;

  // Queues `text` for `fd`. A replaceable text replaces the last text queued for `fd` when
  // that is replaceable too and not yet being written.
  void Queue(int fd, std::string text, bool replaceable);
  // How a drain ended.
  enum class DrainEnd {
    kWritten,     // nothing is left: all written, or the file takes no more
    kReaderIdle,  // the reader took nothing for the idle limit
    kGivenUp,     // the caller gave up
  };
  // Waits until everything queued is written or can no longer be, until the reader has taken
  // nothing for `idle_limit`, or until `give_up` (asked every few milliseconds) says so.
  DrainEnd Drain(std::chrono::milliseconds idle_limit,
                 const std::function<bool()>& give_up = nullptr);
  // Why `fd` took no more: the errno of the write that failed; 0 while none did.
  int Failure(int fd) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// A stream buffer for one file descriptor that hands what is flushed to a pump.
class QueuedOutput : public std::streambuf {
 public:
  QueuedOutput(std::shared_ptr<OutputPump> pump, int fd) : pump_(std::move(pump)), fd_(fd) {}
  ~QueuedOutput() override { sync(); }
  // Hands what was written since the last flush over as replaceable text.
  void FlushReplaceable();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  std::shared_ptr<OutputPump> pump_;
  int fd_;
  std::string pending_;
};

// Flushes `out`: as replaceable text when it is queued output, else as usual.
void FlushReplaceable(std::ostream& out);
