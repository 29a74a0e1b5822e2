// The idle window, measured from outside its process, and the time from start to the first
// painted window against two minimal Qt programs.
//
// Idle: the window runs as a process of its own (this program with --child), offscreen, with
// a firmware loaded and COM1 open on a simulated UPS (upsfw-sim over a pseudo-terminal). Over
// a span this program reads, for every thread of that process, the CPU time the kernel
// counted (/proc/PID/task/TID/schedstat, in nanoseconds) and the context switches
// (/proc/PID/task/TID/status): a thread that sleeps in the event loop and is woken counts one
// voluntary switch when it sleeps again, so their sum is the process's wake-ups. The same
// process then runs an upgrade ("&Upgrade"): the figures over the run, and Timer1's ticks as
// the process saw them (the time from one tick's start to the next when the tick was shorter
// than the interval, and how late ticks came after they were due), and then idle again.
//
// Start-up: the window program, a bare QWidget and a window with a label and a button are
// started in turn, several times each; each reports the time from its spawn to its first
// paint (FirstPaint.h); the figures are the medians and the ratios.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFirmware.h"
#include "BenchWindow.h"
#include "FirstPaint.h"
#include "ProcessUse.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr double kCpuTarget_percent = 0.05;
constexpr double kWakeTarget_per_s = 2.0;

// --- The child: the window, idle, and one upgrade on request.

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TickTimes {
  double start_ms, end_ms;
};

// What the child prints when its run has ended: the status line, the ticks, Timer1's
// interval, the median and 95th percentile time from a short tick's start to the next
// tick's start, and the mean and maximum lateness of a tick after it was due.
std::string TickReport(const TTarvikUPSForm& form, const std::vector<TickTimes>& ticks) {
  const double interval = static_cast<double>(form.Timer1->Interval().count());
  std::vector<double> spacing, late;
  for (size_t i = 1; i < ticks.size(); ++i) {
    const TickTimes& before = ticks[i - 1];
    if (before.end_ms - before.start_ms < interval) {
      spacing.push_back(ticks[i].start_ms - before.start_ms);
    }
    const double due = std::max(before.start_ms + interval, before.end_ms);
    late.push_back(std::max(0.0, ticks[i].start_ms - due));
  }
  std::sort(spacing.begin(), spacing.end());
  const auto at = [&](double q) {
    return spacing.empty() ? -1.0 : spacing[static_cast<size_t>(q * (spacing.size() - 1))];
  };
  double late_sum = 0, late_max = 0;
  for (const double l : late) {
    late_sum += l;
    late_max = std::max(late_max, l);
  }
  std::ostringstream out;
  out << "ran " << (form.ED_MSG->FontColor() == clRed ? "red" : "blue") << ' ' << ticks.size()
      << ' ' << interval << ' ' << spacing.size() << ' ' << at(0.5) << ' ' << at(0.95) << ' '
      << (late.empty() ? 0.0 : late_sum / static_cast<double>(late.size())) << ' ' << late_max
      << ' ' << form.ED_MSG->Text() << '\n';
  return out.str();
}

int Child(const std::string& file, char** argv) {
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  bench::BenchWindow window(file);
  TTarvikUPSForm* const form = window.form.get();
  form->Show();
  form->BUT_LOAD->Click();
  form->BUT_OPEN->Click();
  form->CB_READ->SetChecked(false);
  if (!form->FileLoaded || !form->ComOpened) {
    std::printf("failed %s\n",
                form->FileLoaded ? "the port did not open" : "the file did not load");
    return 1;
  }

  std::vector<TickTimes> ticks;
  SteadyClock::time_point origin;
  bool in_run = false;
  form->Timer1->OnTimer = [&](TObject* sender) {
    const double start = Ms(SteadyClock::now() - origin);
    form->Timer1Timer(sender);
    if (!in_run) return;
    ticks.push_back({start, Ms(SteadyClock::now() - origin)});
    if (!form->RunInProgress()) {
      in_run = false;
      std::fputs(TickReport(*form, ticks).c_str(), stdout);
      std::fflush(stdout);
    }
  };
  // Commands on standard input: "run" starts an upgrade; end of input ends the process.
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    char buffer[64];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    if (std::string(buffer, static_cast<size_t>(n)).find("run") == std::string::npos) return;
    ticks.clear();
    origin = SteadyClock::now();
    in_run = true;
    form->BUT_BURN->Click();
    if (!form->Burning) {
      in_run = false;
      std::printf("failed the negotiation: %s\n", form->ED_MSG->Text().c_str());
      std::fflush(stdout);
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  const int code = QApplication::exec();
  TCloseAction action = TCloseAction::caHide;
  form->FormClose(form, action);
  return code;
}

// --- The parent.

using bench::ProcessUse;
using bench::UseOf;

struct Span {
  double seconds = 0, cpu_percent = 0, wakeups_per_s = 0, involuntary_per_s = 0;
};

Span Between(const ProcessUse& a, const ProcessUse& b, double seconds) {
  return {seconds, 100.0 * (b.cpu_s - a.cpu_s) / seconds,
          static_cast<double>(b.voluntary - a.voluntary) / seconds,
          static_cast<double>(b.involuntary - a.involuntary) / seconds};
}

Span Measure(pid_t pid, double seconds) {
  const ProcessUse a = UseOf(pid);
  const auto t0 = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const ProcessUse b = UseOf(pid);
  return Between(a, b, std::chrono::duration<double>(SteadyClock::now() - t0).count());
}

void PrintSpan(const char* what, const Span& s) {
  std::printf("%-28s %6.1f s  CPU %7.3f%% of a core  %7.1f wake-ups/s  (%.1f preempted/s)\n", what,
              s.seconds, s.cpu_percent, s.wakeups_per_s, s.involuntary_per_s);
}

pid_t Spawn(const std::vector<std::string>& args, int in_fd, int out_fd, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// One line from `fd` (blocking).
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Milliseconds from spawn to first paint as the child reports it; negative on failure.
double FirstPaint(const std::string& program) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  setenv("UPSFW_BENCH_T0_NS", std::to_string(bench::MonotonicNs()).c_str(), 1);
  const pid_t pid = Spawn({program}, -1, out[1], false);
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  if (pid < 0) return -1;
  waitpid(pid, nullptr, 0);
  return text.empty() ? -1 : std::atof(text.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// The idle window and one run; true when the idle figures meet their targets.
bool IdleAndRun(const char* self, double seconds) {
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw_bench_idle_" + std::to_string(getpid()));
  fs::create_directories(folder / "ports");
  setenv("UPSFW_PORTS", (folder / "ports").c_str(), 1);
  const std::string file = (folder / "fw.s19").string();
  bench::WriteFirmware(file, 0x4000, 2, 2048);
  const pid_t sim = Spawn(
      {UPSFW_SIM_PATH, "--quiet", "--port", "1", "--erase-time", "500", "--range", "0x4000-0x47FF"},
      -1, -1, true);
  for (int i = 0; i < 500 && !fs::is_symlink(folder / "ports" / "com1"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int to_child[2], from_child[2];
  // Close-on-exec: the child must not hold the write end of its own input, whose end of
  // input ends it.
  if (sim < 0 || pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    return false;
  }
  const pid_t child = Spawn({self, "--child", file}, to_child[0], from_child[1], false);
  close(to_child[0]);
  close(from_child[1]);
  bool met = false;
  const std::string ready = ReadLine(from_child[0]);
  if (child > 0 && ready == "ready") {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // first paint, layout
    const Span idle = Measure(child, seconds);
    PrintSpan("idle (port open, file in)", idle);
    met = idle.cpu_percent < kCpuTarget_percent && idle.wakeups_per_s < kWakeTarget_per_s;
    std::printf("idle window %s its targets (< %.2f%% of a core, < %.0f wake-ups a second)\n",
                met ? "meets" : "does NOT meet", kCpuTarget_percent, kWakeTarget_per_s);
    std::printf(
        "result: idle window (port open, file loaded), whole process over %.0f s | %.3f%% of a "
        "core, %.1f wake-ups a second | < %.2f%%, < %.0f a second\n",
        idle.seconds, idle.cpu_percent, idle.wakeups_per_s, kCpuTarget_percent, kWakeTarget_per_s);

    const ProcessUse before = UseOf(child);
    const auto t0 = SteadyClock::now();
    if (write(to_child[1], "run\n", 4) != 4) return false;
    const std::string ran = ReadLine(from_child[0]);
    const Span run = Between(before, UseOf(child),
                             std::chrono::duration<double>(SteadyClock::now() - t0).count());
    PrintSpan("during an upgrade (2 KiB)", run);
    std::istringstream words(ran);
    std::string word, colour, status;
    size_t ticks = 0, short_ticks = 0;
    double interval = 0, median = 0, p95 = 0, late_mean = 0, late_max = 0;
    words >> word >> colour >> ticks >> interval >> short_ticks >> median >> p95 >> late_mean >>
        late_max;
    std::getline(words, status);
    if (word != "ran") {
      std::printf("the run did not take place: %s\n", ran.c_str());
      met = false;
    } else {
      std::printf(
          "  the run ended %s:%s; %zu ticks, Timer1 interval %.0f ms; after the %zu ticks "
          "shorter than that the next began %.2f ms (median) / %.2f ms (95th percentile) after "
          "its start; ticks late after due: %.3f ms mean, %.2f ms at most\n",
          colour.c_str(), status.c_str(), ticks, interval, short_ticks, median, p95, late_mean,
          late_max);
      std::printf(
          "result: Timer1 during an upgrade (2 KiB) | interval %.0f ms, %zu ticks, late after due "
          "%.3f ms mean, %.2f ms at most; %.1f wake-ups a second, %.2f%% of a core | 10 ms\n",
          interval, ticks, late_mean, late_max, run.wakeups_per_s, run.cpu_percent);
    }
    PrintSpan("idle again after the run", Measure(child, std::min(seconds, 5.0)));
  } else {
    std::printf("the window did not start: %s\n", ready.c_str());
  }
  close(to_child[1]);  // end of input ends the child
  if (child > 0) waitpid(child, nullptr, 0);
  close(from_child[0]);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  fs::remove_all(folder);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2], argv);
  double seconds = 10.0;
  int starts = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
    if (arg == "--starts") starts = std::atoi(argv[i + 1]);
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  IdleAndRun(self, seconds);

  std::vector<double> window, bare, minimal;
  for (int i = 0; i < starts; ++i) {
    window.push_back(FirstPaint(UPSFW_BENCH_WINDOW_PATH));
    bare.push_back(FirstPaint(UPSFW_BENCH_BARE_PATH));
    minimal.push_back(FirstPaint(UPSFW_BENCH_MINIMAL_PATH));
  }
  const double w = Median(window), b = Median(bare), m = Median(minimal);
  std::printf(
      "start to first paint (median of %d): upgrade window %.1f ms; bare QWidget %.1f ms "
      "(%.2fx); window with a label and a button %.1f ms (%.2fx)\n",
      starts, w, b, w / b, m, w / m);
  std::printf(
      "result: start to first paint (median of %d) | %.1f ms; bare QWidget %.1f ms (%.2fx); "
      "window with a label and a button %.1f ms (%.2fx) | 1.5x the window with text\n",
      starts, w, b, w / b, m, w / m);
  return 0;
}
