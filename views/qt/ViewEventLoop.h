// The window program's event loop is its window system's: Qt's, behind platform/EventLoop.h.
#pragma once

namespace platform {

// Makes Qt's event loop the program's (platform::CurrentEventLoop). Needs the Qt application
// (QCoreApplication or QApplication) to exist.
void UseViewEventLoop();

}  // namespace platform
