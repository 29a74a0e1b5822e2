// What a run had the UPS program, and how much of it the read-back found there.
//
// Programming keeps every program packet that the UPS accepted. The read-back of runs with 3-
// or 4-byte addresses asks for exactly those bytes back, packet by packet, so that with
// "Reading Comparison" ticked no byte that went out escapes the comparison, whatever the
// record type, the order of the listing's lines, the ranges the UPS keeps out or which line
// comes first. A run whose read-back ran may end blue only when every accepted byte was read
// back and compared equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data bytes of one program packet and the address of the first of them.
struct TSentPacket {
  uint32_t Address = 0;
  std::vector<uint8_t> Data;
};

// One read back request: `Count` bytes from `Address`, which must hold the data of accepted
// packet `Packet` from its byte `Offset` on.
struct TReadRequest {
  uint32_t Address = 0;
  uint8_t Count = 0;
  size_t Packet = 0;
  size_t Offset = 0;
};

// How far the read-back of a run got.
enum class TReadBackState : uint8_t {
  kNotRun,      // "Reading Comparison" was not ticked, or the run ended before the read-back
  kReading,     // under way
  kComplete,    // every request (or every block) compared equal
  kRefused,     // given up: the UPS answered read back requests with NAKs
  kUnanswered,  // given up: the UPS stopped answering
};

struct TVerification {
  TSentPacket Pending;                // the program packet last sent, until it is accepted
  std::vector<TSentPacket> Accepted;  // every program packet accepted in the run, in order
  TReadBackState ReadBack = TReadBackState::kNotRun;
  std::vector<TReadRequest> Requests;  // the read-back's requests, planned as it starts
  size_t NextRequest = 0;              // the request outstanding, or the next to send
  uint64_t BytesVerified = 0;          // accepted bytes read back and compared equal
  uint32_t Mismatches = 0;             // read back replies that differed from what was sent

  // The pending packet was accepted: it joins the accepted ones (nothing when none is
  // pending, so that a packet is never taken twice).
  void Accept();
  // The data bytes of all accepted packets.
  uint64_t BytesSent() const;
  // The accepted data bytes whose addresses lie in [first, first + count).
  uint64_t BytesSentIn(uint64_t first, uint64_t count) const;
  // The read-back ran and did not find every accepted byte as it was sent (a read-back given
  // up after that counts as done).
  bool LeftUnverified() const;
  // The red line for a run whose UPS confirmed the checksum although its read-back left bytes
  // unverified: how far the read-back got, why it stopped, and what to do.
  std::string NotVerifiedText() const;
};

// The accepted packets as read back requests of at most `max_bytes` bytes each, in the order
// the packets were accepted.
std::vector<TReadRequest> PlanReadBack(const std::vector<TSentPacket>& accepted, uint8_t max_bytes);
