#include "wine-window/ScreenArea.h"

// Xlib alone here: its macros (Status, None, Bool...) would clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace winwindow {

namespace {
// An area off the screen is told by a null image, not by Xlib's default handler's exit.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::optional<ScreenArea> GrabScreenArea(const std::string& display, int x, int y, int width,
                                         int height) {
  XSetErrorHandler(IgnoreXError);
  Display* server = XOpenDisplay(display.c_str());
  if (server == nullptr) return std::nullopt;
  XImage* image = XGetImage(server, DefaultRootWindow(server), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::optional<ScreenArea> area;
  if (image != nullptr) {
    area.emplace();
    area->width = width;
    area->height = height;
    area->rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        area->rgb.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(server);
  return area;
}

}  // namespace winwindow
