#include "controls/Forms.h"

#include "controls/Handlers.h"
#include "platform/EventLoop.h"

TForm::TForm() : TControl(nullptr) {
  visible_ = false;
  bounds_ = TBounds{0, 0, 640, 480};
}

TForm::~TForm() {
  *alive_ = false;
  // The widgets go with the window's: the controls' views first, then the window's.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->SetView(nullptr);
  SetView(nullptr);
  controls_.clear();
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(TProperty::kCaption);
}

void TForm::SetClientSize(int width, int height) {
  bounds_.width = width;
  bounds_.height = height;
  Changed(TProperty::kBounds);
}

void TForm::MoveTo(int left, int top) {
  bounds_.left = left;
  bounds_.top = top;
  placed_ = true;
  Changed(TProperty::kBounds);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  border_style_ = style;
  Changed(TProperty::kBorder);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  Changed(TProperty::kBorder);
}

void TForm::SetColor(TColor color) {
  color_ = color;
  color_set_ = true;
  Changed(TProperty::kColour);
}

void TForm::SetFont(const TFontSpec& font) {
  font_ = font;
  Changed(TProperty::kFont);
}

void TForm::SetTabOrder(std::vector<TControl*> order) {
  tab_order_ = std::move(order);
  Changed(TProperty::kTabOrder);
}

void TForm::Adopted(TControl& control) {
  if (View() == nullptr) return;
  if (TViewFactory* factory = platform::ViewFactory()) control.SetView(factory->MakeView(control));
}

void TForm::AttachViews() {
  TViewFactory* factory = platform::ViewFactory();
  if (View() != nullptr || factory == nullptr) return;
  SetView(factory->MakeView(*this));
  for (const auto& control : controls_) control->SetView(factory->MakeView(*control));
  Changed(TProperty::kTabOrder);
  // A form shown before it had a view is shown by it now, without announcing it again.
  if (visible_) FormView()->ShowWithoutAnnouncing();
}

void TForm::Show() {
  AttachViews();
  if (View() != nullptr) {
    // The view shows the window; its show announces it (HandleShown) as the platform does.
    visible_ = true;
    Changed(TProperty::kVisible);
    return;
  }
  if (visible_) return;
  visible_ = true;
  HandleShown();
}

void TForm::Hide() {
  visible_ = false;
  Changed(TProperty::kVisible);
}

void TForm::ShowAndPaint() {
  Show();
  if (View() != nullptr) FormView()->PaintNow();
}

void TForm::Close() {
  if (View() != nullptr) {
    FormView()->Close();
    return;
  }
  if (HandleClose()) visible_ = false;
}

bool TForm::TakeCentring() {
  if (position_ != TPosition::poScreenCenter || centred_) return false;
  centred_ = true;
  return true;
}

void TForm::Loaded() {
  for (const auto& control : controls_) {
    control->ApplyHint();
    control->MarkLoaded();
  }
  MarkLoaded();
}

void TForm::HandleShown() {
  if (OnShow) OnShow(this);
}

bool TForm::HandleClose() {
  if (platform::InHandler()) {
    // A handler waits and lets the thread handle events: the close is acted on once it has
    // returned, as if the request had come after it.
    if (!close_held_) {
      close_held_ = true;
      platform::WhenNoHandler([this, alive = std::weak_ptr<bool>(alive_)] {
        const auto still = alive.lock();
        if (!still || !*still) return;  // the window went meanwhile
        close_held_ = false;
        Close();
      });
    }
    return false;
  }
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  if (!can_close) return false;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return false;
  if (owner_app_ != nullptr && owner_app_->MainForm() == this) owner_app_->Terminate();
  return true;
}

void TApplication::Terminate() {
  if (platform::EventLoop* loop = platform::CurrentEventLoop()) loop->Quit(0);
}
