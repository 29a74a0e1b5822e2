// The views of the controls on a form, and the factory that makes every view.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "controls/ComCtrls.h"
#include "controls/ExtCtrls.h"
#include "controls/Forms.h"
#include "controls/StdCtrls.h"
#include "views/qt/TextConversion.h"
#include "views/qt/Views.h"
#include "views/qt/WidgetOf.h"

// TColor keeps red in its lowest byte, then green, then blue, and the byte above them is not read;
// 0x00FF8000, for example, gives red 0x00, green 0x80, blue 0xFF. The three system colours named
// below get fixed values instead.
QColor ToQColor(TColor color) {
  switch (color) {
    case clBtnFace:
      return QColor(0xF0, 0xF0, 0xF0);
    case clWindowText:
      return QColor(0, 0, 0);
    case clWindow:
      return QColor(0xFF, 0xFF, 0xFF);
    default:
      return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                    static_cast<int>((color >> 16) & 0xFF));
  }
}

// The Courier names pick the system's fixed-width font; every other name picks its general font
// with a condensed face. A negative height is a pixel size too, so -12 and 12 both give 12 pixels,
// and zero keeps the system font's size.
QFont ToQFont(const TFontSpec& spec) {
  const bool fixed = spec.name == "Courier" || spec.name == "Courier New";
  QFont font =
      QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  if (fixed) {
    font.setStyleHint(QFont::TypeWriter);
  } else {
    // The original sans face is narrow; a condensed face keeps every caption within the
    // bounds the window gives it.
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStretch(QFont::Condensed);
  }
  if (spec.height < 0) {
    font.setPixelSize(-spec.height);
  } else if (spec.height > 0) {
    font.setPixelSize(spec.height);
  }
  return font;
}

namespace {

// The widget of one control on a form: made on the parent's widget, showing the control's
// data; the widget's signals reach the control only while the view is not itself applying
// the data (`applying_`), so that what the program set is never taken for the user's input.
class ControlView : public TControlView, public TWidgetView {
 public:
  ControlView(TControl& control, QWidget* widget) : control_(control), widget_(widget) {}
  ~ControlView() override {
    for (const auto& connection : connections_) QObject::disconnect(connection);
  }
  QWidget* Widget() const override { return widget_; }

  // The flag is restored to its previous value rather than cleared, so a Changed reached while
  // another is still applying does not end the guard early; a widget signal emitted synchronously
  // by a setter inside Apply then finds Applying() true and is not passed to the control.
  void Changed(TProperty property) override {
    const bool was = applying_;
    applying_ = true;
    Apply(property);
    applying_ = was;
  }

 protected:
  // Shows everything the control holds, once the widget is made.
  void ApplyAll(std::initializer_list<TProperty> own) {
    for (TProperty p : {TProperty::kBounds, TProperty::kEnabled, TProperty::kHint}) Changed(p);
    for (TProperty p : own) Changed(p);
    // A hidden control is hidden at once; a visible one needs show() only when its parent is
    // already visible, since Qt leaves a child made after its parent was shown hidden until shown,
    // while children made earlier appear with the parent.
    if (!control_.OwnVisible()) {
      Changed(TProperty::kVisible);
    } else if (control_.Parent() != nullptr && control_.Parent()->Visible()) {
      widget_->show();  // a control made on a window already shown
    }
  }

  virtual void Apply(TProperty property) {
    switch (property) {
      case TProperty::kBounds: {
        const TBounds& b = control_.Bounds();
        widget_->setGeometry(b.left, b.top, b.width, b.height);
        break;
      }
      case TProperty::kEnabled:
        widget_->setEnabled(control_.OwnEnabled());
        break;
      case TProperty::kVisible:
        widget_->setVisible(control_.OwnVisible());
        break;
      case TProperty::kHint:
        widget_->setToolTip(control_.ShowHint() ? ToQString(control_.EffectiveHint()) : QString());
        break;
      case TProperty::kTabOrder:
        // Only takes focus away; a control whose TabStop is true keeps the widget's own focus
        // policy.
        if (!control_.TabStop()) widget_->setFocusPolicy(Qt::NoFocus);
        break;
      default:
        break;
    }
  }

  // Each connection is kept so the destructor can break it: the slots capture `this`, and the
  // widget, owned by its parent, can outlive this view.
  template <class Signal, class Slot>
  void Connect(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal signal,
               Slot slot) {
    connections_.push_back(QObject::connect(sender, signal, slot));
  }
  bool Applying() const { return applying_; }

  TControl& control_;
  QWidget* widget_;  // owned by its parent widget, and so by the form's window

 private:
  bool applying_ = false;
  std::vector<QMetaObject::Connection> connections_;
};

// Dereferences the control's parent, so it serves only controls that have one; forms get their
// views from MakeFormView instead.
QWidget* ParentWidget(TControl& control) { return WidgetOf(*control.Parent()); }

class GroupBoxView final : public ControlView {
 public:
  explicit GroupBoxView(TGroupBox& box)
      : ControlView(box, new QGroupBox(ParentWidget(box))), box_(box) {
    ApplyAll({TProperty::kCaption});
  }

 private:
  void Apply(TProperty property) override {
    if (property == TProperty::kCaption) {
      static_cast<QGroupBox*>(widget_)->setTitle(ToQString(box_.Caption()));
    } else {
      ControlView::Apply(property);
    }
  }
  TGroupBox& box_;
};

class ButtonView final : public ControlView {
 public:
  explicit ButtonView(TButton& button)
      : ControlView(button, new QPushButton(ParentWidget(button))), button_(button) {
    auto* push = static_cast<QPushButton*>(widget_);
    // Turned off so that focus alone never makes this button the default; only kDefault below sets
    // it.
    push->setAutoDefault(false);
    // Clicks are passed on unguarded: no setter in Apply emits clicked.
    Connect(push, &QPushButton::clicked, [this] { button_.ViewClicked(); });
    ApplyAll({TProperty::kCaption, TProperty::kDefault});
  }

 private:
  void Apply(TProperty property) override {
    auto* push = static_cast<QPushButton*>(widget_);
    if (property == TProperty::kCaption) {
      push->setText(ToQString(button_.Caption()));
    } else if (property == TProperty::kDefault) {
      push->setDefault(button_.Default());
    } else {
      ControlView::Apply(property);
    }
  }
  TButton& button_;
};

class ComboBoxView final : public ControlView {
 public:
  explicit ComboBoxView(TComboBox& combo)
      : ControlView(combo, new QComboBox(ParentWidget(combo))), combo_(combo) {
    auto* box = static_cast<QComboBox*>(widget_);
    box->setEditable(false);
    Connect(box, &QComboBox::currentIndexChanged, [this](int index) {
      if (!Applying()) combo_.ViewSelected(index);
    });
    // activated comes only from the user choosing an item, even the current one, so it needs no
    // Applying() guard, while currentIndexChanged above also fires on changes the program makes.
    Connect(box, &QComboBox::activated, [this](int index) { combo_.ViewChosen(index); });
    ApplyAll({TProperty::kItems});
  }

 private:
  void Apply(TProperty property) override {
    auto* box = static_cast<QComboBox*>(widget_);
    if (property == TProperty::kItems) {
      // clear() and setCurrentIndex emit currentIndexChanged, which the guard keeps from the
      // control while the items are rebuilt.
      box->clear();
      for (const auto& item : combo_.Items()) box->addItem(ToQString(item));
      box->setCurrentIndex(combo_.ItemIndex());
    } else if (property == TProperty::kItemIndex) {
      box->setCurrentIndex(combo_.ItemIndex());
    } else {
      ControlView::Apply(property);
    }
  }
  TComboBox& combo_;
};

class CheckBoxView final : public ControlView {
 public:
  explicit CheckBoxView(TCheckBox& check)
      : ControlView(check, new QCheckBox(ParentWidget(check))), check_(check) {
    Connect(static_cast<QCheckBox*>(widget_), &QCheckBox::toggled, [this](bool checked) {
      if (!Applying()) check_.ViewToggled(checked);
    });
    ApplyAll({TProperty::kCaption, TProperty::kChecked});
  }

 private:
  void Apply(TProperty property) override {
    auto* box = static_cast<QCheckBox*>(widget_);
    if (property == TProperty::kCaption) {
      box->setText(ToQString(check_.Caption()));
    } else if (property == TProperty::kChecked) {
      box->setChecked(check_.Checked());
    } else {
      ControlView::Apply(property);
    }
  }
  TCheckBox& check_;
};

class LabelView final : public ControlView {
 public:
  explicit LabelView(TLabel& label)
      : ControlView(label, new QLabel(ParentWidget(label))), label_(label) {
    static_cast<QLabel*>(widget_)->setTextFormat(Qt::PlainText);
    ApplyAll({TProperty::kCaption, TProperty::kAlignment, TProperty::kTransparent});
  }

 private:
  void Apply(TProperty property) override {
    auto* text = static_cast<QLabel*>(widget_);
    switch (property) {
      case TProperty::kCaption:
        text->setText(ToQString(label_.Caption()));
        // When the label waits to be sized, its width becomes the width its text needs in the
        // current font, its height is kept, and the control is told that width.
        if (label_.SizePending()) {
          text->resize(text->sizeHint().width(), text->height());
          label_.ViewSized(text->width());
        }
        break;
      case TProperty::kAlignment: {
        if (!label_.AlignmentSet()) break;  // the platform's own
        // Text is always anchored to the top; only the horizontal part follows the control.
        Qt::Alignment a = Qt::AlignTop;
        switch (label_.Alignment()) {
          case TAlignment::taLeftJustify:
            a |= Qt::AlignLeft;
            break;
          case TAlignment::taRightJustify:
            a |= Qt::AlignRight;
            break;
          case TAlignment::taCenter:
            a |= Qt::AlignHCenter;
            break;
        }
        text->setAlignment(a);
        break;
      }
      case TProperty::kTransparent:
        // A transparent label does not fill its background, so the parent shows through.
        text->setAutoFillBackground(!label_.Transparent());
        break;
      default:
        ControlView::Apply(property);
    }
  }
  TLabel& label_;
};

class EditView final : public ControlView {
 public:
  explicit EditView(TEdit& edit)
      : ControlView(edit, new QLineEdit(ParentWidget(edit))), edit_(edit) {
    Connect(static_cast<QLineEdit*>(widget_), &QLineEdit::textChanged, [this](const QString& t) {
      if (!Applying()) edit_.ViewEdited(FromQString(t));
    });
    ApplyAll({TProperty::kText, TProperty::kReadOnly, TProperty::kColour});
  }

 private:
  void Apply(TProperty property) override {
    auto* line = static_cast<QLineEdit*>(widget_);
    if (property == TProperty::kText) {
      line->setText(ToQString(edit_.Text()));
    } else if (property == TProperty::kReadOnly) {
      line->setReadOnly(edit_.ReadOnly());
    } else if (property == TProperty::kColour) {
      if (!edit_.ColoursSet()) return;  // the platform's own palette
      QPalette palette = line->palette();
      // Base is the field's background and Text its text colour; both are set together from the
      // control.
      palette.setColor(QPalette::Base, ToQColor(edit_.Color()));
      palette.setColor(QPalette::Text, ToQColor(edit_.FontColor()));
      line->setPalette(palette);
    } else {
      ControlView::Apply(property);
    }
  }
  TEdit& edit_;
};

class BevelView final : public ControlView {
 public:
  explicit BevelView(TBevel& bevel)
      : ControlView(bevel, new QFrame(ParentWidget(bevel))), bevel_(bevel) {
    ApplyAll({TProperty::kShape});
  }

 private:
  void Apply(TProperty property) override {
    if (property != TProperty::kShape) {
      ControlView::Apply(property);
      return;
    }
    auto* frame = static_cast<QFrame*>(widget_);
    // bsTopLine draws its rule with a style sheet; any other shape first drops a sheet left from
    // an earlier bsTopLine, since the sheet's border rules would still apply to the frame.
    if (bevel_.Shape() == TBevelShape::bsTopLine) {
      // A horizontal rule along the top edge of the bevel's bounds.
      frame->setFrameStyle(QFrame::NoFrame);
      frame->setStyleSheet("QFrame { border: none; border-top: 1px solid #a0a0a0; }");
    } else {
      if (!frame->styleSheet().isEmpty()) frame->setStyleSheet(QString());
      frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    }
  }
  TBevel& bevel_;
};

// The lines of a rich edit: only the lines in sight are painted.
class LinesWidget final : public QAbstractScrollArea {
 public:
  // `lines` is held by reference, so the line store must outlive this widget; both scroll bars
  // stay shown whatever the content.
  LinesWidget(QWidget* parent, const TLineStore& lines)
      : QAbstractScrollArea(parent), lines_(lines) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
  }

  void Refresh() {
    UpdateRanges();
    viewport()->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // At least 1 pixel, so the row count below never divides by zero.
    const int line_height = std::max(1, metrics.height());
    // The vertical scroll bar counts lines, not pixels, so its value is the index of the top line;
    // the horizontal one counts pixels.
    const int first = verticalScrollBar()->value();
    // One row more than fits is painted so a partly visible last row is drawn: a 100-pixel
    // viewport with 14-pixel lines paints 8 rows.
    const int rows = viewport()->height() / line_height + 1;
    // Shifted left by the horizontal scroll position, with a 1-pixel margin.
    const int x = -horizontalScrollBar()->value() + 1;
    for (int row = 0; row < rows && first + row < lines_.Count(); ++row) {
      const std::string_view line = lines_[first + row];
      painter.drawText(x, row * line_height + metrics.ascent(),
                       QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRanges();
  }
  // Contents are never moved pixel by pixel; a repaint reads both scroll positions again.
  void scrollContentsBy(int, int) override { viewport()->update(); }

 private:
  void UpdateRanges() {
    const QFontMetrics metrics(font());
    const int line_height = std::max(1, metrics.height());
    const int visible_rows = std::max(1, viewport()->height() / line_height);
    // The top line may go only as far as leaves the last page full: 50 lines with 7 visible rows
    // give values 0 to 43.
    verticalScrollBar()->setRange(0, std::max(0, lines_.Count() - visible_rows));
    verticalScrollBar()->setPageStep(visible_rows);
    // The text width is estimated as the longest line's length times the advance of '0', which is
    // exact only for a fixed-width font; 2 pixels of margin are added.
    const int text_width =
        metrics.horizontalAdvance(QLatin1Char('0')) * static_cast<int>(lines_.LongestLine());
    horizontalScrollBar()->setRange(0, std::max(0, text_width + 2 - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
  }
  const TLineStore& lines_;
};

class RichEditView final : public ControlView {
 public:
  explicit RichEditView(TRichEdit& edit)
      : ControlView(edit, new LinesWidget(ParentWidget(edit), edit.Lines)), edit_(edit) {
    // Scrolling by the user and by range changes alike is reported to the control, with no
    // Applying() guard.
    Connect(static_cast<LinesWidget*>(widget_)->verticalScrollBar(), &QScrollBar::valueChanged,
            [this](int value) { edit_.ViewScrolledTo(value); });
    ApplyAll({TProperty::kFont, TProperty::kLines});
  }

 private:
  void Apply(TProperty property) override {
    auto* lines = static_cast<LinesWidget*>(widget_);
    if (property == TProperty::kFont) {
      // The font is changed only when the control set one, but the ranges and paint are refreshed
      // either way.
      if (edit_.FontSet()) lines->setFont(ToQFont(edit_.Font()));
      lines->Refresh();
    } else if (property == TProperty::kLines) {
      lines->Refresh();
    } else {
      ControlView::Apply(property);
    }
  }
  TRichEdit& edit_;
};

class ProgressBarView final : public ControlView {
 public:
  explicit ProgressBarView(TProgressBar& bar)
      : ControlView(bar, new QProgressBar(ParentWidget(bar))), bar_(bar) {
    static_cast<QProgressBar*>(widget_)->setTextVisible(false);
    ApplyAll({TProperty::kRange});
  }

 private:
  void Apply(TProperty property) override {
    if (property != TProperty::kRange) {
      ControlView::Apply(property);
      return;
    }
    // The Qt bar shows a busy indicator for an empty range; keep it a plain bar.
    auto* progress = static_cast<QProgressBar*>(widget_);
    // A Max not above Min becomes Min + 1: Min 0 and Max 0 give the range 0 to 1, where position 0
    // shows an empty bar; a reversed range is treated alike.
    progress->setRange(bar_.Min(), bar_.Max() > bar_.Min() ? bar_.Max() : bar_.Min() + 1);
    progress->setValue(bar_.Position());
  }
  TProgressBar& bar_;
};

class WidgetFactory final : public TViewFactory {
 public:
  // Forms are tried first; each cast is tried in turn and the first match makes the view, and a
  // control of no listed type gets nullptr.
  std::unique_ptr<TControlView> MakeView(TControl& control) override {
    if (auto* form = dynamic_cast<TForm*>(&control)) return MakeFormView(*form);
    if (auto* c = dynamic_cast<TGroupBox*>(&control)) return std::make_unique<GroupBoxView>(*c);
    if (auto* c = dynamic_cast<TButton*>(&control)) return std::make_unique<ButtonView>(*c);
    if (auto* c = dynamic_cast<TComboBox*>(&control)) return std::make_unique<ComboBoxView>(*c);
    if (auto* c = dynamic_cast<TCheckBox*>(&control)) return std::make_unique<CheckBoxView>(*c);
    if (auto* c = dynamic_cast<TLabel*>(&control)) return std::make_unique<LabelView>(*c);
    if (auto* c = dynamic_cast<TEdit*>(&control)) return std::make_unique<EditView>(*c);
    if (auto* c = dynamic_cast<TBevel*>(&control)) return std::make_unique<BevelView>(*c);
    if (auto* c = dynamic_cast<TRichEdit*>(&control)) return std::make_unique<RichEditView>(*c);
    if (auto* c = dynamic_cast<TProgressBar*>(&control)) {
      return std::make_unique<ProgressBarView>(*c);
    }
    return nullptr;
  }

  bool SavePicture(TForm& form, const std::string& path) override {
    QWidget* window = WidgetOf(form);
    // False when the form has no widget or the image cannot be saved; QPixmap::save picks the
    // image format from the path's suffix.
    return window != nullptr && window->grab().save(ToQString(path));
  }
};

// One factory for the whole program; UseWidgetFactory hands out its address, so it lives as long
// as the program.
WidgetFactory widget_factory;

}  // namespace

void UseWidgetFactory() { platform::SetViewFactory(&widget_factory); }
