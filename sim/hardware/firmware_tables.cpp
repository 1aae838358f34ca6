// Firmware table images and the two areas of RAM that hold them.
#include "sim/hardware/firmware_tables.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace firmware_table {
namespace {

void Put(Bytes& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Text into a fixed field, cut or padded with `pad`.
void PutText(Bytes& bytes, std::size_t at, std::string_view text, std::size_t width, char pad = ' ') {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
}

// The byte that makes `count` bytes from `at` sum to zero, once set at `checksum`.
void SetChecksum(Bytes& bytes, std::size_t at, std::size_t count, std::size_t checksum) {
  bytes[checksum] = 0;
  std::uint8_t sum = 0;
  for (std::size_t i = at; i < at + count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  bytes[checksum] = static_cast<std::uint8_t>(0x100 - sum);
}

constexpr std::size_t kAcpiHeader = 36;
constexpr std::size_t kIbftSize = 470;
constexpr std::size_t kIbftNicStructures[] = {152, 312};  // NIC 1, NIC 2
constexpr std::size_t kIbftNicLength = 102;
constexpr std::size_t kIbftNicBdf = 96;  // within a NIC structure

}  // namespace

Bytes Rsdp(std::uint32_t rsdt_address) {
  Bytes rsdp(20, 0);
  PutText(rsdp, 0, "RSD PTR ", 8);
  PutText(rsdp, 9, "ARVANE", 6);
  rsdp[15] = 0;  // revision: ACPI 1.0, the RSDT alone
  Put(rsdp, 16, rsdt_address, 4);
  SetChecksum(rsdp, 0, 20, 8);
  return rsdp;
}

Bytes Acpi(std::string_view signature, const Bytes& body) {
  Bytes table(kAcpiHeader, 0);
  PutText(table, 0, signature, 4);
  Put(table, 4, kAcpiHeader + body.size(), 4);
  table[8] = 1;
  PutText(table, 10, "ARVANE", 6);
  PutText(table, 16, "QUILMET", 8);
  Put(table, 24, 1, 4);
  PutText(table, 28, "ARVN", 4);
  Put(table, 32, 0x20260101, 4);
  table.insert(table.end(), body.begin(), body.end());
  SetChecksum(table, 0, table.size(), 9);
  return table;
}

Bytes Rsdt(const std::vector<std::uint32_t>& entries) {
  Bytes body(4 * entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) Put(body, 4 * i, entries[i], 4);
  return Acpi("RSDT", body);
}

Bytes Mcfg(std::uint64_t base, std::uint8_t first_bus, std::uint8_t last_bus) {
  Bytes body(8 + 16, 0);  // 8 reserved bytes, then the allocation
  Put(body, 8, base, 8);
  Put(body, 16, 0, 2);  // segment group
  body[18] = first_bus;
  body[19] = last_bus;
  return Acpi("MCFG", body);
}

Bytes Asf() {
  Bytes info(16, 0);
  info[0] = 0x80;  // ASF_INFO, the last record
  Put(info, 2, 16, 2);
  info[4] = 0xFF;  // watchdog reset: none
  info[5] = 0xFF;  // polling interval
  Put(info, 6, 0x0001, 2);
  Put(info, 8, 0x0000157E, 4);  // manufacturer number
  return Acpi("ASF!", info);
}

Bytes Madt() {
  Bytes body(8, 0);
  Put(body, 0, 0xFEE00000, 4);  // local controller address
  Put(body, 4, 1, 4);           // dual legacy controllers present
  return Acpi("APIC", body);
}

Bytes IrqRouting(std::uint8_t slots) {
  Bytes table(32 + 16 * static_cast<std::size_t>(slots), 0);
  PutText(table, 0, "$PIR", 4);
  Put(table, 4, 0x0100, 2);
  Put(table, 6, table.size(), 2);
  table[8] = 0;            // router on bus 0
  table[9] = 0x1F << 3;    // device 31, function 0
  Put(table, 12, 0x7A1C, 2);
  Put(table, 14, 0x7000, 2);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::size_t at = 32 + 16 * slot;
    table[at] = 0;
    table[at + 1] = static_cast<std::uint8_t>((slot + 1) << 3);
    for (std::size_t pin = 0; pin < 4; ++pin) {
      table[at + 2 + 3 * pin] = static_cast<std::uint8_t>(0x60 + (slot + pin) % 4);  // link
      Put(table, at + 3 + 3 * pin, 0xDEB8, 2);                                       // IRQs it may take
    }
    table[at + 14] = static_cast<std::uint8_t>(slot + 1);
  }
  SetChecksum(table, 0, table.size(), 31);
  return table;
}

Bytes Ibft(std::string_view oem_id, std::optional<std::uint16_t> nic1, std::optional<std::uint16_t> nic2,
           std::string_view oem_table_id) {
  Bytes table(kIbftSize, 0);
  PutText(table, 0, "iBFT", 4);
  Put(table, 4, kIbftSize, 4);
  table[8] = 1;
  PutText(table, 10, oem_id, 6);
  PutText(table, 16, oem_table_id, 8);
  // The control structure, naming the initiator and the NICs.
  table[48] = 1;
  table[49] = 1;
  Put(table, 50, 18, 2);
  Put(table, 56, 72, 2);  // initiator
  table[72] = 2;
  table[73] = 1;
  Put(table, 74, 74, 2);
  const std::optional<std::uint16_t> nics[] = {nic1, nic2};
  for (std::size_t i = 0; i < 2; ++i) {
    if (!nics[i]) continue;
    const std::size_t at = kIbftNicStructures[i];
    Put(table, i == 0 ? 58 : 62, at, 2);
    table[at] = 3;
    table[at + 1] = 1;
    Put(table, at + 2, kIbftNicLength, 2);
    table[at + 4] = static_cast<std::uint8_t>(i);
    table[at + 5] = 0x03;  // valid, used for boot
    const std::uint8_t mac[] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, static_cast<std::uint8_t>(0x5E + i)};
    std::copy(std::begin(mac), std::end(mac), table.begin() + static_cast<std::ptrdiff_t>(at + 90));
    Put(table, at + kIbftNicBdf, *nics[i], 2);
  }
  SetChecksum(table, 0, table.size(), 9);
  return table;
}

}  // namespace firmware_table

// ---- the two areas ---------------------------------------------------------------

namespace {

struct Area {
  std::uint64_t base;
  std::uint32_t size;
};
constexpr Area kAreas[] = {{kLowMemoryBase, kLowMemorySize}, {kTableAreaBase, kTableAreaSize}};

// A region an earlier Install left: plain RAM of exactly the area.
bool IsOurs(const MemoryRegion* region, const Area& area) {
  return region != nullptr && region->base == area.base && region->size == area.size && !region->read &&
         !region->write && region->host == nullptr && region->ram.size() == area.size;
}

}  // namespace

FirmwareMemory::FirmwareMemory() : low_(kLowMemorySize, 0), area_(kTableAreaSize, 0) {}

bool FirmwareMemory::Put(std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t>* images[] = {&low_, &area_};
  for (std::size_t i = 0; i < 2; ++i) {
    const Area& area = kAreas[i];
    if (address < area.base || address - area.base > area.size || bytes.size() > area.size - (address - area.base)) {
      continue;
    }
    std::copy(bytes.begin(), bytes.end(), images[i]->begin() + static_cast<std::ptrdiff_t>(address - area.base));
    return true;
  }
  return false;
}

bool FirmwareMemory::Put16(std::uint64_t address, std::uint16_t value) {
  return Put(address, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

bool FirmwareMemory::Put32(std::uint64_t address, std::uint32_t value) {
  return Put(address, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::string FirmwareMemory::Problem(const PhysicalMemory& memory) const {
  for (const Area& area : kAreas) {
    for (const std::uint64_t base : memory.Overlapping(area.base, area.size)) {
      if (!IsOurs(memory.Find(base), area)) {
        char text[96];
        std::snprintf(text, sizeof(text), "the firmware's memory at 0x%llX-0x%llX overlaps other memory",
                      static_cast<unsigned long long>(area.base),
                      static_cast<unsigned long long>(area.base + area.size - 1));
        return text;
      }
    }
  }
  return {};
}

std::string FirmwareMemory::Install(PhysicalMemory& memory) const {
  if (std::string problem = Problem(memory); !problem.empty()) return problem;
  const std::vector<std::uint8_t>* images[] = {&low_, &area_};
  for (std::size_t i = 0; i < 2; ++i) {
    memory.Remove(kAreas[i].base);
    MemoryRegion region;
    region.base = kAreas[i].base;
    region.size = kAreas[i].size;
    region.ram = *images[i];
    memory.Add(std::move(region));
  }
  return {};
}

// ---- the usual layout --------------------------------------------------------------

FirmwareMemory FirmwareTables::LayOut(const Smbios& smbios) const {
  FirmwareMemory memory;
  std::vector<std::uint32_t> entries = {static_cast<std::uint32_t>(kMadt)};
  memory.Put(kMadt, firmware_table::Madt());
  if (mcfg_base) {
    entries.push_back(static_cast<std::uint32_t>(kMcfg));
    memory.Put(kMcfg, firmware_table::Mcfg(*mcfg_base));
  }
  if (asf) {
    entries.push_back(static_cast<std::uint32_t>(kAsf));
    memory.Put(kAsf, firmware_table::Asf());
  }
  memory.Put(kRsdt, firmware_table::Rsdt(entries));
  memory.Put(kRsdp, firmware_table::Rsdp(static_cast<std::uint32_t>(kRsdt)));
  if (smbios_entry_point) {
    const std::size_t length = std::min<std::size_t>(smbios.table.size(), 0xFFFF);
    memory.Put(kSmbiosTable, std::vector<std::uint8_t>(smbios.table.begin(),
                                                       smbios.table.begin() + static_cast<std::ptrdiff_t>(length)));
    memory.Put(kSmbiosEntryPoint, smbios.EntryPoint32(static_cast<std::uint32_t>(kSmbiosTable)));
  }
  if (irq_routing_slots != 0) memory.Put(kIrqRouting, firmware_table::IrqRouting(irq_routing_slots));
  if (ibft) {
    const auto nic = [this](std::size_t i) {
      return i < ibft_nics.size() ? std::optional<std::uint16_t>(ibft_nics[i]) : std::nullopt;
    };
    memory.Put(kIbft, firmware_table::Ibft(ibft_oem_id, nic(0), nic(1)));
  }
  return memory;
}

}  // namespace sim
