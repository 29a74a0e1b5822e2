/*
 * Each range setter moves the other end so that min never exceeds max, then holds the position
 * inside the new range.
 */
#include "controls/ComCtrls.h"

#include <algorithm>

void TRichEdit::SetFont(const TFontSpec& font) {
  font_ = font;
  font_set_ = true;
  Changed(TProperty::kFont);
}

void TProgressBar::SetMin(int min) {
  min_ = min;
  // Example: SetMin(150) with max 100 raises max to 150.
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
}

void TProgressBar::SetMax(int max) {
  max_ = max;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  Changed(TProperty::kRange);
}
