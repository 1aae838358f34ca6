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

// The InitFlags each module is opened with: none, so the library leaves the
// device as it finds it, but for the NVM set-up where the firmware version
// lives in the NVM (the gigabit and 10-gigabit modules; the flash bit with
// it, where the version is read from the flash module the NVM points to)
// or where the 40-gigabit firmware's admin queue answers it (which an open
// brings up when any InitFlags bit is set, leaving the LAN function to its
// driver).
std::uint32_t OpenFlags(std::int32_t module) {
  switch (module) {
    case 0:
    case 3: return HWL_INIT_EEPROM | HWL_INIT_FLASH;
    case 5: return HWL_INIT_EEPROM;
    default: return 0;
  }
}

// A function without an NVM of its own (a virtual function), or without the
// flash its version is kept in, has no firmware version to read: that is an
// answer, not a failure.
void PrintFirmwareVersion(HwlAdapter* adapter) {
  char version[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  const HWL_STATUS status = HwlGetFirmwareVersion(adapter, version);
  if (status == HWL_NOT_IMPLEMENTED) return;
  if (status == HWL_SUCCESS) {
    version[sizeof(version) - 1] = '\0';  // whatever the module wrote, the text ends in the buffer
    std::printf("    firmware %s\n", version);
    return;
  }
  std::uint32_t words = 0;
  const HWL_STATUS size = HwlGetEepromSize(adapter, &words);
  if (status == HWL_FLASH_DOES_NOT_EXIST) {
    std::printf("    firmware: none, no flash\n");
  } else if (size == HWL_NOT_IMPLEMENTED || (size == HWL_SUCCESS && words == 0)) {
    std::printf("    firmware: none, no NVM of its own\n");
  } else {
    Check("HwlGetFirmwareVersion", status);
  }
}

// Opens a claimed function with the flags above, prints what its module
// tells of it and releases it. A module that has no answer to a question
// says "Not Implemented": that line is left out, as no failure.
void ShowAdapter(const HWL_DEVICE_LOCATION& location, std::int32_t module) {
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, OpenFlags(module));
  // A module whose signature is not the library's has its functions named
  // and never opened: that is its design, not a failure.
  if (opened == HWL_MODULE_DOES_NOT_CONTAIN_VALIDITY_SIGNATURE) {
    std::printf("    not opened: 0x%08X %s\n", opened, HwlGetStatusMessage(opened));
  } else {
    Check("HwlInitializeAdapter", opened);
  }
  if (opened != HWL_SUCCESS) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
    return;
  }
  std::printf("    MAC type 0x%08X\n", HwlGetMacType(adapter));
  PrintFirmwareVersion(adapter);
  HwlLinkState link{};
  link.Size = sizeof(link);
  const HWL_STATUS status = HwlGetLinkState(adapter, &link);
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

// Whether low memory holds a routing table: it is looked for in the
// mapped window where the library reads it from.
bool HasIrqRoutingTable() {
  HWL_DEVICE_ADDRESS window = 0;
  const std::uint32_t length = HWL_BIOS_SCAN_WINDOW;
  if (!Check("HwlMapPhysicalMemory", HwlMapPhysicalMemory(&window, HWL_BIOS_SCAN_START, &length))) return false;
  const bool found = HwlFindIrqRoutingTable(window) != 0;
  Check("HwlUnmapPhysicalMemory", HwlUnmapPhysicalMemory(window, HWL_BIOS_SCAN_START, length));
  return found;
}

// Each table is looked for before it is read: a table the machine does not
// have is "none", and a read of one it has must succeed.
void ReadFirmwareTables() {
  const std::uint64_t root = HwlFindRsdp(HWL_BIOS_SCAN_START);
  if (root == 0) {
    std::printf("ACPI root pointer: none\n");
  } else {
    std::printf("ACPI root pointer: 0x%05llX\n", static_cast<unsigned long long>(root));
  }
  std::uint32_t base = 0;
  if (root == 0 || HwlFindMcfgBase(HWL_BIOS_SCAN_START) == 0) {
    std::printf("PCI Express configuration window: none\n");
  } else if (Check("HwlGetPciExBaseAddress", HwlGetPciExBaseAddress(&base))) {
    std::printf("PCI Express configuration window: 0x%08X\n", base);
  }
  // Each table is asked for its size first: the answer is "Not enough space"
  // with the length, and the second call fills a buffer of that length.
  if (HwlFindSmbiosEntryPoint() == 0) {
    std::printf("SMBIOS: none\n");
  } else {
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
  }
  if (!HasIrqRoutingTable()) {
    std::printf("IRQ routing table: none\n");
  } else {
    std::uint32_t length = 0;
    HWL_STATUS status = HwlReadIrqRoutingTable(nullptr, &length);
    if (status == HWL_NOT_ENOUGH_SPACE) {
      std::vector<std::uint8_t> table(length);
      status = HwlReadIrqRoutingTable(table.data(), &length);
    }
    if (Check("HwlReadIrqRoutingTable", status)) {
      std::printf("IRQ routing table: %u slots\n", (length - 32) / 16);
    }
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
