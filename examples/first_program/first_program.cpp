// The library's call order: start up, find the PCI functions, use one, shut
// down. Trace lines of the start-up go to a file of the program's own.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hwl.h"

// Prints a failing status with the text the library registered for it.
static bool Succeeded(const char* call, HWL_STATUS status) {
  if (status == HWL_SUCCESS) return true;
  const char* text = HwlGetStatusMessage(status);
  std::printf("%s: 0x%08X %s\n", call, status, text != nullptr ? text : "(no text)");
  return false;
}

int main() {
  HwlSetDebugMask(0x4000);  // the operating-system layer: start-up, driver, timers
  if (!Succeeded("HwlOpenDebugLogFile", HwlOpenDebugLogFile("first_program.log"))) return 1;

  bool ok = Succeeded("HwlInitializeOs", HwlInitializeOs());
  if (ok) {
    std::uint32_t count = HwlGetDeviceCount();
    std::vector<HWL_DEVICE_LOCATION> locations(count);
    ok = count != 0 && Succeeded("HwlGetDeviceLocations", HwlGetDeviceLocations(locations.data(), &count));
    std::uint32_t ids = 0;  // dword 0: the device ID over the vendor ID
    if (ok && Succeeded("HwlReadPciConfig32", HwlReadPciConfig32(&locations[0], 0, &ids))) {
      std::printf("%u PCI functions; the first is %04X:%04X\n", count, ids & 0xFFFF, ids >> 16);
    }
  }
  // Also after a failed start-up: it may have installed the driver's service.
  (void)HwlShutdownOs();         // always 0
  (void)HwlCloseDebugLogFile();  // always 0
  return ok ? 0 : 1;
}
