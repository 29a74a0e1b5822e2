// The Windows window (upsfw.exe) under Wine on an X server, measured from outside, beside an
// empty Wine window (bench_empty_window.c: Wine's own share) and the Linux window (upsfw on
// the same X server through xcb) in the same run.
//
// Start to first paint: each program is started once to learn its window's pixels (grabbed
// once the window stays the same); then, started again several times, the time from the spawn
// to the moment the window's area on the screen (XGetImage, every few milliseconds) shows
// those pixels. Wine's server and services run already, as Windows does before a technician
// starts the program.
//
// Idle: CPU time and wake-ups (voluntary context switches) a second of every process of the
// Wine session (the program's own Linux process, wineserver, Wine's services: each process
// whose environment names the benchmark's prefix) while nothing happens, and of the program's
// process alone. upsfw.exe is driven (xdotool) to load a file and open COM1 on a simulated
// UPS first; the empty window and the Linux window are measured shown, idle.
//
// Xvfb with no window manager; the prefix is the window tests' (tests/wine-window/
// window-prefix). Skipped without Wine, Xvfb, xdotool or the Windows build.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFirmware.h"
#include "ProcessUse.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTitle = "UPS Firmware Upgrade v3.72";
constexpr const char* kEmptyTitle = "Empty Window";
constexpr int kStarts = 7;
constexpr double kIdleSeconds = 10;
constexpr double kCpuTarget_percent = 0.05;  // as the Linux window's (bench_idle.cpp)
constexpr double kWakeTarget_per_s = 2.0;

// A window that goes while it is being looked at is no failure of the benchmark: Xlib's
// default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

double Since(SteadyClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Starts `argv` with `env` added, outputs away; its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// --- The X server's side.

struct Shown {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// The shown top-level window named `title`.
bool FindWindow(Display* x, const char* title, Shown& shown) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned i = count; i-- > 0 && !found;) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, children[i], &a) == 0 || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0) {
        shown = {children[i], a.x, a.y, a.width, a.height};
        found = true;
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::vector<uint32_t> Pixels(Display* x, const Shown& s) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(x, DefaultRootWindow(x), s.x, s.y, static_cast<unsigned>(s.width),
                            static_cast<unsigned>(s.height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (int row = 0; row < s.height; ++row) {
    for (int column = 0; column < s.width; ++column) {
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// Waits for the window `title` and its pixels once they stay the same.
std::vector<uint32_t> StillPixels(Display* x, const char* title, Shown& shown,
                                  std::chrono::seconds wait = 60s) {
  const auto deadline = SteadyClock::now() + wait;
  std::vector<uint32_t> before;
  while (SteadyClock::now() < deadline) {
    if (FindWindow(x, title, shown)) {
      std::vector<uint32_t> now = Pixels(x, shown);
      if (!now.empty() && now == before) return now;
      before = std::move(now);
    }
    std::this_thread::sleep_for(400ms);
  }
  return {};
}

// Milliseconds from the spawn of `argv` to its window `title` showing `known`; negative when
// it did not within a minute.
double FirstPaint(Display* x, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, const char* title,
                  const std::vector<uint32_t>& known) {
  const auto t0 = SteadyClock::now();
  const pid_t pid = Spawn(argv, env);
  double ms = -1;
  Shown shown;
  while (Since(t0) < 60e3) {
    if (FindWindow(x, title, shown) && Pixels(x, shown) == known) {
      ms = Since(t0);
      break;
    }
    std::this_thread::sleep_for(3ms);
  }
  End(pid);
  std::this_thread::sleep_for(500ms);
  return ms;
}

// --- Processes.

using Use = bench::ProcessUse;
using bench::AddUseOf;

// The processes whose environment names `prefix` as WINEPREFIX.
std::vector<pid_t> Session(const std::string& prefix) {
  std::vector<pid_t> pids;
  const std::string wanted = "WINEPREFIX=" + prefix;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(environ_file)), {});
    std::stringstream vars(text);
    for (std::string var; std::getline(vars, var, '\0');) {
      if (var == wanted) {
        pids.push_back(std::atoi(name.c_str()));
        break;
      }
    }
  }
  return pids;
}

struct Idle {
  double cpu_percent = -1, wakeups_per_s = -1;  // -1: a process was not there to measure
};

// Over `seconds`: the processes `pids` together.
Idle Measure(const std::vector<pid_t>& pids, double seconds) {
  Use a, b;
  bool all = !pids.empty();
  for (const pid_t p : pids) all = AddUseOf(p, a) && all;
  const auto t0 = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  for (const pid_t p : pids) all = AddUseOf(p, b) && all;
  if (!all) return {};
  const double s = Since(t0) / 1e3;
  return {100.0 * (b.cpu_s - a.cpu_s) / s, static_cast<double>(b.voluntary - a.voluntary) / s};
}

// The Linux process of the Windows program `exe_name` among the session's.
pid_t ProgramProcess(const std::vector<pid_t>& session, const std::string& exe_name) {
  for (const pid_t p : session) {
    std::ifstream cmdline("/proc/" + std::to_string(p) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    if (text.find(exe_name) != std::string::npos) return p;
  }
  return -1;
}

// Whether a process of `pids` holds the device that `link` leads to.
bool Holds(const std::vector<pid_t>& pids, const fs::path& link) {
  std::error_code ec;
  const fs::path device = fs::canonical(link, ec);
  if (ec) return false;
  for (const pid_t p : pids) {
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(p) + "/fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == device) return true;
    }
  }
  return false;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

int Sh(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string exe = UPSFW_WINDOWS_WINDOW_PATH;
  const std::string empty = UPSFW_EMPTY_WINDOW_PATH;
  std::error_code ec;
  const char* missing = !Have("wine")            ? "Wine is missing"
                        : !Have("Xvfb")          ? "Xvfb is missing"
                        : !Have("xdotool")       ? "xdotool is missing"
                        : !fs::exists(exe, ec)   ? "no Windows build of the window"
                        : !fs::exists(empty, ec) ? "no empty Windows window (MinGW-w64 missing)"
                                                 : nullptr;
  if (missing != nullptr) {
    std::printf("skipped: %s\n", missing);
    std::printf("result: upsfw.exe under Wine, start to first paint and idle | skipped (%s) | -\n",
                missing);
    return 0;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("upsfw_bench_wine_window_" + std::to_string(getpid()));
  fs::create_directories(folder / "ports");
  const fs::path prefix = folder / "prefix";
  const fs::path link = folder / "ports" / "com1";

  // The X server, on a free display.
  int number[2];
  if (pipe(number) != 0) return 1;
  const std::string fd = std::to_string(number[1]);
  const pid_t xvfb = Spawn(
      {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
  close(number[1]);
  std::string n;
  for (char c; read(number[0], &c, 1) == 1 && c != '\n';) n += c;
  close(number[0]);
  const std::string display = ":" + n;
  setenv("DISPLAY", display.c_str(), 1);
  XSetErrorHandler(IgnoreXError);
  Display* x = XOpenDisplay(display.c_str());
  if (n.empty() || x == nullptr) {
    std::printf(
        "result: upsfw.exe under Wine, start to first paint and idle | FAILED (no Xvfb) | -\n");
    End(xvfb);
    return 1;
  }

  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("FONTCONFIG_FILE", UPSFW_SOURCE_DIR "/tests/data/fontconfig/wine.conf", 1);
  if (Sh(std::string(UPSFW_SOURCE_DIR "/tests/wine-window/window-prefix '") + prefix.string() +
         "' '" + link.string() + "' >/dev/null") != 0 ||
      Sh("wineserver -p60 </dev/null >/dev/null 2>&1") != 0) {
    std::printf(
        "result: upsfw.exe under Wine, start to first paint and idle | FAILED (no Wine prefix) | "
        "-\n");
    End(xvfb);
    return 1;
  }
  const std::string xdg = "XDG_RUNTIME_DIR=" + (folder / "runtime").string();
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all, ec);
  const std::vector<std::string> qt_env = {"QT_QPA_PLATFORM=xcb", xdg,
                                           "FONTCONFIG_FILE=" UPSFW_SOURCE_DIR
                                           "/tests/data/fontconfig/fonts.conf"};

  struct Program {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    const char* title;
    std::vector<double> ms;
    std::vector<uint32_t> known;
  };
  std::vector<Program> programs = {
      {"upsfw.exe (Wine)", {"wine", exe}, {}, kTitle, {}, {}},
      {"empty window (Wine)", {"wine", empty}, {}, kEmptyTitle, {}, {}},
      {"upsfw (Linux, xcb)", {UPSFW_WINDOW_PATH}, qt_env, kTitle, {}, {}},
  };
  // The first start of each: Wine's services start, caches fill; the window's pixels.
  for (Program& p : programs) {
    const pid_t pid = Spawn(p.argv, p.env);
    Shown shown;
    p.known = StillPixels(x, p.title, shown);
    End(pid);
    std::this_thread::sleep_for(1s);
  }
  for (int i = 0; i < kStarts; ++i) {
    for (Program& p : programs) {
      if (!p.known.empty()) p.ms.push_back(FirstPaint(x, p.argv, p.env, p.title, p.known));
    }
  }
  std::printf("start to the window's full first picture, median of %d:\n", kStarts);
  for (const Program& p : programs) {
    std::printf("  %-22s %8.1f ms\n", p.what, p.known.empty() ? -1.0 : Median(p.ms));
  }
  const double w = Median(programs[0].ms), e = Median(programs[1].ms), l = Median(programs[2].ms);
  std::printf(
      "result: start to first paint under Wine on Xvfb (median of %d) | upsfw.exe %.0f ms; empty "
      "Wine window %.0f ms (Wine's own); the Linux window on the same server %.0f ms | -\n",
      kStarts, w, e, l);

  // Idle. upsfw.exe with a file loaded and COM1 open on a simulated UPS.
  bench::WriteFirmware((folder / "fw.s19").string(), 0x4000, 2, 2048);
  setenv("UPSFW_PORTS", (folder / "ports").c_str(), 1);
  const pid_t sim = Spawn({UPSFW_SIM_PATH, "--quiet", "--port", "1", "--range", "0x4000-0x47FF"});
  for (int i = 0; i < 500 && !fs::is_symlink(link); ++i) std::this_thread::sleep_for(10ms);
  const pid_t program = Spawn({"wine", exe});
  Shown shown;
  StillPixels(x, kTitle, shown);
  const int left = (shown.width - 408) / 2, top = shown.height - 510 - left;
  const auto click = [&](int cx, int cy) {
    Sh("xdotool mousemove --sync " + std::to_string(shown.x + left + cx) + " " +
       std::to_string(shown.y + top + cy) + " click 1");
  };
  std::string windows_file = "Z:" + (folder / "fw.s19").string();
  std::replace(windows_file.begin(), windows_file.end(), '/', '\\');
  click(8 + 13 + 48, 166 + 19 + 12);  // "&Browse..."
  Sh("xdotool search --sync --onlyvisible --name '^Open$' >/dev/null");
  std::this_thread::sleep_for(1s);
  Sh("xdotool type --delay 80 -- '" + windows_file + "'; xdotool key Return");
  std::this_thread::sleep_for(1s);
  click(8 + 75 + 60, 8 + 20 + 10);  // the port list: COM1
  Sh("xdotool key Home Return");
  click(8 + 245 + 44, 8 + 19 + 12);  // "&Open"
  Sh("xdotool mousemove 1023 767");
  std::this_thread::sleep_for(2s);
  std::vector<pid_t> session = Session(prefix.string());
  const bool port_open = Holds(session, link);
  const pid_t own = ProgramProcess(session, "upsfw.exe");
  const Idle whole = Measure(session, kIdleSeconds);
  const Idle alone = Measure({own}, kIdleSeconds);
  End(program);
  Sh("xdotool key Escape >/dev/null 2>&1");
  std::this_thread::sleep_for(1s);

  const pid_t empty_pid = Spawn({"wine", empty});
  StillPixels(x, kEmptyTitle, shown);
  session = Session(prefix.string());
  const Idle empty_whole = Measure(session, kIdleSeconds);
  const Idle empty_alone = Measure({ProgramProcess(session, "empty")}, kIdleSeconds);
  End(empty_pid);

  std::vector<std::string> linux_argv = {UPSFW_WINDOW_PATH};
  const pid_t linux_pid = Spawn(linux_argv, qt_env);
  StillPixels(x, kTitle, shown);
  const Idle linux_alone = Measure({linux_pid}, kIdleSeconds);
  End(linux_pid);

  std::printf("idle over %.0f s each (CPU %% of a core, wake-ups a second):\n", kIdleSeconds);
  std::printf("  upsfw.exe, %s: Wine session %.3f%% %.1f/s; its process alone %.3f%% %.1f/s\n",
              port_open ? "file loaded and COM1 open" : "shown (COM1 NOT open: the drive failed)",
              whole.cpu_percent, whole.wakeups_per_s, alone.cpu_percent, alone.wakeups_per_s);
  std::printf(
      "  empty Wine window, shown: Wine session %.3f%% %.1f/s; its process alone %.3f%% %.1f/s\n",
      empty_whole.cpu_percent, empty_whole.wakeups_per_s, empty_alone.cpu_percent,
      empty_alone.wakeups_per_s);
  std::printf("  upsfw (Linux, xcb), shown: %.3f%% %.1f/s\n", linux_alone.cpu_percent,
              linux_alone.wakeups_per_s);
  const bool met =
      alone.cpu_percent < kCpuTarget_percent && alone.wakeups_per_s < kWakeTarget_per_s;
  std::printf("upsfw.exe's own process %s the Linux window's idle targets\n",
              met ? "meets" : "does NOT meet");
  std::printf(
      "result: idle upsfw.exe under Wine (%s), over %.0f s | its process %.3f%% of a core, %.1f "
      "wake-ups a second; whole Wine session %.3f%%, %.1f/s; empty Wine window's session %.3f%%, "
      "%.1f/s; Linux window shown on the same server %.3f%%, %.1f/s | < %.2f%%, < %.0f a second\n",
      port_open ? "file loaded, COM1 open" : "shown, port not open", kIdleSeconds,
      alone.cpu_percent, alone.wakeups_per_s, whole.cpu_percent, whole.wakeups_per_s,
      empty_whole.cpu_percent, empty_whole.wakeups_per_s, linux_alone.cpu_percent,
      linux_alone.wakeups_per_s, kCpuTarget_percent, kWakeTarget_per_s);

  Sh("wineserver -k >/dev/null 2>&1");
  End(sim);
  XCloseDisplay(x);
  End(xvfb);
  fs::remove_all(folder, ec);
  return 0;
}
