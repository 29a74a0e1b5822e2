// upsfw.exe, the Windows build of the window, under Wine on an X server of the test's own
// (Xvfb, no window manager), driven as a person drives it: pointer clicks and keystrokes sent
// to the server (XTEST, by xdotool), the window seen as the server holds its pixels.
//
// The prefix is the one the test WineWindowPrefix makes (build/wine/window-prefix), made for
// pictures: Wine draws the windows' frames itself, 96 dots an inch, no font smoothing, no
// blinking caret, "Courier New" as DejaVu Sans Mono; its COM1 leads to the link
// build/wine/window-ports/com1, where the test starts its simulated UPS. The Wine programs
// see only DejaVu and Wine's own fonts (tests/data/fontconfig/wine.conf). The tests of this
// area run one at a time (the prefix, its port and its server are theirs alone).
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace winwindow {

// The caption of the window.
inline constexpr const char* kTitle = "UPS Firmware Upgrade v3.72";
// Its client area, as the form describes it.
inline constexpr int kClientWidth = 408;
inline constexpr int kClientHeight = 510;

std::string Exe();         // build/windows/upsfw.exe
std::string Prefix();      // build/wine/window-prefix
std::string PortLink();    // the Linux link of the prefix's COM1
std::string RecordPath();  // %LOCALAPPDATA%\upsfw\upgrades.jsonl of the prefix, as a Linux path
// The records of the runs of `windows_file`, oldest first. The prefix keeps its record from
// one test command to the next, and a test's file lies at a fixed path: a test tells its own
// run by the count of records before it.
std::vector<nlohmann::json> RecordsOf(const std::string& windows_file);
// What keeps these tests from running here, in a line; "" when nothing does.
std::string WhatIsMissing();

// An X server of the test's own (Xvfb on a free display, 1024x768, 24 bits), with no window
// manager; stopped with this.
class VirtualScreen {
 public:
  VirtualScreen();
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  bool Up() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Bounds {
  int x = 0, y = 0, width = 0, height = 0;
};

// upsfw.exe started under Wine on `screen`; it and every program of the prefix are ended
// with this (the prefix's server is stopped).
class WindowProgram {
 public:
  explicit WindowProgram(const VirtualScreen& screen);
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // Waits for the shown window; false when it did not come within `wait`.
  bool WaitForWindow(std::chrono::milliseconds wait = std::chrono::seconds(60));
  // The X window of a shown top-level window whose caption is `title` exactly; "" when none
  // came within `wait`.
  std::string WaitForWindowNamed(const std::string& title, std::chrono::milliseconds wait);
  // Waits until no shown window has the caption `title`; false when one still has.
  bool WaitForNoWindowNamed(const std::string& title, std::chrono::milliseconds wait);
  // Where the window is on the screen, frame included.
  Bounds WindowBounds() const { return window_; }

  // A click of the left button at (`x`, `y`) of the window's client area, as the form's
  // bounds give it; ClickOnFrame at a point of the whole window (its caption, its close box).
  void Click(int x, int y);
  void ClickOnFrame(int x, int y);
  // Keystrokes: `text` typed, or a key by its X name ("Return", "Down", "alt+n").
  void Type(const std::string& text);
  void Key(const std::string& key);
  // The pointer away from the window, so that nothing under it is lit.
  void PointerAway();

  // The window as shown, frame included; a null image when it cannot be grabbed.
  QImage Picture() const;
  // The window once it stays the same for a while (two pictures apart agree).
  QImage StillPicture(std::chrono::milliseconds wait = std::chrono::seconds(10)) const;

 private:
  void Xdotool(const std::string& args) const;
  std::string display_;
  pid_t pid_ = -1;
  std::string id_;
  Bounds window_;
};

// The client area's origin within the window: Wine's frame of a caption and a border, drawn
// on the same left, right and bottom.
int FrameLeft(const Bounds& window);
int FrameTop(const Bounds& window);

}  // namespace winwindow
