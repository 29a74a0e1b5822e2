// The whole load of a firmware file as the window does it, against srec_cat reading the same
// file, whole process against whole process, and the peak memory of doing so.
//
// Each load runs in a child process (this program with --child FILE): it starts as the
// utility does, shows the window, clicks "&Browse..." once the window has been painted, and
// reports the milliseconds from its spawn (the parent's clock, passed in UPSFW_BENCH_T0_NS)
// until the listing has been painted; srec_cat is started directly and timed from spawn to
// exit. Beside them, labelled as such, the child's own time from the click to the painted
// listing: the load inside a window already started.
//
// The peak resident set of each child comes from wait4. A child that shows the window and
// loads nothing gives the window's own peak, which the file's peak is also given above.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "FirstPaint.h"
#include "ProcessTime.h"
#include "views/qt/WidgetOf.h"

extern char** environ;

namespace {

constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

// --- The child: one load in the window.

// Prints, once a watched widget has been painted after `armed`, the milliseconds since the
// spawn and since the click, and ends the process.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* listing) : listing_(listing) {}
  bool armed = false;
  bool window_painted = false;
  Clock::time_point click;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) window_painted = true;
    if (armed && (widget == listing_ || listing_->isAncestorOf(widget))) {
      armed = false;
      QTimer::singleShot(0, [this] {
        const char* t0 = std::getenv("UPSFW_BENCH_T0_NS");
        const long long spawn = t0 != nullptr ? std::atoll(t0) : 0;
        std::printf("%.3f %.3f\n", static_cast<double>(bench::MonotonicNs() - spawn) / 1e6,
                    std::chrono::duration<double, std::milli>(Clock::now() - click).count());
        std::fflush(stdout);
        _exit(0);
      });
    }
    return false;
  }

 private:
  QWidget* listing_;
};

int Child(const std::string& file, char** argv) {
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  bench::BenchWindow window(file);
  TTarvikUPSForm* const form = window.form.get();
  PaintWatch watch(WidgetOf(*form->MM_HEX));
  app.installEventFilter(&watch);
  form->Show();
  // The user clicks once the window is there.
  const auto shown = Clock::now();
  while (!watch.window_painted && Clock::now() - shown < std::chrono::seconds(10)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  if (file.empty()) {
    std::printf("0 0\n");
    return 0;
  }
  watch.click = Clock::now();
  watch.armed = true;
  form->BUT_LOAD->Click();
  if (!form->FileLoaded) {
    std::fprintf(stderr, "the file did not load\n");
    return 1;
  }
  QTimer::singleShot(30'000, [] { _exit(3); });
  return QApplication::exec();
}

// --- The parent.

struct ChildRun {
  double whole_ms = -1;  // spawn to the listing painted
  double click_ms = -1;  // click to the listing painted, inside the child
  double peak_mb = 0;
};

ChildRun RunChild(const char* self, const std::string& file) {
  ChildRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--child"),
                             const_cast<char*>(file.c_str()), nullptr};
  setenv("UPSFW_BENCH_T0_NS", std::to_string(bench::MonotonicNs()).c_str(), 1);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(text.c_str(), "%lf %lf", &run.whole_ms, &run.click_ms) == 2) {
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  } else {
    run.whole_ms = run.click_ms = -1;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2], argv);
  if (argc == 2 && std::string(argv[1]) == "--child") return Child("", argv);
  if (std::system("srec_cat -VERSion >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "upsfw_bench_load: srec_cat is not installed (Debian: srecord)\n");
    return 1;
  }
  const char* self = "/proc/self/exe";
  char path[4096];
  const ssize_t n = readlink(self, path, sizeof path - 1);
  if (n <= 0) return 1;
  path[n] = '\0';
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("upsfw_bench_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  double empty_peak = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const ChildRun empty = RunChild(path, "");
    if (empty.whole_ms >= 0) empty_peak = std::min(empty_peak, empty.peak_mb);
  }
  std::printf("window without a file: peak RSS %.1f MB\n", empty_peak);
  std::printf("%-9s %9s %8s | %10s %11s %7s | %10s | %8s %10s %7s\n", "format", "data", "file",
              "whole load", "srec_cat", "ratio", "click to", "peak", "above", "x file");
  std::printf("%-9s %9s %8s | %10s %11s %7s | %10s | %8s %10s %7s\n", "", "", "MB", "ms", "ms", "",
              "painted ms", "MB", "window MB", "");
  bool all_met = true;
  std::string sizes, whole, srec, ratios, click, above_mb, times;  // for the summary
  const auto add = [](std::string& to, const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    to += (to.empty() ? "" : " / ") + std::string(text);
  };
  for (const unsigned kib : {64u, 1024u, 16384u}) {
    const std::string file = (folder / "fw.s19").string();
    const std::string make = "srec_cat -generate 0 " + std::to_string(kib * 1024u) +
                             " -random -o '" + file + "' " +
                             (kib > 64 ? "-address-length=3" : "-address-length=2") + " -obs=32";
    if (std::system(make.c_str()) != 0) return 1;
    const double file_mb =
        static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    ChildRun best{1e30, 1e30, 1e30};
    bool failed = false;
    bench::BestTime srec_cat;
    for (int run = 0; run < kRuns; ++run) {
      const ChildRun r = RunChild(path, file);
      failed = failed || r.whole_ms < 0;
      best.whole_ms = std::min(best.whole_ms, r.whole_ms);
      best.click_ms = std::min(best.click_ms, r.click_ms);
      best.peak_mb = std::min(best.peak_mb, r.peak_mb);
      srec_cat.Add(bench::TimeProcess({"srec_cat", file, "-o", "/dev/null"}));
    }
    const bool ok = !failed && srec_cat.Ok();
    const double ratio = best.whole_ms / srec_cat.best.wall_ms;
    const double above = best.peak_mb - empty_peak;
    const double times_file = above / file_mb;
    // Time: within 3x srec_cat; memory: what the file adds within 4x its size (the window's
    // own fixed peak is not the file's).
    all_met = all_met && ok && ratio <= 3.0 && times_file <= 4.0;
    sizes += (sizes.empty() ? "" : " / ") +
             (kib >= 1024 ? std::to_string(kib / 1024) + " MiB" : std::to_string(kib) + " KiB");
    add(whole, "%.0f", best.whole_ms);
    add(srec, "%.0f", srec_cat.best.wall_ms);
    add(ratios, "%.2fx", ratio);
    add(click, "%.1f", best.click_ms);
    add(above_mb, "%.1f", above);
    add(times, "%.2fx", times_file);
    std::printf("%-9s %5u KiB %8.2f | %10.2f %11.2f %6.2fx | %10.2f | %8.1f %10.1f %6.2fx%s\n",
                "S-record", kib, file_mb, best.whole_ms, srec_cat.best.wall_ms, ratio,
                best.click_ms, best.peak_mb, above, times_file, ok ? "" : "  (a run failed)");
  }
  std::filesystem::remove_all(folder);
  std::printf(
      "columns: whole load = spawn of the window's process to its listing painted, srec_cat = "
      "spawn to exit of srec_cat FILE -o /dev/null (whole processes, best of %d, taking turns); "
      "ratio = whole load / srec_cat; click to painted = inside the window's process, "
      "already started (in-process); peak = peak RSS of the window's process; above window = "
      "that above the window without a file; x file = that / file size\n",
      kRuns);
  std::printf("whole load %s within 3x srec_cat (whole processes) and 4x the file's size\n",
              all_met ? "is" : "is NOT");
  std::printf(
      "result: whole load: start the window, \"&Browse...\", listing painted, against srec_cat, "
      "whole processes, S-record %s | %s ms against %s ms: %s srec_cat's time | 3x\n",
      sizes.c_str(), whole.c_str(), srec.c_str(), ratios.c_str());
  std::printf(
      "result: load in a window already started (in-process: click to listing painted), %s | "
      "%s ms | (no target; beside the whole-process figures)\n",
      sizes.c_str(), click.c_str());
  std::printf(
      "result: peak memory of the load above the window without a file (%.1f MB), %s | %s MB: "
      "%s the file's size | 4x\n",
      empty_peak, sizes.c_str(), above_mb.c_str(), times.c_str());
  return 0;
}
