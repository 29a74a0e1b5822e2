// Systems that do not show the open files of processes: no other opener is seen.
#include "platform/DeviceOpeners.h"

namespace platform {

pid_t OtherOpenerOf(dev_t /*device*/) { return 0; }

}  // namespace platform
