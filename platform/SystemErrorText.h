// The system's own words for one of its error numbers (errno on POSIX systems, the error code
// of GetLastError on Windows), for a reason shown to the technician.
#pragma once

#include <string>

namespace platform {

std::string SystemErrorText(int error);

}  // namespace platform
