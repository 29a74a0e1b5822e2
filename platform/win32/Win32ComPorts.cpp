// The COM ports from the registry's map of serial devices (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM:
// one value a port, its name the driver's device, its data the port's name), which every
// serial driver fills in while its port is there; their descriptions from SetupAPI's ports
// class, where a driver keeps the port's name in its device key ("PortName") and the system
// a friendly name for the device.
#include <windows.h>
// windows.h first: the SetupAPI headers need its types.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/ComPorts.h"
#include "platform/PortNames.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

// A string value's text: a REG_SZ need not end in a zero, and may hold several.
std::wstring RegistryText(const wchar_t* data, DWORD bytes) {
  const std::wstring_view text(data, bytes / sizeof(wchar_t));
  return std::wstring(text.substr(0, text.find(L'\0')));
}

std::optional<std::wstring> StringValue(HKEY key, const wchar_t* name) {
  wchar_t data[256];
  DWORD bytes = sizeof(data);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return RegistryText(data, bytes);
}

// Port name (upper case) -> the driver's device, from the serial device map.
std::map<std::string, std::string> MappedPorts() {
  std::map<std::string, std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t device[16384];  // the longest value name the registry allows
    DWORD device_length = static_cast<DWORD>(std::size(device));
    wchar_t data[256];
    DWORD bytes = sizeof(data);
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, device, &device_length, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string name = Utf8(RegistryText(data, bytes));
    if (!name.empty()) ports[Upper(name)] = Utf8(std::wstring_view(device, device_length));
  }
  RegCloseKey(key);
  return ports;
}

// Port name (upper case) -> friendly name, for the devices of the ports class present.
std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  const HDEVINFO devices =
      SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) continue;
    const auto port = StringValue(key, L"PortName");
    RegCloseKey(key);
    if (!port) continue;
    wchar_t friendly[512];
    DWORD type = 0;
    if (SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type,
                                          reinterpret_cast<BYTE*>(friendly), sizeof(friendly),
                                          nullptr) &&
        type == REG_SZ) {
      friendly[std::size(friendly) - 1] = L'\0';
      names[Upper(Utf8(*port))] = Utf8(friendly);
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return names;
}

}  // namespace

std::vector<ComPort> ListComPorts() {
  const auto friendly = FriendlyNames();
  std::vector<ComPort> ports;
  for (const auto& [name, device] : MappedPorts()) {
    const auto described = friendly.find(name);
    ports.push_back({name, device, described != friendly.end() ? described->second : ""});
  }
  // COM2 before COM10; names that are no COMn after all of them.
  const auto order = [](const ComPort& port) {
    const auto number = ComNumber(port.name);
    return std::tuple(!number.has_value(), number.value_or(0), port.name);
  };
  std::sort(ports.begin(), ports.end(),
            [&](const ComPort& a, const ComPort& b) { return order(a) < order(b); });
  return ports;
}

}  // namespace platform
