/*
 * Keeps the program's event loop as one file-scope pointer, which is null until SetEventLoop is
 * called.
 */
#include "platform/EventLoop.h"

namespace platform {

namespace {
EventLoop* current_loop = nullptr;
}  // namespace

EventLoop* CurrentEventLoop() { return current_loop; }

void SetEventLoop(EventLoop* loop) { current_loop = loop; }

}  // namespace platform
