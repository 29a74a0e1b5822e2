/*
 * Renames the calling thread through prctl; Linux keeps at most 15 characters.
 */
#include <sys/prctl.h>

#include "platform/ProcessName.h"

namespace platform {

void SetProcessName(const char* name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

}  // namespace platform
