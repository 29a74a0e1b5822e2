#include "commands/CheckedOutput.h"

#include <array>
#include <iostream>
#include <streambuf>
#include <string_view>

#include "platform/StandardStreams.h"
#include "platform/SystemErrorText.h"

namespace {

// The status of a command whose answer was lost: that of a command that failed.
constexpr int kOutputFailed = 1;

// A stream buffer that writes to one file descriptor and keeps the reason of the first write
// that failed; after it, nothing more is written.
class CheckedBuffer : public std::streambuf {
 public:
  explicit CheckedBuffer(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  // The errno of the write that failed; 0 while none did.
  int Failure() const { return failure_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!WritePending()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return WritePending() ? 0 : -1; }

 private:
  bool WritePending() {
    const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (failure_ == 0) failure_ = platform::WriteAll(fd_, pending);
    return failure_ == 0;
  }
  int fd_;
  int failure_ = 0;
  std::array<char, 8192> buffer_{};
};

}  // namespace

int WithCheckedStandardOutput(const std::function<int()>& command, std::ostream& err) {
  CheckedBuffer buffer(platform::kStandardOutput);
  std::streambuf* const earlier = std::cout.rdbuf(&buffer);
  int status = command();
  std::cout.flush();
  std::cout.rdbuf(earlier);
  std::cout.clear();
  // A reader that went away (a closed pipe, as `| head` leaves) wanted no more: that is no
  // failure of the command. (POSIX ends the program by SIGPIPE first unless it is ignored;
  // Windows fails the write.)
  if (buffer.Failure() != 0 && !platform::ReaderWentAway(buffer.Failure())) {
    err << "upsfw-cli: error writing standard output: "
        << platform::SystemErrorText(buffer.Failure()) << "\n";
    if (status == 0) status = kOutputFailed;
  }
  return status;
}
