// How upsfw-cli shows an upgrade run as it goes: in the human form, each status line as
// "blue: TEXT" or "red: TEXT" on standard output and the progress as a bar that names its
// phase on a terminal (else "progress P/M" lines); or, for scripts, every event of the run as
// one JSON object a line on standard output. Lines for standard error go through here too, so
// that no line ever lands on the line of the bar.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

class RunPrinter {
 public:
  enum class Form { kHuman, kJson };
  // `bar`: draw the progress as a bar on `err` (a terminal) in the human form.
  RunPrinter(std::ostream& out, std::ostream& err, Form form, bool bar);

  // An event of the run as the recorder reports it.
  void Event(const nlohmann::json& event);
  // The progress bar's position in the phase of the run named `phase`.
  void Progress(const std::string& phase, int position, int max);
  // A line for standard error.
  void Problem(const std::string& text);
  // The run is over: the bar's line is ended.
  void Finish();

 private:
  void ClearBar();
  void DrawBar(bool replaceable = false);

  std::ostream& out_;
  std::ostream& err_;
  Form form_;
  bool bar_;
  bool bar_shown_ = false;
  std::string phase_;
  int percent_ = -1;
  int position_ = -1;
  int max_ = -1;
};
