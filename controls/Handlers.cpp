#include "controls/Handlers.h"

#include <utility>
#include <vector>

#include "platform/EventLoop.h"

namespace platform {

namespace {
int depth = 0;
std::vector<std::function<void()>> held;
}  // namespace

HandlerScope::HandlerScope() { ++depth; }

HandlerScope::~HandlerScope() {
  if (--depth > 0 || held.empty()) return;
  EventLoop* const loop = CurrentEventLoop();
  for (auto& action : std::exchange(held, {})) {
    if (loop != nullptr) {
      // From the event loop, not from inside the handler's own dispatch.
      loop->Post(std::move(action));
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
