// How port names reach devices on this system.
//
// "COMn" (n = 1, 2, ..., "com" in any case) opens the entry "comn" of the port folder when
// the folder has one (usually a symbolic link to a device such as /dev/ttyUSB0, or to the
// pseudo-terminal of a simulated UPS), else /dev/ttyS<n-1>. A name with a '/' in it is a
// device path and opens itself. The port folder is $UPSFW_PORTS when that is set, else
// ${XDG_CONFIG_HOME:-~/.config}/upsfw/ports.
//
// The serial line and the command line resolve names here alike, so that what `ports`
// shows is what an open tries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The port folder; empty when neither variable nor a home folder names one.
std::string PortFolder();

// n for "COMn" (n >= 1); nothing for a name of another form.
std::optional<int> ComNumber(std::string_view name);

// Whether `name` is a device path rather than a COM name.
bool IsDevicePath(std::string_view name);

struct PortPath {
  std::string path;   // what an open of the port opens
  bool folder_entry;  // `path` is an entry of the port folder
  // Where `path` leads when it is a symbolic link: the canonical path of the device, or the
  // link's own text when it leads nowhere; "" when `path` is no link.
  std::string target;
};

// The path behind a port name, or nothing for a name that is neither COMn nor a path.
std::optional<PortPath> ResolvePort(std::string_view name);

// The words for the technician about this system's port names: what a port may be named, and
// what to look at when a port's device is missing.
std::string PortNamesAccepted();
std::string MissingDeviceAdvice();

}  // namespace platform
