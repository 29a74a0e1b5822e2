/*
 * Windows side of the ports commands: listing asks the system for its COM ports, and linking is
 * always refused, because Windows itself names the ports.
 */
#include <ostream>
#include <string>

#include "apps/upsfw-cli/PortsCommand.h"
#include "platform/ComPorts.h"

// Windows names its ports itself: `ports` lists them as the system has them.
int ListPorts(std::ostream& out, const std::string& /*dev*/, const std::string& /*sys*/) {
  out << "Serial ports:\n";
  const auto ports = platform::ListComPorts();
  if (ports.empty()) out << "  (none)\n";
  for (const platform::ComPort& port : ports) {
    std::string line = "  " + port.name;
    // The device column starts at 10 characters, for example after "  COM3" padded out, and a
    // description starts at 34; longer fields push the next column along.
    if (line.size() < 10) line.resize(10, ' ');
    line += port.device;
    if (!port.description.empty()) {
      if (line.size() < 34) line.resize(34, ' ');
      line += "  " + port.description;
    }
    out << line << "\n";
  }
  return 0;
}

int LinkPort(const std::string& port, const std::string& /*device*/, bool /*force*/,
             std::ostream& /*out*/, std::ostream& err, const std::string& /*dev*/,
             const std::string& /*sys*/) {
  err << "upsfw-cli: ports link: on Windows, " << port
      << " is the name that Windows gives a port; there is no port folder to link. To give "
         "an adapter another COM number, use the Device Manager (Ports, the adapter's "
         "Properties, Port Settings, Advanced)\n";
  // The exit status is always 1, since there is nothing to link.
  return 1;
}
