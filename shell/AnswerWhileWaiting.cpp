/*
 * Installs a serial wait hook that lets long port reads process pending Qt events, user input
 * excluded.
 */
#include "shell/AnswerWhileWaiting.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "serial/TRIComm.h"

void AnswerWhileWaiting() {
  TRIComm::SetWaitHook([] {
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  });
}
