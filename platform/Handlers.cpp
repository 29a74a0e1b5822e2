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
  // From the event loop, not from inside the handler's own dispatch.
  for (auto& action : std::exchange(held, {})) {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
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
