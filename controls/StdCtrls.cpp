/*
 * Setters store the value and tell the view through Changed. The View methods take the shown
 * widget's own changes without echoing them back. User actions run their event inside a
 * HandlerScope, so timer ticks and close requests that arrive meanwhile wait until the handler
 * returns.
 */
#include "controls/StdCtrls.h"

#include "controls/Handlers.h"

void TGroupBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(TProperty::kCaption);
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(TProperty::kCaption);
}

void TButton::SetDefault(bool is_default) {
  default_ = is_default;
  Changed(TProperty::kDefault);
}

void TButton::Click() {
  // Enabled includes the parents', so a button on a disabled group box does not fire. ViewClicked
  // skips this check.
  platform::HandlerScope scope;
  if (Enabled() && OnClick) OnClick(this);
}

void TButton::ViewClicked() {
  platform::HandlerScope scope;
  if (OnClick) OnClick(this);
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  // New items drop the selection, so Text becomes empty.
  item_index_ = -1;
  Changed(TProperty::kItems);
}

int TComboBox::ValidIndex(int index) const {
  // With 3 items, 0 to 2 are kept; 3 or -2 become -1 (no selection).
  return index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

void TComboBox::SetItemIndex(int index) {
  item_index_ = ValidIndex(index);
  Changed(TProperty::kItemIndex);
}

std::string TComboBox::Text() const {
  return item_index_ >= 0 ? items_[static_cast<size_t>(item_index_)] : std::string();
}

void TComboBox::Choose(int index) {
  if (!Enabled()) return;
  // The view is told before OnChange runs. OnChange runs even when the index was out of range and
  // became -1.
  SetItemIndex(index);
  platform::HandlerScope scope;
  if (OnChange) OnChange(this);
}

void TComboBox::ViewChosen(int index) {
  // No Changed call: the widget already shows this choice.
  item_index_ = ValidIndex(index);
  platform::HandlerScope scope;
  if (OnChange) OnChange(this);
}

void TCheckBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(TProperty::kCaption);
}

void TCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  Changed(TProperty::kChecked);
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  // Only after loading does a caption change leave the width stale; the view measures it and calls
  // ViewSized, which clears the flag.
  if (auto_size_ && IsLoaded()) size_pending_ = true;
  Changed(TProperty::kCaption);
}

void TLabel::ViewSized(int width) {
  bounds_.width = width;
  size_pending_ = false;
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  alignment_set_ = true;
  Changed(TProperty::kAlignment);
}

void TLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Changed(TProperty::kTransparent);
}

void TEdit::SetText(const std::string& text) {
  text_ = text;
  Changed(TProperty::kText);
}

void TEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  Changed(TProperty::kReadOnly);
}

void TEdit::SetColor(TColor color) {
  color_ = color;
  // Either colour setter sets this flag, so it is true even when only one colour was given; the
  // other keeps its default.
  colours_set_ = true;
  Changed(TProperty::kColour);
}

void TEdit::SetFontColor(TColor color) {
  font_color_ = color;
  colours_set_ = true;
  Changed(TProperty::kColour);
}
