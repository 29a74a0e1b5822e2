// Ports that pass everything to other ports and note every platform read: how many bytes
// were asked for and how many came.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "platform/SerialLine.h"

// One entry per Read on a wrapped line: the count asked for and the count returned. It prints as
// "got/asked", so a failed comparison of two vectors shows each read as, for example, "3/5".
struct PlatformRead {
  size_t asked;
  size_t got;
  bool operator==(const PlatformRead&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const PlatformRead& read) {
    return out << read.got << "/" << read.asked;
  }
};

// Wraps each line that the inner ports hand out. Every Read through those lines is appended to
// `reads` in call order, whichever line made it. The inner ports object must outlive this one.
class RecordingPorts final : public platform::SerialPorts {
 public:
  explicit RecordingPorts(platform::SerialPorts& inner) : inner_(inner) {}
  platform::PortOpening Open(std::string_view name) override {
    platform::PortOpening opening = inner_.Open(name);
    // A failed opening has a null line and is passed through unwrapped, with its report unchanged.
    if (opening.line) opening.line = std::make_unique<Line>(std::move(opening.line), reads);
    return opening;
  }
  std::vector<PlatformRead> reads;

 private:
  class Line final : public platform::SerialLine {
   public:
    Line(std::unique_ptr<platform::SerialLine> inner, std::vector<PlatformRead>& reads)
        : inner_(std::move(inner)), reads_(reads) {}
    bool Configure(const platform::LineSettings& settings) override {
      return inner_->Configure(settings);
    }
    void Purge() override { inner_->Purge(); }
    size_t Read(uint8_t* dst, size_t count) override {
      const size_t got = inner_->Read(dst, count);
      // Recorded after the inner read returns, so a read that timed out with nothing is still
      // noted, as {count, 0}.
      reads_.push_back({count, got});
      return got;
    }
    bool Write(const uint8_t* src, size_t count) override { return inner_->Write(src, count); }
    bool HungUp() const override { return inner_->HungUp(); }

   private:
    std::unique_ptr<platform::SerialLine> inner_;
    // This refers to the owner's vector, so the RecordingPorts must outlive every line it opened.
    std::vector<PlatformRead>& reads_;
  };
  platform::SerialPorts& inner_;
};
