// Upgrade time against its floor: a generated firmware upgraded through the window (offscreen,
// real clock, Timer1 ticking through the Qt event loop) against upsfw-sim pacing its line over
// a real pseudo-terminal, in both address modes, with and without reading comparison.
//
// The floor is what the protocol itself spends, counted from the simulated UPS's transcript
// of the run:
//   - wire time of every byte in both directions, 10 bits a byte at the speed the transcript
//     says the UPS listened at when the byte went,
//   - the UPS's own time for every request it answered: from the request's last byte to the
//     first byte of its answer (reply latency, erase, programming),
//   - one flush before every request (and the one when a run starts): a platform read of
//     five bytes on a quiet line,
//   - the waits for replies that cannot come: the first tick of the inquiry, programming,
//     read-back (when the transcript has one) and checksum steps reads before anything was
//     asked, each for its step's first-byte limit,
//   - Timer1's interval for the one tick whose work is shorter (the inquiry's reply).
// The measured time runs from the click on "&Upgrade" until the tick that ends the run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFirmware.h"
#include "UpgradeFloor.h"
#include "platform/SerialLine.h"
#include "serial/Protocol.h"
#include "shell/Main.h"
#include "shell/checking.h"
#include "upgrade/Sequencer.h"
#include "views/qt/ViewEventLoop.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- One upgrade through the window.

struct Tick {
  double start_ms, end_ms;
  int32_t step;
};

struct RunResult {
  bool ok = false;
  std::string status;
  double total_ms = 0, negotiation_ms = 0;
  double interval_ms = 0;  // Timer1's
  std::vector<Tick> ticks;
};

RunResult Upgrade(const std::string& file, bool read_comparison) {
  RunResult result;
  SetMessageBoxHandler([](const TMessageBoxRequest& box) {
    std::fprintf(stderr, "  box: %s: %s\n", box.caption.c_str(), box.text.c_str());
  });
  SetOpenDialogHandler([file](const TOpenDialog&) -> std::optional<std::string> { return file; });
  auto form = std::make_unique<TTarvikUPSForm>();
  TarvikUPSForm = form.get();
  auto checking = std::make_unique<TFormChecking>();
  FormChecking = checking.get();
  form->Show();  // Timer1 ticks from here on, as in the window

  form->BUT_LOAD->Click();
  if (form->CB_COMPort->ItemIndex() != 0) form->CB_COMPort->Choose(0);
  form->BUT_OPEN->Click();
  if (form->FileLoaded && form->ComOpened) {
    form->CB_READ->SetChecked(read_comparison);
    form->CB_Default->SetItemIndex(1);  // 0xFF
    result.interval_ms = static_cast<double>(form->Timer1->Interval().count());
    QEventLoop loop;
    const auto origin = Clock::now();
    form->Timer1->OnTimer = [&](TObject* sender) {
      const double start = Ms(Clock::now() - origin);
      const int32_t step = form->BurnStep;
      form->Timer1Timer(sender);
      result.ticks.push_back({start, Ms(Clock::now() - origin), step});
      if (!form->RunInProgress()) loop.quit();
    };
    form->BUT_BURN->Click();
    result.negotiation_ms = Ms(Clock::now() - origin);
    if (form->Burning) {
      loop.exec();
      result.total_ms = Ms(Clock::now() - origin);
      result.status = form->ED_MSG->Text();
      result.ok = form->ED_MSG->FontColor() != clRed;
    } else {
      result.status = "negotiation failed: " + form->ED_MSG->Text();
    }
  } else {
    result.status = form->FileLoaded ? "port did not open" : "file did not load";
  }
  TCloseAction action = TCloseAction::caHide;
  form->FormClose(form.get(), action);
  FormChecking = nullptr;
  TarvikUPSForm = nullptr;
  return result;
}

struct Case {
  const char* name;
  bool wide;
  bool read_comparison;
};

// Runs each case in a child process (this program with --case NAME --rows-only) at the same
// time, and prints their rows in the order of the cases. True when every case met its target.
// The summary lines ("result: WHAT | MEASURED | TARGET") that bench/run-benchmarks gathers
// into its table; printed after the rows.
std::vector<std::string> results;

void PrintResults() {
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
}

bool RunCasesInParallel(const char* self, size_t kib, const std::string& sim,
                        const std::string& speed_exponent, bool ticks_csv) {
  static const char* const names[] = {"narrow", "narrow-rc", "wide", "wide-rc"};
  struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string text;
  };
  std::vector<Child> children;
  for (const char* name : names) {
    std::vector<std::string> args = {self,    "--rows-only",       "--case", name,
                                     "--kib", std::to_string(kib), "--sim",  sim};
    if (!speed_exponent.empty()) args.insert(args.end(), {"--speed-exponent", speed_exponent});
    if (ticks_csv) args.emplace_back("--ticks");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Child child;
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) {
      child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    child.fd = out[0];
    children.push_back(std::move(child));
  }
  bool met = true;
  for (Child& child : children) {
    char buffer[512];
    for (ssize_t n; (n = read(child.fd, buffer, sizeof buffer)) > 0;) {
      child.text.append(buffer, static_cast<size_t>(n));
    }
    close(child.fd);
    int status = 0;
    if (child.pid > 0) waitpid(child.pid, &status, 0);
    const size_t verdict = child.text.rfind("MET\n");
    met = met && child.pid > 0 && verdict != std::string::npos &&
          (verdict == 0 || child.text[verdict - 1] == '\n');
    if (verdict != std::string::npos) child.text.erase(verdict);
    child.text.erase(child.text.find_last_not_of('\n') + 1);
    child.text.erase(0, child.text.find_first_not_of('\n'));
    const std::string missed = "MISSED";
    const size_t m = child.text.rfind(missed);
    if (m != std::string::npos) child.text.erase(m);
    std::istringstream lines(child.text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("result: ", 0) == 0) {
        results.push_back(line);
      } else {
        std::printf("%s\n", line.c_str());
      }
    }
    std::fflush(stdout);
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sim = UPSFW_SIM_PATH;
  size_t kib = 48;  // below 60 KiB: both modes keep the data inside one 64 KiB area
  std::vector<std::string> only;
  bool ticks_csv = false;
  bool serial = false;
  bool rows_only = false;      // a child of the parallel run: its rows, no header
  std::string speed_exponent;  // the simulated UPS's own default unless given
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kib" && i + 1 < argc) {
      kib = std::stoul(argv[++i]);
    } else if (arg == "--sim" && i + 1 < argc) {
      sim = argv[++i];
    } else if (arg == "--case" && i + 1 < argc) {
      only.emplace_back(argv[++i]);
    } else if (arg == "--speed-exponent" && i + 1 < argc) {
      speed_exponent = argv[++i];
    } else if (arg == "--ticks") {
      ticks_csv = true;
    } else if (arg == "--serial") {
      serial = true;
    } else if (arg == "--rows-only") {
      rows_only = true;
    } else {
      std::fprintf(stderr,
                   "usage: upsfw_bench_upgrade [--kib N] [--case narrow|narrow-rc|wide|wide-rc]... "
                   "[--sim PATH] [--speed-exponent N] [--ticks] [--serial]\n");
      return 2;
    }
  }
  if (kib == 0 || kib >= 60) {
    std::fprintf(stderr, "upsfw_bench_upgrade: --kib takes 1 to 59\n");
    return 2;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw_bench_upgrade_" + std::to_string(getpid()));
  fs::create_directories(folder / "ports");
  setenv("UPSFW_PORTS", (folder / "ports").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  platform::UseViewEventLoop();  // Timer1 ticks from Qt's event loop, as in the window

  const size_t bytes = kib * 1024;
  const std::string narrow_file = (folder / "fw.s19").string();
  const std::string wide_file = (folder / "fw-wide.s19").string();
  // Narrow: from the identity block at 0x4000, or for more data than fits there, ending where
  // the 2-byte target area does; wide: from 0x8000 across the 64 KiB boundary. The flash is
  // the data's own range, so that a read-back reads the data.
  const uint32_t narrow_base =
      bytes <= 0xF000 - 0x4000 ? 0x4000 : 0xF000 - static_cast<uint32_t>(bytes);
  const uint32_t wide_base = 0x8000;
  const uint32_t narrow_identity = bench::WriteFirmware(narrow_file, narrow_base, 2, bytes);
  const uint32_t wide_identity = bench::WriteFirmware(wide_file, wide_base, 3, bytes);
  char narrow_range[32], wide_range[32], wide_exclude[32];
  std::snprintf(narrow_range, sizeof narrow_range, "0x%X-0x%X", narrow_base,
                narrow_base + static_cast<uint32_t>(bytes) - 1);
  std::snprintf(wide_range, sizeof wide_range, "0x%X-0x1FFFF", wide_base);
  std::snprintf(wide_exclude, sizeof wide_exclude, "0x%X-0x1FFFF",
                wide_base + static_cast<uint32_t>(bytes));
  const auto identity = [](uint32_t at) {
    return at == 0 ? std::string("none (no identity block inside the data)")
                   : "at 0x" + (std::ostringstream() << std::hex << std::uppercase << at).str();
  };

  const Case cases[] = {{"narrow", false, false},
                        {"narrow-rc", false, true},
                        {"wide", true, false},
                        {"wide-rc", true, true}};
  if (!rows_only) {
    std::printf(
        "%zu KiB firmware in 16-byte records; narrow: S1, range %s, identification %s; wide: "
        "S2, mode 0x10, 6-byte inquiry, range %s excluding %s, identification %s, any sum "
        "accepted\n",
        kib, narrow_range, identity(narrow_identity).c_str(), wide_range, wide_exclude,
        identity(wide_identity).c_str());
    std::printf("%-10s %9s %9s %7s %6s %7s %6s %8s %8s %8s %8s %8s %7s\n", "case", "total s",
                "floor s", "ratio", "baud", "line", "reqs", "wire s", "flush s", "ups s", "waits s",
                "gaps s", "late");
    std::fflush(stdout);
  }
  if (!serial && !rows_only && only.empty()) {
    // The four cases side by side, each in its own process with its own simulated UPS: they
    // mostly wait on their lines, and the whole run takes as long as the longest case.
    const bool met = RunCasesInParallel(argv[0], kib, sim, speed_exponent, ticks_csv);
    std::printf(
        "columns: line = wire time / total (share of the line's capacity used); gaps = "
        "time between ticks; late = ticks later than Timer1's interval asks\n");
    std::printf("upgrade %s within 1.05x its floor in every case\n", met ? "is" : "is NOT");
    PrintResults();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
  }
  bool all_met = true;
  for (const Case& c : cases) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    const std::string transcript = (folder / (std::string(c.name) + ".txt")).string();
    std::vector<std::string> args = {"--quiet", "--port", "1", "--transcript", transcript};
    if (c.wide) {
      args.insert(args.end(), {"--address-mode", "6", "--range", wide_range, "--exclude",
                               wide_exclude, "--wide-sum", "accept"});
    } else {
      args.insert(args.end(), {"--range", narrow_range});
    }
    if (!speed_exponent.empty()) args.insert(args.end(), {"--speed-exponent", speed_exponent});
    const fs::path link = folder / "ports" / "com1";
    std::error_code ec;
    fs::remove(link, ec);
    const pid_t pid = bench::SpawnSim(sim, args);
    if (pid < 0) {
      std::fprintf(stderr, "cannot start %s\n", sim.c_str());
      return 1;
    }
    for (int i = 0; i < 500 && !fs::is_symlink(link, ec); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RunResult run = Upgrade(c.wide ? wide_file : narrow_file, c.read_comparison);
    bench::StopSim(pid);
    if (!run.ok) {
      std::printf("%-10s FAILED: %s\n", c.name, run.status.c_str());
      results.push_back(std::string("result: upgrade ") + c.name + " | FAILED: " + run.status +
                        " | 1.05x");
      all_met = false;
      continue;
    }
    const bench::LineCounts n = bench::ReadTranscript(transcript);
    const double wire = n.wire_ms;
    const double ups = n.ups_ms;
    const double flush = bench::FlushesMs(n);
    const double waits = bench::FirstByteWaitsMs(n);
    const double tick_ms = run.interval_ms;
    const double floor = bench::FloorMs(n, tick_ms);
    // The time between ticks, and how much of it is beyond what Timer1's interval asks for:
    // the cost of driving the tick through the event loop (painting between ticks included).
    double gaps = 0, late = 0;
    for (size_t i = 1; i < run.ticks.size(); ++i) {
      const double due = std::max(run.ticks[i - 1].start_ms + tick_ms, run.ticks[i - 1].end_ms);
      gaps += run.ticks[i].start_ms - run.ticks[i - 1].end_ms;
      late += std::max(0.0, run.ticks[i].start_ms - due);
    }
    const double ratio = run.total_ms / floor;
    all_met = all_met && ratio <= 1.05;
    std::printf("%-10s %9.2f %9.2f %6.3fx %6d %6.1f%% %6llu %8.2f %8.2f %8.2f %8.2f %8.3f %6.3fs\n",
                c.name, run.total_ms / 1e3, floor / 1e3, ratio, n.run_baud,
                100.0 * wire / run.total_ms, static_cast<unsigned long long>(n.requests),
                wire / 1e3, flush / 1e3, ups / 1e3, waits / 1e3, gaps / 1e3, late / 1e3);
    char result[512];
    std::snprintf(result, sizeof result,
                  "result: upgrade %s, %zu KiB | %.1f s, %.3fx the floor (%.1f s) at %d baud, line "
                  "busy %.0f%% | 1.05x",
                  c.name, kib, run.total_ms / 1e3, ratio, floor / 1e3, n.run_baud,
                  100.0 * wire / run.total_ms);
    results.emplace_back(result);
    if (n.naks != 0 || n.other_bytes != 0) {
      std::printf("           (%llu NAKs, %llu bytes of noise or garbage on the line)\n",
                  static_cast<unsigned long long>(n.naks),
                  static_cast<unsigned long long>(n.other_bytes));
    }
    if (ticks_csv) {
      const std::string csv =
          (fs::current_path() / (std::string("ticks-") + c.name + ".csv")).string();
      std::ofstream out(csv);
      out << "start_ms,end_ms,step\n";
      for (const Tick& t : run.ticks) out << t.start_ms << ',' << t.end_ms << ',' << t.step << '\n';
      std::printf("           ticks written to %s\n", csv.c_str());
    }
  }
  if (rows_only) {
    PrintResults();
    std::printf("%s\n", all_met ? "MET" : "MISSED");
  } else {
    std::printf(
        "columns: line = wire time / total (share of the line's capacity used); gaps = "
        "time between ticks; late = ticks later than Timer1's interval asks\n");
    std::printf("upgrade %s within 1.05x its floor in every case\n", all_met ? "is" : "is NOT");
    PrintResults();
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
