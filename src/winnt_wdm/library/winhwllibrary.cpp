// Start-up and shut-down of the library for one process: its configuration
// from the registry and the environment, the access mode, the OS check and
// the driver connection.
#include "hwl_internal.h"
#include "hwl_status.h"
#include "os/process.h"
#include "os/registry.h"
#include "winnt_wdm/library/hwl_os.h"

std::uint32_t gHwlProcessId = 0;
std::uint8_t gHwlMapToUserSetting = 0;
bool gHwlMapToUserMode = false;
bool gHwlTranslatedResources = false;

namespace {

constexpr char kSettingsKey[] = "Software\\Arvane\\SDK";

// A 32-bit value of the library's key, read-only; `fallback` when the key or
// the value is missing or does not fit 4 bytes. The value's type is not
// looked at.
std::uint32_t ReadSetting(const char* name, std::uint32_t fallback) {
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, kSettingsKey, 0, os::KEY_READ, &key) != os::ERROR_SUCCESS) {
    return fallback;
  }
  std::uint32_t value = 0;
  os::DWORD size = sizeof(value);
  os::DWORD type = 0;
  const bool read = os::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<os::BYTE*>(&value), &size) ==
                    os::ERROR_SUCCESS;
  os::RegCloseKey(key);
  return read ? value : fallback;
}

}  // namespace

std::uint32_t HwlReadDebugPrintSetting() { return ReadSetting("DebugPrint", 0); }

std::uint32_t HwlReadMapToUserSetting() { return ReadSetting("MapToUser", 1); }

HWL_STATUS HwlInitializeOs() {
  HwlResetTimerTable();
  gHwlProcessId = os::GetCurrentProcessId();
  gHwlMapToUserSetting = static_cast<std::uint8_t>(HwlReadMapToUserSetting() & 0xFF);
  gHwlMapToUserMode = HwlIsMapToUserMode();

  HWL_DEBUG_MASK mask = 0;
  if (HwlGetDebugMaskFromEnvironment(&mask)) {
    HwlSetDebugMask(mask);
    HwlDebugPrint(0x4000, "Debug print enabled by system variable\n");
  }
  const std::uint32_t debug_print = HwlReadDebugPrintSetting();
  if (debug_print != 0) {
    HwlSetDebugMask(debug_print);
    HwlDebugPrint(0x4000, "Debug print enabled by registry parameter\n");
  }
  gHwlTranslatedResources = _HwlUsesTranslatedResources();
  if (gHwlTranslatedResources) {
    HwlDebugPrint(0x4000, "System uses translated resources\n");
  } else {
    HwlDebugPrint(0x4000, "System can use raw resources\n");
  }
  HwlClearDeviceIdOverrides();
  HwlClearPciExpConfigStore();
  if (!OsVersionInfo(nullptr)) return HwlStatus(kHwlIncorrectOs);
  return HwlOpenDriver();
}

HWL_STATUS HwlShutdownOs() {
  // Shut-down goes on whatever the driver says; there is nothing else to close.
  (void)HwlCloseDriver();
  return HWL_SUCCESS;
}
