// Firmware tables as a machine's firmware leaves them in physical memory:
// the ACPI root pointer, root table, MCFG, ASF! and others, the SMBIOS
// entry point over the machine's SMBIOS table, the PCI IRQ routing table
// "$PIR" and the iSCSI boot table "iBFT".
//
// Images are laid out field by field at the offsets their formats give,
// checksums sound; tests change single fields for bad variants. They live in
// two areas of RAM: the legacy region below 1 MiB that software scans, and
// an area near the top of 2 GiB where firmware keeps the ACPI tables and the
// SMBIOS structures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/hardware/memory.h"
#include "sim/hardware/smbios.h"

namespace sim {

constexpr std::uint64_t kLowMemoryBase = 0xA0000;
constexpr std::uint32_t kLowMemorySize = 0x60000;
constexpr std::uint64_t kTableAreaBase = 0x7FFE0000;
constexpr std::uint32_t kTableAreaSize = 0x20000;

// Table images.
namespace firmware_table {

using Bytes = std::vector<std::uint8_t>;

// The 20-byte ACPI 1.0 root pointer, "RSD PTR " and the root table's address.
Bytes Rsdp(std::uint32_t rsdt_address);
// An ACPI table: the 36-byte header (signature, length, revision, checksum,
// OEM fields) and its body.
Bytes Acpi(std::string_view signature, const Bytes& body);
// The root table "RSDT": one 32-bit address per entry from offset 36.
Bytes Rsdt(const std::vector<std::uint32_t>& entries);
// "MCFG" with one allocation: its base (64 bits at offset 44), segment 0,
// buses first to last.
Bytes Mcfg(std::uint64_t base, std::uint8_t first_bus = 0, std::uint8_t last_bus = 255);
// "ASF!" with its information record alone.
Bytes Asf();
// "APIC" with no controller entries: a table that is neither of the above.
Bytes Madt();
// "$PIR" with `slots` slot entries (bus 0, devices 1 to `slots`).
Bytes IrqRouting(std::uint8_t slots);
// The 470-byte "iBFT": OEM ID (6 characters, cut or padded with blanks) and
// OEM table ID, and the PCI bus/device/function words of NIC 1 and NIC 2
// (bus << 8 | device << 3 | function) with their structures; a NIC left out
// leaves its structure empty.
Bytes Ibft(std::string_view oem_id, std::optional<std::uint16_t> nic1, std::optional<std::uint16_t> nic2 = std::nullopt,
           std::string_view oem_table_id = "ISCSIBFT");

}  // namespace firmware_table

// The bytes of the two areas, all zero at first.
class FirmwareMemory {
 public:
  FirmwareMemory();

  // Writes bytes at a physical address; false, writing nothing, when they
  // do not lie whole within one area.
  bool Put(std::uint64_t address, const std::vector<std::uint8_t>& bytes);
  bool Put16(std::uint64_t address, std::uint16_t value);
  bool Put32(std::uint64_t address, std::uint32_t value);

  // Where the areas would go in `memory` is free (or holds what an earlier
  // Install put there): "" or what is in the way.
  std::string Problem(const PhysicalMemory& memory) const;
  // Places both areas in `memory` as RAM holding these bytes, in place of
  // what an earlier Install put there. "" or the problem, changing nothing.
  std::string Install(PhysicalMemory& memory) const;

 private:
  std::vector<std::uint8_t> low_;
  std::vector<std::uint8_t> area_;
};

// A usual set of tables, as a machine description names it.
struct FirmwareTables {
  std::optional<std::uint32_t> mcfg_base;  // the RSDT lists an MCFG with this base
  bool asf = false;                         // the RSDT lists an ASF! table
  bool smbios_entry_point = false;          // a "_SM_" entry point over the machine's SMBIOS table
  std::uint8_t irq_routing_slots = 0;       // nonzero: a $PIR with this many slots
  bool ibft = false;
  std::string ibft_oem_id = "ARVANE";
  std::vector<std::uint16_t> ibft_nics;  // at most two bus/device/function words

  // Where the usual layout puts each table.
  static constexpr std::uint64_t kRsdp = 0xF6A10;
  static constexpr std::uint64_t kSmbiosEntryPoint = 0xF6B00;
  static constexpr std::uint64_t kIrqRouting = 0xFDF40;
  static constexpr std::uint64_t kIbft = 0xE8000;
  static constexpr std::uint64_t kRsdt = kTableAreaBase;
  static constexpr std::uint64_t kMadt = kTableAreaBase + 0x100;
  static constexpr std::uint64_t kMcfg = kTableAreaBase + 0x200;
  static constexpr std::uint64_t kAsf = kTableAreaBase + 0x300;
  static constexpr std::uint64_t kSmbiosTable = kTableAreaBase + 0x1000;

  // The root pointer, the RSDT (listing the APIC table, then MCFG and ASF!
  // when asked for) and the tables asked for. The SMBIOS entry point gives
  // the first 0xFFFF bytes of a longer table.
  FirmwareMemory LayOut(const Smbios& smbios) const;
};

}  // namespace sim
