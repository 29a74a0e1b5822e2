// The pixels of an area of an X server's screen, as the server holds them (XGetImage of the
// root window): what a person sees there, whichever program drew it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winwindow {

struct ScreenArea {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, row by row
};

// The area of `width` x `height` at (`x`, `y`) of the screen of `display` (":5"); nothing
// when the server cannot be reached or the area is not on the screen.
std::optional<ScreenArea> GrabScreenArea(const std::string& display, int x, int y, int width,
                                         int height);

}  // namespace winwindow
