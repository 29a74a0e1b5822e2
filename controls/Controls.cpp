/*
 * Keeps the view factory used to draw controls and save window pictures, and implements the base
 * control. Each setter stores its value and reports the changed property through Changed. Enabled
 * and Visible walk up the parent chain, so a control counts as enabled or visible only when it and
 * every ancestor are. An empty hint takes the nearest ancestor's hint.
 */
#include "controls/Controls.h"

#include "controls/Forms.h"

namespace {
TViewFactory* view_factory = nullptr;
}  // namespace

namespace platform {
void SetViewFactory(TViewFactory* factory) { view_factory = factory; }
TViewFactory* ViewFactory() { return view_factory; }

bool SaveWindowPicture(TForm& form, const std::string& path) {
  // Without a factory there is nothing to draw with, so no picture is saved.
  if (view_factory == nullptr) return false;
  return view_factory->SavePicture(form, path);
}
}  // namespace platform

TControl::TControl(TControl* parent) : parent_(parent) {}

TControl::~TControl() = default;

TForm* TControl::OwnerForm() const {
  const TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // The root of the parent chain, or null when that root is not a form.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetView(std::unique_ptr<TControlView> view) { view_ = std::move(view); }

void TControl::SetBounds(int left, int top, int width, int height) {
  bounds_ = TBounds{left, top, width, height};
  Changed(TProperty::kBounds);
}

bool TControl::Enabled() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed(TProperty::kEnabled);
}

bool TControl::Visible() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  Changed(TProperty::kVisible);
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  ApplyHint();
}

void TControl::SetShowHint(bool show) {
  show_hint_ = show;
  ApplyHint();
}

std::string TControl::EffectiveHint() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->hint_.empty()) return c->hint_;
  }
  return {};
}

void TControl::ApplyHint() { Changed(TProperty::kHint); }

void TControl::SetTabStop(bool tab_stop) {
  tab_stop_ = tab_stop;
  Changed(TProperty::kTabOrder);
}
