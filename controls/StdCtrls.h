// Stand-ins for the standard controls: group box, button, combo box, check box, label, edit.
#pragma once

#include <string>
#include <vector>

#include "controls/Controls.h"

class TGroupBox : public TControl {
 public:
  explicit TGroupBox(TControl* parent) : TControl(parent) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

 private:
  std::string caption_;
};

class TButton : public TControl {
 public:
  explicit TButton(TControl* parent) : TControl(parent) {}
  const std::string& Caption() const { return caption_; }  // with its "&" accelerator
  void SetCaption(const std::string& caption);
  // The default button: Enter activates it.
  void SetDefault(bool is_default);
  bool Default() const { return default_; }
  // Presses the button as the user would: OnClick runs when the button is enabled.
  void Click();
  // The press of the shown button (the platform presses only an enabled one).
  void ViewClicked();
  TNotifyEvent OnClick;

 private:
  std::string caption_;
  bool default_ = false;
};

// Style csDropDownList: a choice among the items, no typing.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TControl* parent) : TControl(parent) {}
  void SetItems(const std::vector<std::string>& items);
  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return item_index_; }  // -1 for no selection
  void SetItemIndex(int index);                  // as the program sets it: OnChange does not run
  std::string Text() const;
  // Picks an item as the user would: OnChange runs when the control is enabled.
  void Choose(int index);
  // The shown box's selection: `ViewSelected` as it changes, `ViewChosen` when the user has
  // picked an item (then OnChange runs).
  void ViewSelected(int index) { item_index_ = ValidIndex(index); }
  void ViewChosen(int index);
  TNotifyEvent OnChange;

 private:
  int ValidIndex(int index) const;
  std::vector<std::string> items_;
  int item_index_ = -1;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TControl* parent) : TControl(parent) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  void ViewToggled(bool checked) { checked_ = checked; }

 private:
  std::string caption_;
  bool checked_ = false;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TControl {
 public:
  explicit TLabel(TControl* parent) : TControl(parent) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetAlignment(TAlignment alignment);
  TAlignment Alignment() const { return alignment_; }
  // Whether the alignment was set (else the platform's own applies).
  bool AlignmentSet() const { return alignment_set_; }
  // Auto-size: the label's width follows its caption, its left edge stays. The width of a
  // caption is the font's business, so a label without a view keeps its width until a view
  // measures it (SizePending).
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }
  bool AutoSize() const { return auto_size_; }
  bool SizePending() const { return size_pending_; }
  // The view has sized the label to its caption.
  void ViewSized(int width);
  void SetTransparent(bool transparent);
  bool Transparent() const { return transparent_; }

 private:
  std::string caption_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool alignment_set_ = false;
  bool auto_size_ = true;
  bool size_pending_ = false;
  bool transparent_ = true;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TControl* parent) : TControl(parent) {}
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  void SetColor(TColor color);
  TColor Color() const { return color_; }
  TColor FontColor() const { return font_color_; }
  void SetFontColor(TColor color);
  // Whether a colour was set (else the platform's own palette applies).
  bool ColoursSet() const { return colours_set_; }
  void ViewEdited(const std::string& text) { text_ = text; }

 private:
  std::string text_;
  bool read_only_ = false;
  bool colours_set_ = false;
  TColor color_ = clWindow;
  TColor font_color_ = clWindowText;
};
