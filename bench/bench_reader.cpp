// The firmware file reader against srec_cat on the same files, whole process against whole
// process: `upsfw-cli show FILE` (the headless window, the file loaded and its listing
// printed) against `srec_cat FILE -o /dev/null`, both started directly, without a shell, and
// timed from spawn to exit (wall time; CPU time and peak resident set from wait4 beside it).
// The runs take turns, and each figure is the best of several runs.
//
// When UPSFW_BENCH_BEFORE_CLI names the upsfw-cli of an earlier tree, it runs in the same
// turns on the same files. Beside the 64 KiB figures, the peak of a program that links Qt Core
// and does nothing else (upsfw_bench_bare_core): what any program of ours starts from.
//
// Beside them, labelled as such, the reader alone as an in-process call (file to listing, CPU
// time of this process): what our code takes without a program's start.
//
// For each size and format, srec_cat writes a file of random data (32 data bytes a record).
// Intel HEX files above 64 KiB need extended address records, which the listing cannot hold:
// srec_cat reads its own file, upsfw the same file without those records (the same data
// records, line for line).
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessTime.h"
#include "firmware/FileReader.h"

namespace {

constexpr int kRuns = 5;

// CPU time of this process.
double OwnMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The file without extended address records (":02000004..." and ":02000002...").
void WithoutExtendedAddresses(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);  // line by line: this program stays small
  std::ofstream out(to, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(":02000004", 0) == 0 || line.rfind(":02000002", 0) == 0) continue;
    out << line << '\n';
  }
}

struct InProcess {
  double ms = 1e30;
  int lines = 0;
  bool loaded = false;
};

InProcess TimeReaderCall(const std::string& path, FirmwareFormat format) {
  InProcess best;
  for (int run = 0; run < kRuns; ++run) {
    TLineStore listing;
    FirmwareIdentity identity{};
    const double start = OwnMs();
    const FirmwareReadResult result = ReadFirmwareFile(path, format, listing, identity);
    best.ms = std::min(best.ms, OwnMs() - start);
    best.lines = listing.Count();
    best.loaded = result.outcome == ReadOutcome::kLoaded;
  }
  return best;
}

std::string Fixed(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Add(std::string& to, const std::string& what) { to += (to.empty() ? "" : " / ") + what; }

}  // namespace

int main() {
  const char* before_env = std::getenv("UPSFW_BENCH_BEFORE_CLI");
  const std::string before_cli = before_env != nullptr ? before_env : "";
  const bool with_before = !before_cli.empty();
  if (!Run("srec_cat -VERSion >/dev/null 2>&1")) {
    std::fprintf(stderr, "upsfw_bench_reader: srec_cat is not installed (Debian: srecord)\n");
    return 1;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("upsfw_bench_reader_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  // A child's peak resident set reads no lower than its spawner's peak (the spawner's memory
  // is the child's until it execs): every process is timed before this program reads a file
  // itself, while it is small; the program linking Qt Core alone takes turns with the
  // 64 KiB files.
  bench::BestTime bare;  // in the turns of the 64 KiB files

  std::printf("%-10s %9s %7s | %11s %11s %11s %7s | %9s %9s | %8s %8s %8s\n", "format", "data",
              "file", "upsfw-cli", "before", "srec_cat", "ratio", "cli CPU", "srec CPU", "cli peak",
              "before", "srec");
  std::printf("%-10s %9s %7s | %11s %11s %11s %7s | %9s %9s | %8s %8s %8s\n", "", "", "MB",
              "show, ms", "show, ms", "ms", "", "ms", "ms", "MB", "MB", "MB");
  struct ReaderFile {
    std::string path, label;
    unsigned kib;
    bool intel;
  };
  std::vector<ReaderFile> reader_files;
  bool all_fast = true, calls_fast = true;
  // S-record figures for the summary.
  std::string sizes, cli_ms, before_ms, srec_ms, ratios, before_ratios, call_ms;
  double peak_64k = 0, before_peak_64k = 0, srec_peak_64k = 0;
  for (const unsigned kib : {64u, 1024u, 16384u}) {
    const std::string range = "-generate 0 " + std::to_string(kib * 1024u) + " -random";
    for (const bool intel : {false, true}) {
      const std::string stem = "fw-" + std::to_string(kib);
      const std::string file = (folder / (stem + (intel ? ".hex" : ".s19"))).string();
      const std::string output =
          intel ? " -intel" : (kib > 64 ? " -address-length=3" : " -address-length=2");
      if (!Run("srec_cat " + range + " -o '" + file + "'" + output + " -obs=32")) return 1;
      std::string upsfw_file = file;
      if (intel && kib > 64) {
        upsfw_file = (folder / (stem + "-no-extended.hex")).string();
        WithoutExtendedAddresses(file, upsfw_file);
      }
      std::vector<std::string> srec_cat = {"srec_cat", file};
      if (intel) srec_cat.emplace_back("-intel");
      srec_cat.insert(srec_cat.end(), {"-o", "/dev/null"});
      bench::BestTime cli, before, srec;
      for (int run = 0; run < kRuns; ++run) {
        cli.Add(bench::TimeProcess({UPSFW_CLI_PATH, "show", upsfw_file}));
        if (with_before) before.Add(bench::TimeProcess({before_cli, "show", upsfw_file}));
        srec.Add(bench::TimeProcess(srec_cat));
        if (kib == 64) bare.Add(bench::TimeProcess({UPSFW_BARE_CORE_PATH}));
      }
      reader_files.push_back({upsfw_file, "", kib, intel});
      const double ratio = srec.best.wall_ms / cli.best.wall_ms;
      // At most as long as srec_cat: the ratio at least 1.
      all_fast = all_fast && cli.Ok() && srec.Ok() && ratio >= 1.0;
      reader_files.back().label = Fixed("%.3f", srec.best.wall_ms);  // for the calls below
      if (!intel) {
        Add(sizes,
            kib >= 1024 ? std::to_string(kib / 1024) + " MiB" : std::to_string(kib) + " KiB");
        Add(cli_ms, Fixed("%.0f", cli.best.wall_ms));
        Add(before_ms, Fixed("%.0f", before.best.wall_ms));
        Add(srec_ms, Fixed("%.0f", srec.best.wall_ms));
        Add(ratios, Fixed("%.2fx", ratio));
        Add(before_ratios, Fixed("%.2fx", srec.best.wall_ms / before.best.wall_ms));
        if (kib == 64) {
          peak_64k = cli.best.peak_mb;
          before_peak_64k = before.best.peak_mb;
          srec_peak_64k = srec.best.peak_mb;
        }
      }
      std::printf(
          "%-10s %5u KiB %7.1f | %11.2f %11.2f %11.2f %6.2fx | %9.2f %9.2f | %8.1f %8.1f %8.1f%s\n",
          intel ? "Intel HEX" : "S-record", kib,
          static_cast<double>(std::filesystem::file_size(file)) / 1e6, cli.best.wall_ms,
          before.best.wall_ms, srec.best.wall_ms, ratio, cli.best.cpu_ms, srec.best.cpu_ms,
          cli.best.peak_mb, before.best.peak_mb, srec.best.peak_mb,
          cli.Ok() && srec.Ok() && (!with_before || before.Ok()) ? "" : "  (a run failed)");
    }
  }
  rusage own{};
  getrusage(RUSAGE_SELF, &own);
  std::printf("this program's own peak while it spawned them: %.1f MB\n",
              static_cast<double>(own.ru_maxrss) / 1024.0);
  // The reader alone, in this process, on the same files.
  std::printf("%-10s %9s %8s | %12s\n", "format", "data", "lines", "reader call");
  for (const ReaderFile& f : reader_files) {
    const InProcess call =
        TimeReaderCall(f.path, f.intel ? FirmwareFormat::kIntelHex : FirmwareFormat::kSRecord);
    calls_fast = calls_fast && call.loaded && std::stod(f.label) / call.ms >= 2.0;
    if (!f.intel) Add(call_ms, Fixed("%.1f", call.ms));
    std::printf("%-10s %5u KiB %8d | %9.2f ms%s\n", f.intel ? "Intel HEX" : "S-record", f.kib,
                call.lines, call.ms, call.loaded ? "" : "  (not loaded)");
  }
  std::filesystem::remove_all(folder);
  std::printf(
      "columns: whole processes, wall time from spawn to exit (best of %d, taking turns); "
      "before = upsfw-cli show of the earlier tree (UPSFW_BENCH_BEFORE_CLI; 0 when none); "
      "ratio = srec_cat / upsfw-cli (at least 1: upsfw-cli no slower); CPU = user + system of "
      "each process; peak = peak resident set (wait4); reader call = the reader alone inside "
      "this process (CPU time), no program start, after every process above\n",
      kRuns);
  std::printf(
      "a program that links Qt Core and does nothing: %.2f ms, peak %.1f MB (%.2fx srec_cat's at "
      "64 KiB)\n",
      bare.best.wall_ms, bare.best.peak_mb, bare.best.peak_mb / srec_peak_64k);
  std::printf("upsfw-cli show %s at most as long as srec_cat on every file (whole processes)\n",
              all_fast ? "is" : "is NOT");
  const double peak_ratio = peak_64k / srec_peak_64k;
  std::printf("upsfw-cli show's peak at 64 KiB %s within 1.5x srec_cat's (%.2fx)\n",
              peak_ratio <= 1.5 ? "is" : "is NOT", peak_ratio);
  std::printf(
      "reader call (in-process) %s at least 2x as fast as the srec_cat process on every "
      "file\n",
      calls_fast ? "is" : "is NOT");
  std::printf(
      "result: upsfw-cli show against srec_cat, whole processes, S-record %s | %s ms against "
      "%s ms: srec_cat / show %s%s | at least 1x (at most as long)\n",
      sizes.c_str(), cli_ms.c_str(), srec_ms.c_str(), ratios.c_str(),
      with_before ? ("; before " + before_ms + " ms: " + before_ratios).c_str() : "");
  std::printf(
      "result: peak memory of upsfw-cli show at 64 KiB against srec_cat | %.1f MB against %.1f "
      "MB: %.2fx%s; a program linking Qt Core and doing nothing %.1f MB (%.2fx) | 1.5x\n",
      peak_64k, srec_peak_64k, peak_ratio,
      with_before ? (Fixed("; before %.1f MB", before_peak_64k) +
                     Fixed(" (%.2fx)", before_peak_64k / srec_peak_64k))
                        .c_str()
                  : "",
      bare.best.peak_mb, bare.best.peak_mb / srec_peak_64k);
  std::printf(
      "result: file reader as an in-process call (no program start), S-record %s | %s ms "
      "CPU | (no target; beside the whole-process figures)\n",
      sizes.c_str(), call_ms.c_str());
  return 0;
}
