// Firmware files for the benchmarks: random data in 16-byte S-records (S1 or S2), with the
// identification where the reader looks for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline std::string Hex2(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

inline std::string SRecord(char kind, uint32_t address, int address_bytes, const uint8_t* data,
                           size_t n) {
  std::vector<uint8_t> body;
  body.push_back(static_cast<uint8_t>(address_bytes + n + 1));
  for (int i = address_bytes - 1; i >= 0; --i)
    body.push_back(static_cast<uint8_t>(address >> (8 * i)));
  body.insert(body.end(), data, data + n);
  unsigned sum = 0;
  std::string line = std::string("S") + kind;
  for (uint8_t b : body) {
    sum += b;
    line += Hex2(b);
  }
  return line + Hex2(~sum & 0xFF) + "\n";
}

// The reader takes the file identification from the first record at 0x4000 or 0x8000, the
// model text 16 bytes on and the version text 32 bytes on.
inline constexpr uint32_t kIdentityBlocks[] = {0x4000, 0x8000};
inline constexpr uint8_t kBenchFileId[4] = {0x55, 0x50, 0x53, 0x01};
inline constexpr char kBenchModel[] = "UPS-BENCH 1000VA";
inline constexpr char kBenchVersion[] = "FW 9.99 BENCH   ";

// Writes `bytes` of random data from `base` in 16-byte records (S1 for 2-byte addresses, S2
// for 3) with an S0 header and an end record. The identification goes to the first identity
// block inside the data; the address it went to is returned (0: no block lies inside).
inline uint32_t WriteFirmware(const std::string& path, uint32_t base, int address_bytes,
                              size_t bytes) {
  std::vector<uint8_t> image(bytes);
  uint32_t x = 12345;
  for (uint8_t& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  uint32_t identity = 0;
  for (const uint32_t block : kIdentityBlocks) {
    if (block >= base && block + 48 <= base + bytes) {
      identity = block;
      uint8_t* at = image.data() + (block - base);
      std::memcpy(at, kBenchFileId, 4);
      std::memset(at + 4, 0, 12);
      std::memcpy(at + 16, kBenchModel, 16);
      std::memcpy(at + 32, kBenchVersion, 16);
      break;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const uint8_t header[] = {'b', 'e', 'n', 'c', 'h'};
  out << SRecord('0', 0, 2, header, sizeof header);
  for (size_t at = 0; at < bytes; at += 16) {
    out << SRecord(address_bytes == 2 ? '1' : '2', base + static_cast<uint32_t>(at), address_bytes,
                   image.data() + at, std::min<size_t>(16, bytes - at));
  }
  out << SRecord(address_bytes == 2 ? '9' : '8', 0, address_bytes, nullptr, 0);
  return identity;
}

}  // namespace bench
