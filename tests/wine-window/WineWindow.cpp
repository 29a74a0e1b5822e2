/*
 * Helpers for running upsfw.exe under Wine on an Xvfb server of the test's own and driving it
 * through xdotool. VirtualScreen forks Xvfb and learns its display from a pipe. WindowProgram sets
 * Wine's environment on this process with setenv, so every later child inherits it, then starts
 * wineserver and the exe. WaitForWindow finds the window by its exact caption and stores its
 * geometry. Click, ClickOnFrame, Picture and StillPicture all work from that stored geometry,
 * which stays zero until WaitForWindow has run.
 */
#include "wine-window/WineWindow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"
#include "wine-window/ScreenArea.h"
#include "wine/WineCli.h"

namespace fs = std::filesystem;

namespace winwindow {

namespace {

using Clock = std::chrono::steady_clock;
// kPoll is the pause between two xdotool searches; kStill is the gap between the two pictures
// StillPicture compares.
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kStill = std::chrono::milliseconds(400);
// Between keystrokes: Wine's open dialog completes a typed path as it comes, and loses keys
// that come while it does.
constexpr int kKeyDelay_ms = 80;

// `text` quoted for the shell.
std::string Quoted(const std::string& text) {
  // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `text` as a regular expression that matches it alone.
std::string Exactly(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    // Anchored, with metacharacters escaped, so "v3.72" becomes ^v3\.72$: the dot matches only a
    // dot, and a longer caption does not match.
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

std::string LogPath() { return std::string(UPSFW_BINARY_DIR) + "/wine-window/wine.log"; }

// The environment of the Windows programs: the prefix, no debug output, Wine's frames' fonts
// and DejaVu alone, a UTF-8 locale.
void UseWine(const std::string& display) {
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("FONTCONFIG_FILE", UPSFW_SOURCE_DIR "/tests/data/fontconfig/wine.conf", 1);
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

// Starts `argv` with its outputs appended to the log; its pid, -1 when it could not start.
pid_t Start(const std::vector<std::string>& argv) {
  fs::create_directories(fs::path(LogPath()).parent_path());
  // In the child, a failed exec exits with 127, so such a run still returns a real pid; only a
  // failed fork gives -1. If /dev/null or the log cannot be opened, the child keeps the streams it
  // inherited.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDONLY);
  const int log = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (null >= 0) dup2(null, STDIN_FILENO);
  if (log >= 0) {
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit rather than exit, so the forked copy runs none of the parent's exit handlers and flushes
  // none of its buffers.
  _exit(127);
}

// Runs a shell command line whose outcome the caller does not need.
void Quietly(const std::string& command_line) {
  // std::system gives -1 only when no shell could be run; the command's own exit status is
  // ignored.
  if (std::system(command_line.c_str()) == -1) ADD_FAILURE() << "could not run " << command_line;
}

QImage ImageOf(const ScreenArea& area) {
  QImage image(area.width, area.height, QImage::Format_RGB32);
  for (int y = 0; y < area.height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < area.width; ++x) {
      // Alpha is forced opaque; pixels are read row by row, so with width 410, pixel (2, 1) is
      // rgb[412].
      line[x] = 0xFF000000u | area.rgb[static_cast<size_t>(y) * area.width + x];
    }
  }
  return image;
}

}  // namespace

std::string Exe() { return std::string(UPSFW_BINARY_DIR) + "/windows/upsfw.exe"; }
std::string Prefix() { return std::string(UPSFW_BINARY_DIR) + "/wine/window-prefix"; }
std::string PortLink() { return std::string(UPSFW_BINARY_DIR) + "/wine/window-ports/com1"; }

std::string RecordPath() {
  // With no passwd entry the user part of the path is empty, and the file is then not found.
  const passwd* user = getpwuid(getuid());
  return Prefix() + "/drive_c/users/" + (user != nullptr ? user->pw_name : "") +
         "/AppData/Local/upsfw/upgrades.jsonl";
}

std::vector<nlohmann::json> RecordsOf(const std::string& windows_file) {
  std::vector<nlohmann::json> records;
  std::ifstream in(RecordPath());
  for (std::string line; std::getline(in, line);) {
    // A run may be appending its line right now: a line that is no JSON yet is none of these.
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && TextOf(record, "file") == windows_file) records.push_back(record);
  }
  return records;
}

std::string WhatIsMissing() {
  if (wine::OnPath("wine").empty()) return "Wine is missing (no wine on the PATH)";
  if (wine::OnPath("Xvfb").empty()) return "Xvfb is missing";
  if (wine::OnPath("xdotool").empty()) return "xdotool is missing";
  if (!fs::exists(Exe())) return "the Windows window is not built (no " + Exe() + ")";
  if (!fs::exists(Prefix() + "/system.reg")) {
    return "the Wine prefix is missing (ctest's WineWindowPrefix makes " + Prefix() + ")";
  }
  return {};
}

VirtualScreen::VirtualScreen() {
  int number[2];
  // If the pipe fails, pid_ stays -1 and display_ stays empty, so Up() is false and the destructor
  // signals nothing.
  if (pipe(number) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(number[0]);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // The pipe's write end survives exec, and Xvfb writes the number of its chosen display there,
    // for example "5\n".
    const std::string fd = std::to_string(number[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its own write end so that the read loop ends at end of file if Xvfb dies or
  // fails to exec without writing, instead of blocking.
  close(number[1]);
  // The server writes its display's number once it takes connections.
  std::string text;
  char c;
  while (read(number[0], &c, 1) == 1 && c != '\n') text += c;
  close(number[0]);
  // Text left empty means Xvfb never reported a display.
  if (!text.empty()) display_ = ":" + text;
}

VirtualScreen::~VirtualScreen() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    WaitOrKill(pid_, std::chrono::seconds(10));
  }
}

WindowProgram::WindowProgram(const VirtualScreen& screen) : display_(screen.Display()) {
  UseWine(display_);
  // The prefix's server is started apart, without the window's outputs.
  Quietly("wineserver -p5 </dev/null >/dev/null 2>&1");
  pid_ = Start({wine::OnPath("wine"), Exe()});
}

WindowProgram::~WindowProgram() {
  // The order matters. wineserver -k ends every program of the prefix, then the exe's pid is
  // reaped, with SIGKILL after ten seconds. Finally -w waits for the server itself to exit, so the
  // next test does not share it.
  Quietly("wineserver -k >/dev/null 2>&1");
  if (pid_ > 0) {
    if (!WaitOrKill(pid_, std::chrono::seconds(10))) kill(pid_, SIGKILL);
  }
  Quietly("wineserver -w >/dev/null 2>&1");
}

void WindowProgram::Xdotool(const std::string& args) const {
  RunCommand("DISPLAY=" + display_ + " xdotool " + args);
}

std::string WindowProgram::WaitForWindowNamed(const std::string& title,
                                              std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  do {
    const CommandResult found =
        RunCommand("DISPLAY=" + display_ + " xdotool search --onlyvisible --name " +
                   Quoted(Exactly(title)) + " 2>/dev/null");
    std::stringstream ids(found.out);
    std::string id, last;
    while (ids >> id) last = id;
    if (!last.empty()) return last;
    std::this_thread::sleep_for(kPoll);
  } while (Clock::now() < deadline);
  return {};
}

bool WindowProgram::WaitForNoWindowNamed(const std::string& title, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  do {
    const CommandResult found =
        RunCommand("DISPLAY=" + display_ + " xdotool search --onlyvisible --name " +
                   Quoted(Exactly(title)) + " 2>/dev/null");
    // Output of nothing but spaces and newlines means no visible window matched.
    if (found.out.find_first_not_of(" \n") == std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  } while (Clock::now() < deadline);
  return false;
}

bool WindowProgram::WaitForWindow(std::chrono::milliseconds wait) {
  id_ = WaitForWindowNamed(kTitle, wait);
  if (id_.empty()) return false;
  const CommandResult shell =
      RunCommand("DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " + id_);
  std::stringstream lines(shell.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // atoi gives 0 for a value it cannot read; keys other than X, Y, WIDTH and HEIGHT are ignored.
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") window_.x = value;
    if (key == "Y") window_.y = value;
    if (key == "WIDTH") window_.width = value;
    if (key == "HEIGHT") window_.height = value;
  }
  // The window must be at least the client area, because FrameLeft and FrameTop derive the frame
  // from the difference.
  return window_.width >= kClientWidth && window_.height >= kClientHeight;
}

// Left and right borders are taken as equal: a width of 416 gives (416 - 408) / 2 = 4. A height of
// 544 then gives a top of 544 - 510 - 4 = 30.
int FrameLeft(const Bounds& window) { return (window.width - kClientWidth) / 2; }
int FrameTop(const Bounds& window) { return window.height - kClientHeight - FrameLeft(window); }

void WindowProgram::Click(int x, int y) {
  // Client coordinates are shifted by the frame here, then by the window's screen position in
  // ClickOnFrame.
  ClickOnFrame(FrameLeft(window_) + x, FrameTop(window_) + y);
}

void WindowProgram::ClickOnFrame(int x, int y) {
  Xdotool("mousemove --sync " + std::to_string(window_.x + x) + " " +
          std::to_string(window_.y + y) + " click 1");
}

void WindowProgram::Type(const std::string& text) {
  Xdotool("type --delay " + std::to_string(kKeyDelay_ms) + " -- " + Quoted(text));
}

void WindowProgram::Key(const std::string& key) { Xdotool("key " + Quoted(key)); }

// This is the bottom-right pixel of Xvfb's 1024x768 screen.
void WindowProgram::PointerAway() { Xdotool("mousemove --sync 1023 767"); }

QImage WindowProgram::Picture() const {
  const std::optional<ScreenArea> area =
      GrabScreenArea(display_, window_.x, window_.y, window_.width, window_.height);
  return area ? ImageOf(*area) : QImage();
}

// If no two pictures kStill apart ever agree before the deadline, the last one is returned anyway.
// A null picture never counts as still.
QImage WindowProgram::StillPicture(std::chrono::milliseconds wait) const {
  const auto deadline = Clock::now() + wait;
  QImage before = Picture();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(kStill);
    QImage now = Picture();
    if (!now.isNull() && now == before) return now;
    before = std::move(now);
  }
  return before;
}

}  // namespace winwindow
