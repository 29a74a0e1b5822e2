#include "platform/Handlers.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace platform {

namespace {
int depth = 0;
std::vector<std::function<void()>> held;
}  // namespace

HandlerScope::HandlerScope() { ++depth; }

HandlerScope::~HandlerScope() {
  if (--depth > 0 || held.empty()) return;
  QCoreApplication* const app = QCoreApplication::instance();
  for (auto& action : std::exchange(held, {})) {
    if (app != nullptr) {
      // From the event loop, not from inside the handler's own dispatch.
      QTimer::singleShot(0, app, std::move(action));
    } else {
      // No event loop: a driver that calls the handlers itself; it runs now.
      action();
    }
  }
}

bool InHandler() { return depth > 0; }

void WhenNoHandler(std::function<void()> action) {
  if (depth == 0) {
    action();
  } else {
    held.push_back(std::move(action));
  }
}

}  // namespace platform
