// Stand-ins for the rich edit and the progress bar.
#pragma once

#include "controls/Controls.h"
#include "platform/LineStore.h"

// A read-only, plain-text list of lines with both scroll bars and no word wrap. The lines
// live in `Lines`; the view paints only the lines in sight, so a listing of a million lines
// costs no more to show than a short one. After changing Lines, call LinesChanged() once
// (the view is filled in one batch, never one repaint per line).
class TRichEdit : public TControl {
 public:
  explicit TRichEdit(TControl* parent) : TControl(parent) {}
  TLineStore Lines;
  void LinesChanged() { Changed(TProperty::kLines); }
  void SetFont(const TFontSpec& font);
  const TFontSpec& Font() const { return font_; }
  bool FontSet() const { return font_set_; }
  int FirstVisibleLine() const { return first_visible_line_; }
  void ViewScrolledTo(int first_line) { first_visible_line_ = first_line; }

 private:
  TFontSpec font_;
  bool font_set_ = false;
  int first_visible_line_ = 0;
};

class TProgressBar : public TControl {
 public:
  explicit TProgressBar(TControl* parent) : TControl(parent) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMin(int min);
  void SetMax(int max);
  // Positions outside min..max are held at the nearer end, as the platform bar does.
  void SetPosition(int position);

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};
