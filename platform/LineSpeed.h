// The speed of a terminal line in bits per second, any number of them.
//
// The UPS names its speed as 2400 * 2^n; from 76800 on there is no speed constant for it, and
// USB serial adapters run such speeds all the same. The speed is set as a number where the
// system allows it, and read back as the number the driver took: a UART's divisor gives a
// speed near the one asked for, never a far one, so a driver that took a speed within
// kSpeedTolerancePercent of the one asked for has taken it (the far end's receiver samples
// each bit in its middle and tolerates a few per cent).
//
// Only platform/ and the simulated UPS use these; the calls work on the descriptor of an
// open terminal and keep every other setting as it is.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

inline constexpr int32_t kSpeedTolerancePercent = 2;

// Whether a driver that took `taken` bits per second when asked for `asked` has taken it.
bool SpeedTaken(int32_t asked, int32_t taken);

// Sets `baud` as the input and output speed of the terminal `fd`. 0 when the system took the
// request, else its errno (the driver may still have taken another speed: read it back).
int SetLineSpeed(int fd, int32_t baud);

// The output speed that the driver of terminal `fd` runs at; nothing when it cannot tell.
// On the master side of a pseudo-terminal: the speed its slave side was set to.
std::optional<int32_t> LineSpeed(int fd);

}  // namespace platform
