/*
 * Installs a wait hook that runs the current event loop's pending events, doing nothing when no
 * loop exists.
 */
#include "apps/upsfw/AnswerWhileWaiting.h"

#include "platform/EventLoop.h"
#include "serial/TRIComm.h"

void AnswerWhileWaiting() {
  TRIComm::SetWaitHook([] {
    if (platform::EventLoop* loop = platform::CurrentEventLoop()) loop->RunPending();
  });
}
