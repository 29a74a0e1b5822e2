#include "platform/ProcessName.h"

namespace platform {

// Other systems name a process by its program file alone.
void SetProcessName(const char* /*name*/) {}

}  // namespace platform
