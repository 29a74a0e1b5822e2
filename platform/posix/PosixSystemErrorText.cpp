/*
 * Turns a POSIX error number into the C library's message text.
 */
#include <cstring>

#include "platform/SystemErrorText.h"

namespace platform {

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace platform
