/*
 * Writes Motorola S-record text. Each piece is cut into records of at most record_bytes data bytes
 * at rising addresses, and a terminator of the matching kind ends the file.
 */
#include "support/FirmwareFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<uint8_t>& data, uint32_t base, int addr_bytes) {
  return WriteSRecords(folder, name, std::vector<DataPiece>{{base, data}}, addr_bytes);
}

std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<DataPiece>& pieces, int addr_bytes,
                          size_t record_bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream file(path);
  const auto record = [&](const char* kind, uint32_t address, const uint8_t* bytes, size_t n) {
    // The count byte covers the address, the data and the checksum: 2 address bytes and 16 data
    // bytes give 0x13.
    std::vector<uint8_t> body = {static_cast<uint8_t>(addr_bytes + n + 1)};
    for (int i = addr_bytes - 1; i >= 0; --i)
      body.push_back(static_cast<uint8_t>(address >> (8 * i)));
    body.insert(body.end(), bytes, bytes + n);
    unsigned sum = 0;
    char hex[4];
    file << kind;
    for (const uint8_t b : body) {
      sum += b;
      std::snprintf(hex, sizeof hex, "%02X", b);
      file << hex;
    }
    // The checksum is the ones' complement of the low byte of the sum of count, address and data:
    // the terminator with 2-byte addresses sums to 3, so it ends in FC, giving S9030000FC.
    std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
    file << hex << '\n';
  };
  for (const auto& [base, data] : pieces) {
    for (size_t offset = 0; offset < data.size(); offset += record_bytes) {
      record(addr_bytes == 2   ? "S1"
             : addr_bytes == 3 ? "S2"
                               : "S3",
             base + static_cast<uint32_t>(offset), data.data() + offset,
             std::min<size_t>(record_bytes, data.size() - offset));
    }
  }
  record(addr_bytes == 2 ? "S9" : addr_bytes == 3 ? "S8" : "S7", 0, nullptr, 0);
  return path;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}
