/*
 * Gathers request frames from the fake line byte by byte and answers each with the next queued
 * reply. ScriptedLine wires such a device to COM1 on a virtual clock and installs both for the
 * test.
 */
#include "support/ScriptedDevice.h"

#include <algorithm>

#include "serial/Protocol.h"

void ScriptedDevice::OnReceive(platform::FakeLine& line, const std::vector<uint8_t>& bytes,
                               const std::vector<uint64_t>& arrival_us, bool noise) {
  if (noise) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (partial_.empty() && bytes[i] != protocol::kStartByte) continue;
    partial_.push_back(bytes[i]);
    if (partial_.size() < protocol::kHeaderBytes) continue;
    // A frame is complete at kHeaderBytes, plus the count in its third byte, plus one more byte.
    if (partial_.size() < protocol::kHeaderBytes + partial_[2] + 1u) continue;
    requests.push_back(partial_);
    request_times_us.push_back(arrival_us[i]);
    partial_.clear();
    // on_request runs before a reply is taken, so a callback that queues a reply answers this same
    // request.
    if (on_request) on_request(requests.back());
    if (replies_.empty()) continue;
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    if (!reply.bytes.empty()) {
      line.DeviceSend(reply.bytes, arrival_us[i] + uint64_t{reply.delay_ms} * 1000);
    }
  }
}

ScriptedLine::ScriptedLine() {
  line.AttachDevice(&device);
  ports.Attach("COM1", line);
  platform::SetClock(&clock);
  platform::SetPorts(&ports);
}

ScriptedLine::~ScriptedLine() {
  platform::SetPorts(nullptr);
  platform::SetClock(nullptr);
}

void ScriptedLine::KeepBabbling(uint8_t value) {
  constexpr uint64_t kAhead_us = 600'000'000;
  const uint64_t now = clock.Now_us();
  // Starting at the later of the old babble's end and now keeps the bytes back to back without
  // overlap. At 1,000 µs a byte, a first call at time 0 queues 600,000 bytes.
  const uint64_t from = std::max(babble_end_us_, now);
  const uint64_t byte_us = platform::FakeLine::ByteTime_us(line.DeviceBaud());
  const uint64_t bytes = (now + kAhead_us - from) / byte_us;
  if (bytes > 0) babble_end_us_ = line.DeviceSend(std::vector<uint8_t>(bytes, value), from);
}
