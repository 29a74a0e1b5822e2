/*
 * Turns a run's events and progress into lines on `out` and `err`. In the JSON form, each event
 * and each change of position becomes one JSON line. In the human form, only status events are
 * printed, and progress is either a bar redrawn in place on `err` or "progress P/M" lines. Every
 * line written while a bar is shown is bracketed by ClearBar and DrawBar, so a line never mixes
 * with the bar.
 */
#include "commands/RunPrinter.h"

#include <ostream>

#include "commands/QueuedOutput.h"
#include "controls/Utf8.h"
#include "upgrade/JsonText.h"

namespace {
constexpr int kBarWidth = 40;
constexpr size_t kPhaseWidth = 19;  // "checksum comparison"

// The text under `key` of the event `event`; "" when it has none.
std::string TextOf(const nlohmann::json& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}
}  // namespace

RunPrinter::RunPrinter(std::ostream& out, std::ostream& err, Form form, bool bar)
    : out_(out), err_(err), form_(form), bar_(bar && form == Form::kHuman) {}

void RunPrinter::ClearBar() {
  if (!bar_shown_) return;
  // "\r" goes back to the start of the bar's line and ESC [K erases it to the end.
  err_ << "\r\033[K" << std::flush;
  bar_shown_ = false;
}

void RunPrinter::DrawBar(bool replaceable) {
  // A percent of -1 means no progress has come yet, so a redraw after a line draws nothing.
  if (!bar_ || percent_ < 0) return;
  // Whole cells only: 37% of 40 cells is 1480 / 100 = 14 cells of '#' and 26 of '.'.
  const int filled = percent_ * kBarWidth / 100;
  std::string phase = phase_;
  // "\r" returns without clearing, so a shorter name is padded with blanks to cover a longer one
  // drawn before.
  if (phase.size() < kPhaseWidth) phase.resize(kPhaseWidth, ' ');
  err_ << "\r" << phase << " [" << std::string(static_cast<size_t>(filled), '#')
       << std::string(static_cast<size_t>(kBarWidth - filled), '.') << "] " << percent_ << "%";
  // A bar that waits for its reader is replaced by a newer one.
  if (replaceable) {
    FlushReplaceable(err_);
  } else {
    err_ << std::flush;
  }
  bar_shown_ = true;
}

void RunPrinter::Event(const nlohmann::json& event) {
  if (form_ == Form::kJson) {
    out_ << JsonLine(event) << '\n' << std::flush;
    return;
  }
  if (TextOf(event, "event") != "status") return;
  ClearBar();
  out_ << TextOf(event, "colour") << ": " << TextOf(event, "text") << '\n' << std::flush;
  DrawBar();
}

void RunPrinter::Progress(const std::string& phase, int position, int max) {
  // Computed in 64 bits so that 100 * position cannot overflow; a max of 0 gives 0%. Example: 3 of
  // 8 gives 300 / 8 = 37.
  const int percent = max > 0 ? static_cast<int>(100LL * position / max) : 0;
  if (form_ == Form::kJson || !bar_) {
    if (position == position_ && max == max_) return;
    position_ = position;
    max_ = max;
    if (form_ == Form::kJson) {
      const nlohmann::json event{
          {"event", "progress"}, {"phase", Utf8Text(phase)}, {"position", position}, {"max", max}};
      out_ << JsonLine(event) << '\n';
    } else {
      out_ << "progress " << position << "/" << max << '\n';
    }
    // Progress that waits for its reader is replaced by newer progress; status lines are kept.
    FlushReplaceable(out_);
    return;
  }
  // Redrawn only when the whole percent or the phase changes.
  if (percent == percent_ && phase == phase_) return;
  percent_ = percent;
  phase_ = phase;
  DrawBar(true);
}

void RunPrinter::Problem(const std::string& text) {
  ClearBar();
  err_ << text << '\n' << std::flush;
  DrawBar();
}

void RunPrinter::Finish() {
  // Ends the bar's line, and later lines are no longer wrapped in bar redraws.
  if (bar_shown_) err_ << '\n' << std::flush;
  bar_shown_ = false;
  bar_ = false;
}
