#include "platform/FileSizeLimit.h"

namespace platform {

// Windows has no file size limit of a process, and so no signal for meeting one.
void WritesFailAtFileSizeLimit() {}

}  // namespace platform
