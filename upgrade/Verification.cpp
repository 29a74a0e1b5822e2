#include "upgrade/Verification.h"

#include <algorithm>
#include <utility>

void TVerification::Accept() {
  if (Pending.Data.empty()) return;
  Accepted.push_back(std::move(Pending));
  Pending = {};
}

uint64_t TVerification::BytesSent() const {
  uint64_t bytes = 0;
  for (const TSentPacket& packet : Accepted) bytes += packet.Data.size();
  return bytes;
}

uint64_t TVerification::BytesSentIn(uint64_t first, uint64_t count) const {
  const uint64_t end = first + count;
  uint64_t bytes = 0;
  for (const TSentPacket& packet : Accepted) {
    const uint64_t from = std::max<uint64_t>(packet.Address, first);
    const uint64_t to = std::min<uint64_t>(packet.Address + packet.Data.size(), end);
    if (from < to) bytes += to - from;
  }
  return bytes;
}

bool TVerification::LeftUnverified() const {
  // A block read-back given up after the last programmed byte has been compared left only
  // addresses that nothing was written to.
  return ReadBack != TReadBackState::kNotRun && BytesVerified != BytesSent();
}

std::string TVerification::NotVerifiedText() const {
  const std::string counts =
      std::to_string(BytesVerified) + " of " + std::to_string(BytesSent()) + " programmed bytes";
  const std::string again = "; run the upgrade again";
  // Memory that read back different is no UPS that cannot read back.
  if (Mismatches > 0) {
    return "Not verified: the UPS's memory read back different from the file " +
           std::to_string(Mismatches) + (Mismatches == 1 ? " time" : " times") +
           " and the read-back stopped after " + counts +
           " matched, though it confirmed the checksum" + again;
  }
  switch (ReadBack) {
    case TReadBackState::kRefused:
      return "Not verified: the UPS refused the read-back after " + counts +
             " matched, though it confirmed the checksum" + again +
             " (without Reading Comparison if this UPS cannot read back)";
    case TReadBackState::kUnanswered:
      return "Not verified: the UPS stopped answering the read-back after " + counts +
             " matched, though it confirmed the checksum" + again;
    default:
      // What a read-back cannot show: bytes at the start of the area, which the UPS keeps
      // back until the checksum comparison, sent in a packet of which nothing else showed
      // that it was written.
      return "Not verified: the first bytes of the UPS's area read back erased (it keeps them "
             "back until it confirms the checksum) and nothing else in their packet showed that "
             "it was written; " +
             counts + " matched, and the UPS confirmed the checksum";
  }
}

std::vector<TReadRequest> PlanReadBack(const std::vector<TSentPacket>& accepted,
                                       uint8_t max_bytes) {
  std::vector<TReadRequest> requests;
  if (max_bytes == 0) return requests;
  for (size_t packet = 0; packet < accepted.size(); ++packet) {
    const TSentPacket& sent = accepted[packet];
    for (size_t offset = 0; offset < sent.Data.size(); offset += max_bytes) {
      const size_t count = std::min<size_t>(max_bytes, sent.Data.size() - offset);
      requests.push_back({static_cast<uint32_t>(sent.Address + offset), static_cast<uint8_t>(count),
                          packet, offset});
    }
  }
  return requests;
}
