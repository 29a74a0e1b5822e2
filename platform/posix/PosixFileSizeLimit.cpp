/*
 * Ignores SIGXFSZ, so that a write past the file size limit fails with EFBIG rather than ending
 * the process.
 */
#include <signal.h>

#include "platform/FileSizeLimit.h"

namespace platform {

void WritesFailAtFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
