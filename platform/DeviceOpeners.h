// Programs that have a device open. A port is taken exclusively (TIOCEXCL) only from its own
// open on; a program that opened it before without a lock (a modem manager probing a new USB
// adapter, a `cat` left running in another terminal) would read the UPS's replies. Where the
// system lets a process see the open files of others, such a program is found before anything
// is sent.
#pragma once

#include <sys/types.h>

namespace platform {

// A process other than this one that has the character device `device` (st_rdev) open; 0 when
// none is seen. The far end of a pseudo-terminal (a process that holds its multiplexer side,
// as a simulated UPS does) is the device itself, not another program, even where it keeps the
// device end open as well.
pid_t OtherOpenerOf(dev_t device);

}  // namespace platform
