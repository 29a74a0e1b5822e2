// Small firmware files written for tests, and deterministic data to fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes an S-record file of `data` at `base` with records of 16 bytes, with 2-, 3- or 4-byte
// addresses (S1, S2 or S3), and returns its path (in `folder`).
std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<uint8_t>& data, uint32_t base, int addr_bytes);
// The same for several pieces of data, their records in the order given (not sorted), each
// record of `record_bytes` data bytes (the last of a piece may be shorter).
struct DataPiece {
  uint32_t base;
  std::vector<uint8_t> data;
};
std::string WriteSRecords(const std::string& folder, const std::string& name,
                          const std::vector<DataPiece>& pieces, int addr_bytes,
                          size_t record_bytes = 16);

// Deterministic test data.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
