// A program on the library alone: it starts the library, lists the system's
// PCI functions with their names and the module that claims each, opens each
// claimed function to show its MAC type (and, where its module answers them,
// its firmware version and link), reads the firmware tables and shuts the
// library down. Every failing status is printed with its text; the exit code
// is 1 when any call failed.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hwl.h"

namespace {

bool gFailed = false;

// True for success; otherwise prints the call, the word and its text.
bool Check(const char* call, HWL_STATUS status) {
  if (status == HWL_SUCCESS) return true;
  const char* text = HwlGetStatusMessage(status);
  std::printf("%s: 0x%08X %s\n", call, status, text != nullptr ? text : "(no text)");
  gFailed = true;
  return false;
}

// The speed and duplex the library names; bits it has no name for (a
// faster module's own) are shown as they are.
void PrintSpeed(std::uint32_t speed_duplex) {
  const char* text = nullptr;
  switch (speed_duplex) {
    case 0: text = "no speed"; break;
    case HWL_SPEED_10_HALF: text = "10 Mb/s half duplex"; break;
    case HWL_SPEED_10_FULL: text = "10 Mb/s full duplex"; break;
    case HWL_SPEED_100_HALF: text = "100 Mb/s half duplex"; break;
    case HWL_SPEED_100_FULL: text = "100 Mb/s full duplex"; break;
    case HWL_SPEED_1000_HALF: text = "1000 Mb/s half duplex"; break;
    case HWL_SPEED_1000_FULL: text = "1000 Mb/s full duplex"; break;
    case HWL_SPEED_10G_FULL: text = "10 Gb/s full duplex"; break;
    default: break;
  }
  if (text != nullptr) {
    std::printf("%s\n", text);
  } else {
    std::printf("speed/duplex bits 0x%X\n", speed_duplex);
  }
}

// The 40-gigabit module reaches its controller's firmware only through the
// admin queue, which an open brings up when any InitFlags bit is set: the
// NVM bit asks for it and leaves the LAN function to its driver.
constexpr std::int32_t kFirmwareQueueModule = 5;

// Opens a claimed function with InitFlags 0 (the library leaves the device
// as it finds it: no rings, no driver-loaded bit; the NVM bit alone for the
// module above), prints what its module tells of it and releases it. A
// module that has no answer to a question says "Not Implemented": that line
// is left out, as no failure.
void ShowAdapter(const HWL_DEVICE_LOCATION& location, std::int32_t module) {
  HwlAdapter* adapter = nullptr;
  const std::uint32_t flags = module == kFirmwareQueueModule ? HWL_INIT_EEPROM : 0;
  if (!Check("HwlInitializeAdapter", HwlInitializeAdapter(location, nullptr, &adapter, flags))) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
    return;
  }
  std::printf("    MAC type 0x%08X\n", HwlGetMacType(adapter));
  char version[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  HWL_STATUS status = HwlGetFirmwareVersion(adapter, version);
  if (status != HWL_NOT_IMPLEMENTED && Check("HwlGetFirmwareVersion", status)) {
    version[sizeof(version) - 1] = '\0';  // whatever the module wrote, the text ends in the buffer
    std::printf("    firmware %s\n", version);
  }
  HwlLinkState link{};
  link.Size = sizeof(link);
  status = HwlGetLinkState(adapter, &link);
  if (status != HWL_NOT_IMPLEMENTED && Check("HwlGetLinkState", status)) {
    std::printf("    link %s, ", link.LinkEstablished != 0 ? "up" : "down");
    PrintSpeed(link.LinkSpeedDuplex);
  }
  Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
}

void ListFunctions() {
  std::uint32_t count = HwlGetDeviceCount();
  std::vector<HWL_DEVICE_LOCATION> locations(count);
  if (count == 0 || !Check("HwlGetDeviceLocations", HwlGetDeviceLocations(locations.data(), &count))) return;
  std::printf("PCI functions: %u\n", count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const HWL_DEVICE_LOCATION& location = locations[i];
    // Dword 0 of the configuration header: the device ID over the vendor ID.
    std::uint32_t ids = 0;
    if (!Check("HwlReadPciConfig32", HwlReadPciConfig32(&location, 0, &ids))) continue;
    char name[128];
    std::uint32_t length = sizeof(name);
    if (!Check("HwlGetDeviceNameForLocation", HwlGetDeviceNameForLocation(&location, name, &length))) continue;
    const std::int32_t module = HwlGetModuleNumberForLocation(&location);
    std::printf("  %02X:%02X.%X  %04X:%04X  %s  ", HwlLocationBus(location.packed),
                HwlLocationDevice(location.packed), HwlLocationFunction(location.packed), ids & 0xFFFF, ids >> 16,
                name);
    if (module < 0) {
      std::printf("(no module)\n");
    } else {
      std::printf("(module %d)\n", module);
      ShowAdapter(location, module);
    }
  }
}

void ReadFirmwareTables() {
  const std::uint64_t root = HwlFindRsdp(HWL_BIOS_SCAN_START);
  std::printf("ACPI root pointer: 0x%05llX\n", static_cast<unsigned long long>(root));
  std::uint32_t base = 0;
  if (Check("HwlGetPciExBaseAddress", HwlGetPciExBaseAddress(&base))) {
    std::printf("PCI Express configuration window: 0x%08X\n", base);
  }
  // Each table is asked for its size first: the answer is "Not enough space"
  // with the length, and the second call fills a buffer of that length.
  std::uint8_t entry_point[HWL_SMBIOS_ENTRY_POINT_SIZE];
  std::uint32_t length = 0;
  HWL_STATUS status = HwlReadSmbiosTable(entry_point, nullptr, &length);
  if (status == HWL_NOT_ENOUGH_SPACE) {
    std::vector<std::uint8_t> table(length);
    status = HwlReadSmbiosTable(entry_point, table.data(), &length);
  }
  if (Check("HwlReadSmbiosTable", status)) {
    std::printf("SMBIOS %u.%u: %u bytes of structures\n", entry_point[6], entry_point[7], length);
  }
  length = 0;
  status = HwlReadIrqRoutingTable(nullptr, &length);
  if (status == HWL_NOT_ENOUGH_SPACE) {
    std::vector<std::uint8_t> table(length);
    status = HwlReadIrqRoutingTable(table.data(), &length);
  }
  if (Check("HwlReadIrqRoutingTable", status)) {
    std::printf("IRQ routing table: %u slots\n", (length - 32) / 16);
  }
  const std::uint64_t ibft = HwlFindIbft();
  if (ibft == 0) {
    std::printf("iSCSI boot table: none\n");
  } else {
    std::printf("iSCSI boot table: 0x%05llX\n", static_cast<unsigned long long>(ibft));
  }
}

}  // namespace

int main() {
  if (!Check("HwlInitializeOs", HwlInitializeOs())) {
    // Start-up may have installed the driver service before it failed.
    Check("HwlShutdownOs", HwlShutdownOs());
    return 1;
  }
  ListFunctions();
  ReadFirmwareTables();
  Check("HwlShutdownOs", HwlShutdownOs());
  return gFailed ? 1 : 0;
}
