// `upsfw-cli ports`: what COM1 to COM4 reach and the serial devices of this system; and
// `upsfw-cli ports link COMn DEVICE`: an entry of the port folder that makes COMn reach a
// device, so that the window's COMn opens it.
#pragma once

#include <iosfwd>
#include <string>

// Lists the ports and the serial devices found under `dev` (and `sys`); returns the exit
// status.
int ListPorts(std::ostream& out, const std::string& dev = "/dev", const std::string& sys = "/sys");

// Links COMn (`port`) to `device`, by its /dev/serial/by-id name when it has one. An entry that
// leads elsewhere is replaced only with `force`. Returns the exit status: 0 when COMn reaches
// the device, 1 otherwise (the reason on `err`).
int LinkPort(const std::string& port, const std::string& device, bool force, std::ostream& out,
             std::ostream& err, const std::string& dev = "/dev", const std::string& sys = "/sys");
