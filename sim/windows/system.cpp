// Operating-system identity, error mode and the virtual clock.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "os/system.h"
#include "os/threads.h"
#include "sim/machine.h"
#include "sim/windows/services.h"

namespace os {

BOOL GetVersionExA(OsVersionInfoA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OsVersionInfoA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto& identity = sim::Current().os_identity();
  if (identity.version_query_fails) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = identity.major;
  info->dwMinorVersion = identity.minor;
  info->dwBuildNumber = identity.build;
  info->dwPlatformId = identity.platform_id;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  std::strncpy(info->szCSDVersion, identity.service_pack.c_str(), sizeof(info->szCSDVersion) - 1);
  return TRUE;
}

UINT SetErrorMode(UINT mode) {
  auto& machine = sim::Current();
  const UINT previous = machine.error_mode;
  machine.error_mode = mode;
  if (machine.keeps_records()) machine.error_mode_log.push_back(mode);
  return previous;
}

// Time is virtual (sim/core/clock.h): a sleep lets the other threads run and
// costs no real time; each time read costs a quantum, so a loop that polls
// the time until a time-out ends.
void Sleep(DWORD milliseconds) {
  auto& machine = sim::Current();
  if (milliseconds == 0) {
    machine.clock.Charge("Sleep");  // gives the rest of its turn to a ready thread
    return;
  }
  std::optional<std::uint64_t> until;
  if (milliseconds != INFINITE) until = machine.clock.Now() + std::uint64_t{milliseconds} * sim::kMillisecond;
  machine.threads.Wait({}, until, "Sleep", nullptr);
}

DWORD GetTickCount() {
  auto& machine = sim::Current();
  machine.clock.Charge("GetTickCount");
  return static_cast<DWORD>(machine.clock.Now() / sim::kMillisecond);
}

// The counter runs at 10 MHz, as on current systems.
constexpr LONGLONG kCounterFrequency = 10'000'000;

BOOL QueryPerformanceCounter(LONGLONG* count) {
  if (count == nullptr) return FALSE;
  auto& machine = sim::Current();
  if (machine.os_identity().performance_counter_missing) {
    *count = 0;
    return FALSE;
  }
  machine.clock.Charge("QueryPerformanceCounter");
  *count = static_cast<LONGLONG>(machine.clock.Now() / (sim::kSecond / kCounterFrequency));
  return TRUE;
}

BOOL QueryPerformanceFrequency(LONGLONG* frequency) {
  if (frequency == nullptr) return FALSE;
  if (sim::Current().os_identity().performance_counter_missing) {
    *frequency = 0;
    return FALSE;
  }
  *frequency = kCounterFrequency;
  return TRUE;
}

}  // namespace os

namespace os {

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  constexpr char kSystemDirectory[] = "C:\\Windows\\System32";
  if (buffer == nullptr || size < sizeof(kSystemDirectory)) return sizeof(kSystemDirectory);
  std::memcpy(buffer, kSystemDirectory, sizeof(kSystemDirectory));
  return sizeof(kSystemDirectory) - 1;
}

void GetNativeSystemInfo(SystemInfo* info) {
  if (info == nullptr) return;
  *info = {};
  info->wProcessorArchitecture = sim::Current().os_identity().architecture;
  info->dwPageSize = 4096;
  info->dwNumberOfProcessors = 4;
  info->dwAllocationGranularity = 65536;
}

Handle GetCurrentProcess() { return reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1)); }

int MultiByteToWideChar(UINT code_page, DWORD, const char* text, int length, WCHAR* wide, int wide_length) {
  if (code_page != CP_UTF8 || text == nullptr || length == 0 || length < -1 || wide_length < 0 ||
      (wide == nullptr && wide_length != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view bytes = length == -1 ? std::string_view(text, std::strlen(text) + 1)
                                              : std::string_view(text, static_cast<std::size_t>(length));
  const std::u16string converted = sim::Utf16Of(bytes);
  const auto needed = static_cast<int>(converted.size());
  if (wide_length == 0) return needed;
  if (wide_length < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  converted.copy(wide, converted.size());
  return needed;
}

}  // namespace os
