// The watches where the forms have no views: on the text, a view of the control's own that
// only listens; on the screen, a visible form.
#include <memory>
#include <vector>

#include "support/WindowWatch.h"

namespace {

class TextWatchView final : public TControlView {
 public:
  explicit TextWatchView(TEdit& edit) : edit_(edit), shown_(edit.Text()) {}
  void Add(std::function<void(const std::string&)> on_change) {
    watches_.push_back(std::move(on_change));
  }
  void Changed(TProperty property) override {
    if (property != TProperty::kText || edit_.Text() == shown_) return;
    shown_ = edit_.Text();
    for (const auto& watch : watches_) watch(shown_);
  }

 private:
  TEdit& edit_;
  std::string shown_;
  std::vector<std::function<void(const std::string&)>> watches_;
};

}  // namespace

void WatchText(TEdit& edit, std::function<void(const std::string& shown)> on_change) {
  auto* view = dynamic_cast<TextWatchView*>(edit.View());
  if (view == nullptr) {
    auto made = std::make_unique<TextWatchView>(edit);
    view = made.get();
    edit.SetView(std::move(made));
  }
  view->Add(std::move(on_change));
}

bool OnScreen(const TForm& form) { return form.Visible(); }
