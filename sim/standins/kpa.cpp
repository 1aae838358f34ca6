// The physical-access library stand-in. It checks what its caller passes the
// way the real library relies on it, and refuses what is wrong.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "os/kpa.h"
#include "os/system.h"
#include "sim/core/record_fields.h"
#include "sim/machine.h"
#include "sim/standins/stand_ins.h"
#include "sim/windows/resources.h"

namespace sim {
namespace {

int Refuse(const char* why) {
  Current().kpa().last_error = why;
  return 0;
}

bool DriverInPlace(Machine& machine) {
  // Always the real system folder: the driver is loaded by the 64-bit kernel.
  std::ifstream in(machine.files.Resolve("C:\\Windows\\System32\\drivers\\kpadrv.sys"), std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool x86 = machine.os_identity().architecture == os::PROCESSOR_ARCHITECTURE_X86;
  return content == DriverBlob(x86 ? 148 : 149);
}

// The records as the library reads them, whatever its callers declare.
// Initialisation: size, 0, then the library's own bytes.
constexpr std::uint32_t kInitRecordSize = 0x4310;
// PCI request: size, operation, configuration address, three unused words, data.
constexpr std::uint32_t kPciRequestSize = 28;
constexpr std::size_t kPciOperation = 4;
constexpr std::size_t kPciAddress = 8;
constexpr std::size_t kPciData = 24;
constexpr std::uint32_t kPciReadDword = 3;
// Physical mapping: size, page address, kind, virtual address.
constexpr std::uint32_t kMapRecordSize = 16;
constexpr std::size_t kMapPhysical = 4;
constexpr std::size_t kMapKind = 8;
constexpr std::size_t kMapVirtual = 12;
constexpr std::uint32_t kMapOnePage = 2;

int Init(std::uint32_t zero, os::KpaInitRecord* record) {
  auto& machine = Current();
  auto& kpa = machine.kpa();
  ++kpa.inits;
  if (zero != 0 || record == nullptr || LoadU32(record, 0) != kInitRecordSize || LoadU32(record, 4) != 0) {
    return Refuse("invalid initialisation record");
  }
  if (!machine.os_identity().administrator) return Refuse("access denied: the driver needs an administrator");
  if (!DriverInPlace(machine)) return Refuse("driver file missing or not for this system");
  if (kpa.init_fails) return Refuse("driver failed to start");
  kpa.initialised = true;
  return 1;
}

int Pci(os::KpaPciRequest* request) {
  auto& machine = Current();
  auto& kpa = machine.kpa();
  if (!kpa.initialised) return Refuse("not initialised");
  if (request == nullptr || LoadU32(request, 0) != kPciRequestSize ||
      LoadU32(request, kPciOperation) != kPciReadDword) {
    return Refuse("invalid PCI request");
  }
  const std::uint32_t address = LoadU32(request, kPciAddress);
  if ((address & 0x80000000u) == 0 || (address & 0x7F000003u) != 0) return Refuse("invalid configuration address");
  if (machine.keeps_records()) kpa.pci_reads.push_back(address);
  if (kpa.pci_refuses) return Refuse("configuration read failed");
  StoreU32(request, kPciData,
           machine.pci().Read((address >> 16) & 0xFF, (address >> 11) & 0x1F, (address >> 8) & 0x7, address & 0xFC));
  return 1;
}

int MapPhys(os::KpaPhysMap* map) {
  auto& machine = Current();
  auto& kpa = machine.kpa();
  if (!kpa.initialised) return Refuse("not initialised");
  if (map == nullptr || LoadU32(map, 0) != kMapRecordSize || LoadU32(map, kMapKind) != kMapOnePage ||
      (LoadU32(map, kMapPhysical) & 0xFFF) != 0) {
    return Refuse("invalid mapping record");
  }
  if (kpa.map_fails) return Refuse("mapping failed");
  const std::uintptr_t address = machine.memory.Map(LoadU32(map, kMapPhysical), 4096);
  if (address == 0) return Refuse("no address space");
  ++kpa.maps;
  if (kpa.map_gives_no_address) kpa.unaddressed.emplace_back(LoadU32(map, kMapPhysical), address);
  StoreU32(map, kMapVirtual, kpa.map_gives_no_address ? 0 : static_cast<std::uint32_t>(address));
  return 1;
}

int UnmapPhys(os::KpaPhysMap* map) {
  auto& machine = Current();
  auto& kpa = machine.kpa();
  if (map == nullptr || LoadU32(map, 0) != kMapRecordSize) return Refuse("invalid mapping record");
  if (kpa.unmap_fails) return Refuse("unmapping failed");
  std::uintptr_t address = LoadU32(map, kMapVirtual);
  if (address == 0) {
    // A page the library mapped without giving its address: found by its page.
    const auto held = std::find_if(kpa.unaddressed.begin(), kpa.unaddressed.end(),
                                   [&](const auto& page) { return page.first == LoadU32(map, kMapPhysical); });
    if (held == kpa.unaddressed.end()) return Refuse("address not mapped");
    address = held->second;
    kpa.unaddressed.erase(held);
  }
  if (!machine.memory.Unmap(address)) return Refuse("address not mapped");
  ++kpa.unmaps;
  return 1;
}

int GetLastErrorText(char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string& text = Current().kpa().last_error;
  const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return 1;
}

int Destroy() {
  auto& kpa = Current().kpa();
  ++kpa.destroys;
  kpa.initialised = false;
  return 1;
}

const Export kExports[] = {
    MakeExport("KPaInit", &Init),
    MakeExport("KPaPCI", &Pci),
    MakeExport("KPaMapPhys", &MapPhys),
    MakeExport("KPaUnmapPhys", &UnmapPhys),
    MakeExport("KPaGetLastError", &GetLastErrorText),
    MakeExport("KPaDestroy", &Destroy),
};

}  // namespace

bool KpaPresent(Machine& machine) { return machine.kpa().present; }

os::FarProc KpaLookup(Machine&, const char* proc_name) {
  return FindExport(kExports, proc_name);
}

}  // namespace sim
