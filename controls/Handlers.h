// The window's handlers run one at a time, as on a thread that handles one message after
// another. A handler may let the thread handle events while it waits (a serial read that
// keeps the window painting); meanwhile no other handler starts and a close request is not
// acted on: what was held runs once the handler has returned.
#pragma once

#include <functional>

namespace platform {

// Marks a handler as running for its lifetime. Scopes nest; the outermost one, when it
// ends, hands what was held to the event loop.
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// Whether a handler is running.
bool InHandler();

// Runs `action` from the event loop once no handler is running (at once if none is).
void WhenNoHandler(std::function<void()> action);

}  // namespace platform
