/*
 * Makes a port's claim as named shared memory holding one Holder: the creator of the name writes
 * its process id and program path there and keeps the mapping; a later caller finds the name
 * existing, reads the holder back and is refused. Moves hand the mapping over, so one object
 * closes it.
 */
#include <algorithm>
#include <cwchar>
#include <utility>

#include "platform/PortNames.h"
#include "platform/win32/PortClaim.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

// What the claim keeps: the holder, written once by the one that made it.
struct Holder {
  DWORD process_id;
  wchar_t program[MAX_PATH];
};

// The claim's name: "Local\upsfw-port-COM3" for the port COM3 under any of its device names,
// else the path itself, upper case, its backslashes (not allowed in a kernel object's name)
// as slashes.
std::wstring ClaimName(const std::string& device) {
  std::string key = device;
  for (const std::string_view prefix : {"\\\\.\\", "\\\\?\\"}) {
    if (key.starts_with(prefix)) key.erase(0, prefix.size());
  }
  if (const auto number = ComNumber(key)) {
    key = "COM" + std::to_string(*number);
  } else {
    key = device;
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
      return c == '\\' ? '/' : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
  }
  return L"Local\\upsfw-port-" + Wide(key);
}

std::string ProgramName(const wchar_t* path) {
  // wcsnlen keeps the read inside the array when the path holds no zero.
  const std::wstring_view full(path, wcsnlen(path, MAX_PATH));
  const size_t slash = full.find_last_of(L"\\/");
  return Utf8(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
}

}  // namespace

PortClaim PortClaim::Take(const std::string& device) {
  PortClaim claim;
  const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(Holder), ClaimName(device).c_str());
  // No mapping at all: neither held nor refused, so the open goes ahead.
  if (mapping == nullptr) return claim;
  // Read at once after the create: ERROR_ALREADY_EXISTS means a claim of this name is open, and
  // the handle is to that one.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* holder = static_cast<Holder*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (existed) {
    // A process id of 0 means the holder has not written it yet or its view failed; the claim is
    // refused all the same, with no holder named.
    if (holder != nullptr && holder->process_id != 0) {
      const std::string name = ProgramName(holder->program);
      claim.holder_ = (name.empty() ? std::string("a program") : name) + " (pid " +
                      std::to_string(holder->process_id) + ")";
    }
    claim.refused_ = true;
    if (holder != nullptr) UnmapViewOfFile(holder);
    CloseHandle(mapping);
    return claim;
  }
  if (holder != nullptr) {
    GetModuleFileNameW(nullptr, holder->program, MAX_PATH);
    holder->process_id = GetCurrentProcessId();
    UnmapViewOfFile(holder);
  }
  claim.mapping_ = mapping;
  return claim;
}

PortClaim::~PortClaim() {
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      refused_(other.refused_),
      holder_(std::move(other.holder_)) {}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) CloseHandle(mapping_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    refused_ = other.refused_;
    holder_ = std::move(other.holder_);
  }
  return *this;
}

}  // namespace platform
