/*
 * Builds seeded S-record firmware files, drives many fault-injected upgrades through the fixture's
 * window, and sorts each run's ending into a SoakTally. Firmware lays out the records,
 * WriteSRecords turns them into text, and SetUp writes one narrow and one wide file into a
 * temporary folder. RunSoak then loads either those files or the example files. For each run it
 * derives the mode, the reading comparison, the fault rate and the seed from the run index,
 * upgrades, and classifies the result. Report prints the tally, and TearDown removes the folder.
 */
#include "soak/Soak.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "support/TempFolder.h"

namespace {

// One S-record's load address and its data bytes.
struct Record {
  uint32_t address;
  std::vector<uint8_t> data;
};

// One S-record line: type, count, address (`width` bytes, high first), data, sum.
std::string SRecordLine(char type, int width, uint32_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body;
  // The count covers the address bytes, the data and the checksum byte: width 2 with 16 data bytes
  // gives 19 (0x13).
  body.push_back(static_cast<uint8_t>(width + data.size() + 1));
  // High byte first: width 3 and address 0x010000 push 0x01, 0x00, 0x00.
  for (int i = width - 1; i >= 0; --i) body.push_back(static_cast<uint8_t>(address >> (8 * i)));
  body.insert(body.end(), data.begin(), data.end());
  uint8_t sum = 0;
  std::string line = {'S', type};
  char hex[3];
  for (const uint8_t byte : body) {
    sum = static_cast<uint8_t>(sum + byte);
    std::snprintf(hex, sizeof hex, "%02X", byte);
    line += hex;
  }
  // The checksum is the ones' complement of the low byte of the sum of count, address and data
  // bytes.
  std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(~sum));
  return line + hex;
}

void WriteSRecords(const std::string& path, int width, const std::vector<Record>& records) {
  std::ofstream out(path, std::ios::binary);
  // A fixed header record is written verbatim before any data.
  out << "S00600004844521B\n";
  // Width 2 uses the S1 data and S9 end types; any other width uses S2 and S8.
  const char data_type = width == 2 ? '1' : '2';
  const char end_type = width == 2 ? '9' : '8';
  for (const Record& record : records) {
    out << SRecordLine(data_type, width, record.address, record.data) << '\n';
  }
  // The end record carries no data at address 0: for width 2 the body is 03 00 00, its sum is
  // 0x03, and the line is S9030000FC.
  out << SRecordLine(end_type, width, 0, {}) << '\n';
}

// The identification block and then `count` bytes of code in 16-byte records from
// `code_at`, with one record left out (a gap) and a short last record.
std::vector<Record> Firmware(uint32_t id_at, uint32_t code_at, int records, uint32_t seed) {
  // Seeding the generator makes every call with the same seed produce the same code bytes.
  std::mt19937 rng(seed);
  // 48 bytes: four set header bytes, twelve zeros, then the 16-character model and the
  // 16-character version strings.
  std::vector<uint8_t> id(48, 0x00);
  const char* model = "SOAK-UPS 1000VA ";
  const char* version = "FW 9.99 SOAK    ";
  id[0] = 0x55, id[1] = 0x50, id[2] = 0x53, id[3] = 0x01;
  for (int i = 0; i < 16; ++i) {
    id[16 + i] = static_cast<uint8_t>(model[i]);
    id[32 + i] = static_cast<uint8_t>(version[i]);
  }
  std::vector<Record> out;
  // The block goes out as three 16-byte records at id_at, id_at+16 and id_at+32.
  for (uint32_t k = 0; k < 3; ++k) {
    out.push_back(
        {id_at + 16 * k, std::vector<uint8_t>(id.begin() + 16 * k, id.begin() + 16 * (k + 1))});
  }
  for (int r = 0; r < records; ++r) {
    // With 96 records, record 32 is skipped, so code_at+0x200..0x20F stays absent from the file.
    if (r == records / 3) continue;  // a gap
    // With 96 records, the last one starts at code_at+0x5F0 and holds 7 bytes; for the narrow file
    // that ends at 0x46F6, inside 0x4000-0x47FF.
    std::vector<uint8_t> data(r == records - 1 ? 7 : 16);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(rng());
    // The address follows r rather than the output position, so the skipped record leaves a hole.
    out.push_back({code_at + 16 * static_cast<uint32_t>(r), std::move(data)});
  }
  return out;
}

sim::UpsConfig NarrowUps(SoakFirmware firmware) {
  sim::UpsConfig config;
  // Only the generated narrow firmware narrows the range; the example files keep the range
  // UpsConfig starts with.
  if (firmware == SoakFirmware::kGenerated) config.range = {0x4000, 0x47FF};
  config.erase_time_ms = 500;
  return config;
}

sim::UpsConfig WideUps() {
  sim::UpsConfig config;
  config.mode_byte = 0x10;
  config.inquiry_bytes = 6;
  config.range = {0x000000, 0x01FFFF};
  // The first 16 KiB is excluded; the generated wide file's block at 0x008000 lies above it.
  config.excluded = sim::AddressRange{0x000000, 0x003FFF};
  config.wide_sum = sim::WideSum::kAcceptAny;
  config.erase_time_ms = 500;
  return config;
}

// The failure statuses the soak draws from.
constexpr const char* kStatusFaults[] = {"failed", "busy", "vpp", "unknown-status", "wrong-file"};
// The fault rate of each kind per matching request, by run.
constexpr double kRates[] = {0.0, 0.01, 0.04, 0.12};

}  // namespace

void WriteSoakFirmware(const std::string& path, int address_bytes, uint32_t id_at, uint32_t code_at,
                       int records, uint32_t seed) {
  WriteSRecords(path, address_bytes, Firmware(id_at, code_at, records, seed));
}

const char* SoakFaultName(SoakFault kind) {
  switch (kind) {
    case SoakFault::kSilence:
      return "silence";
    case SoakFault::kNak:
      return "NAK";
    case SoakFault::kWrongSum:
      return "wrong sum";
    case SoakFault::kStrayByte:
      return "stray byte";
    case SoakFault::kCutReply:
      return "cut reply";
    case SoakFault::kLateReply:
      return "late reply";
    case SoakFault::kFailureStatus:
      return "failure status";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

uint64_t SoakTally::FaultsInjected() const {
  uint64_t total = 0;
  for (const uint64_t n : faults) total += n;
  return total;
}

std::string SoakTally::Report() const {
  std::ostringstream out;
  out << "runs " << runs << ", blue " << blue << ", red " << red << ", silent corruptions "
      << silent_corruptions << ", blue without the UPS's verdict and its start held back "
      << unconfirmed_blue << ", hangs " << unended << ", refused without red " << not_started_blue
      << "\nfaults injected " << FaultsInjected() << ":";
  // Each index is cast back to SoakFault for its name, so the counts print in enum order.
  for (size_t k = 0; k < kSoakFaultKinds; ++k) {
    out << (k == 0 ? " " : ", ") << SoakFaultName(static_cast<SoakFault>(k)) << " " << faults[k];
  }
  out << "\nendings:\n";
  for (const auto& [ending, count] : endings) out << "  " << count << "  " << ending << '\n';
  if (!first_problem.empty()) out << "first problem: " << first_problem << '\n';
  return out.str();
}

// Both files have 96 records: the narrow one with 2-byte addresses from seed 7, the wide one with
// 3-byte addresses from seed 8.
void SoakFixture::SetUp() {
  SimRunFixture::SetUp();
  temp_dir_ = MakeTempFolder("upsfw-soak-");
  ASSERT_FALSE(temp_dir_.empty());
  narrow_file_ = temp_dir_ + "/soak-narrow.s19";
  wide_file_ = temp_dir_ + "/soak-wide.s19";
  WriteSoakFirmware(narrow_file_, 2, 0x4000, 0x4100, 96, 7);
  WriteSoakFirmware(wide_file_, 3, 0x008000, 0x010000, 96, 8);
}

void SoakFixture::TearDown() {
  // The error_code overload reports a failed removal instead of throwing.
  std::error_code ignored;
  std::filesystem::remove_all(temp_dir_, ignored);
  SimRunFixture::TearDown();
}

// Each address of the range outside the excluded part must hold its listed byte, or 0xFF where the
// listing has none. A mismatch is tolerated only at offsets below held_bytes that read 0xFF: with
// held_bytes 2, offsets 0 and 1 may stay erased.
bool SoakFixture::OnlyHeldBytesDiffer(const sim::UpsConfig& config) const {
  const auto expected = ListingBytes();
  const std::vector<uint8_t>& flash = ups->Model().Flash();
  for (uint32_t address = config.range.first; address <= config.range.last; ++address) {
    if (config.excluded && config.excluded->Contains(address)) continue;
    const auto listed = expected.find(address);
    const uint8_t want = listed != expected.end() ? listed->second : 0xFF;
    // Flash is indexed from the start of the range, not from address 0.
    const uint32_t offset = address - config.range.first;
    if (flash[offset] == want) continue;
    if (offset >= config.held_bytes || flash[offset] != 0xFF) return false;
  }
  return true;
}

// Run i is wide when odd, reads back when (i/2) is even, and takes rate kRates[(i/4)%4]. Run 13 is
// wide, reads back, at 0.12; run 6 is narrow, without reading, at 0.01; runs 0-3 inject nothing.
SoakTally SoakFixture::RunSoak(int runs, uint32_t seed, SoakFirmware firmware) {
  SoakTally tally;
  for (int i = 0; i < runs; ++i) {
    const bool wide = i % 2 == 1;
    const bool read_comparison = (i / 2) % 2 == 0;
    const double rate = kRates[(i / 4) % std::size(kRates)];
    // Unsigned arithmetic wraps modulo 2^32, so any seed gives a defined run seed.
    const uint32_t run_seed = seed * 100'003u + static_cast<uint32_t>(i);

    sim::UpsConfig config = wide ? WideUps() : NarrowUps(firmware);
    config.seed = run_seed;
    constexpr sim::FaultKind kLineKinds[] = {sim::FaultKind::kSilence,  sim::FaultKind::kNak,
                                             sim::FaultKind::kBadSum,   sim::FaultKind::kStrayByte,
                                             sim::FaultKind::kCutReply, sim::FaultKind::kLateReply};
    for (const sim::FaultKind kind : kLineKinds) {
      sim::FaultRule rule;
      rule.kind = kind;
      rule.rate = rate;
      config.faults.push_back(rule);
    }
    std::string error;
    // The failure status kind is picked by run_seed modulo 5.
    const char* status = kStatusFaults[run_seed % std::size(kStatusFaults)];
    std::optional<sim::FaultRule> status_rule = sim::ParseFaultRule(status, &error);
    if (!status_rule) {
      ADD_FAILURE() << status << ": " << error;
      // A status that does not parse stops the soak, returning the runs tallied so far.
      return tally;
    }
    // Failure statuses end a run at once: rarer, so that faulty runs still reach the end.
    status_rule->rate = rate / 4;
    config.faults.push_back(*status_rule);

    std::string file;
    if (firmware == SoakFirmware::kExamples) {
      file = ExampleFile(wide ? "ups-wide.s19" : "ups-demo.s19");
    } else {
      file = wide ? wide_file_ : narrow_file_;
    }

    // Each run starts from a closed port, as a technician's next upgrade would: "&Close"
    // when it is open, or when a failed reopening left the button saying "&Close".
    if (form->ComOpened || !form->OpenOnClick) form->BUT_OPEN->Click();
    // Cleared so that the run's result reflects only this run's status lines and message boxes.
    status_history.clear();
    boxes.clear();
    const RunResult run = Upgrade(file, config, read_comparison);

    ++tally.runs;
    // Adds the model's hit count for each of the seven kinds, by index, after the run.
    for (size_t k = 0; k < kSoakFaultKinds; ++k) tally.faults[k] += ups->Model().Faults().Hits(k);
    const bool red = run.colour == clRed;
    std::ostringstream where;
    where << "run " << i << " (seed " << run_seed << ", " << (wide ? "wide" : "narrow")
          << (read_comparison ? ", reading comparison" : "") << ", rate " << rate << "): ";
    // The checks go in order: not started, never ended, red, blue with matching memory,
    // unconfirmed blue, then silent corruption.
    if (!run.started) {
      // "&Upgrade" did not get a run going (the negotiation failed).
      ++tally.endings[std::string(red ? "red" : "blue") + " (not started): " + run.status];
      if (red) {
        ++tally.red;
      } else {
        ++tally.not_started_blue;
        if (tally.first_problem.empty()) tally.first_problem = where.str() + "refused in blue";
      }
      continue;
    }
    if (!run.ended) {
      ++tally.unended;
      if (tally.first_problem.empty()) tally.first_problem = where.str() + "still running";
      continue;
    }
    ++tally.endings[std::string(red ? "red: " : "blue: ") + run.status];
    if (red) {
      ++tally.red;
      continue;
    }
    ++tally.blue;
    // Blue with memory matching the file is the passing ending.
    if (run.memory_matches) continue;
    // A 2-byte run shows "UPS: Upgrade OK!" as soon as its checksum comparison request is
    // written, without the UPS's verdict. A UPS that did not confirm the image keeps its
    // first bytes (its start) back: that ending is unconfirmed, not silent, as long as the
    // rest of the memory holds the file.
    if (!wide && run.status == "UPS: Upgrade OK!" && OnlyHeldBytesDiffer(config)) {
      ++tally.unconfirmed_blue;
      continue;
    }
    // Every silent corruption is counted, but first_problem describes only the first one.
    ++tally.silent_corruptions;
    if (tally.first_problem.empty()) {
      tally.first_problem = where.str() + run.status + ", " + run.first_difference;
    }
  }
  return tally;
}
