// Firmware tables in low memory, found through the library's mappings on a
// machine whose firmware left them: the ACPI root pointer and root table,
// MCFG and the configuration-window address, ASF!, the SMBIOS entry point and
// table, $PIR and the iBFT. Bad tables are refused without reading past
// what they may cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "sim/hardware/firmware_tables.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tables = sim::FirmwareTables;
namespace image = sim::firmware_table;

constexpr std::uint32_t kEcam = 0xE0000000;

HWL_DEVICE_LOCATION Location(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                             std::uint32_t segment = 0) {
  HWL_DEVICE_LOCATION location{};
  location.packed = bus | device << 8 | function << 13 | segment << 24;
  return location;
}

// The tables of a usual machine: MCFG at the configuration window, ASF!,
// SMBIOS, a $PIR with four slots, an iBFT naming 03:00.0.
Tables Usual() {
  Tables tables;
  tables.mcfg_base = kEcam;
  tables.asf = true;
  tables.smbios_entry_point = true;
  tables.irq_routing_slots = 4;
  tables.ibft = true;
  tables.ibft_nics = {0x0300};
  return tables;
}

Tables AsfOnly() {
  Tables tables;
  tables.asf = true;
  return tables;
}

class FirmwareTables : public ::testing::Test {
 protected:
  FirmwareTables() {
    HwlResetTraceState();
    HwlResetMcfgCache();
    HwlSetDebugMask(0x400200);
    machine_.smbios().table = sim::SmbiosBuilder()
                                  .Add(0, 0, Bytes(0x14, 0x11), {"Arvane", "1.0"})
                                  .Add(1, 1, Bytes(0x1B, 0x22), {"Board"})
                                  .Build();
  }
  ~FirmwareTables() override {
    HwlResetTraceState();
    HwlResetMcfgCache();
  }

  // The usual layout, changed by `change`, in the machine's memory.
  void Install(const Tables& tables, const std::function<void(sim::FirmwareMemory&)>& change = nullptr) {
    sim::FirmwareMemory memory = tables.LayOut(machine_.smbios());
    if (change) change(memory);
    ASSERT_EQ(memory.Install(machine_.memory), "");
  }
  // Trace lines that end with `text`.
  int Traced(const std::string& text) const {
    return static_cast<int>(std::count_if(machine_.process.debugger_output.begin(),
                                          machine_.process.debugger_output.end(), [&](const std::string& line) {
                                            return line.size() >= text.size() &&
                                                   line.compare(line.size() - text.size(), text.size(), text) == 0;
                                          }));
  }
  std::size_t Requests() { return machine_.hwl_driver().log.size(); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

using Mode = test::AccessMode;

// Every table of a usual machine is found where its firmware left it, in
// either access mode, and nothing stays mapped or allocated.
TEST_F(FirmwareTables, UsualTablesAreFound) {
  Install(Usual());
  test::HwlDriverConnection connection(machine_, true);
  for (const Mode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    connection.SetMode(mode.map_to_user);
    EXPECT_EQ(HwlFindRsdp(0xE0000), Tables::kRsdp);
    EXPECT_EQ(HwlFindMcfgBase(0xE0000), kEcam);
    EXPECT_EQ(HwlCheckMcfgTable(), HWL_SUCCESS);
    EXPECT_EQ(HwlCheckAsfTable(), HWL_SUCCESS);
    std::uint32_t length = 0;
    EXPECT_EQ(HwlFindAsfTable(&length, 0xE0000), Tables::kAsf);
    EXPECT_EQ(length, image::Asf().size());
    EXPECT_EQ(HwlFindAsfTable(nullptr, 0xE0000), Tables::kAsf);
    EXPECT_EQ(HwlFindSmbiosEntryPoint(), Tables::kSmbiosEntryPoint);
    EXPECT_EQ(HwlFindIbft(), Tables::kIbft);
    EXPECT_TRUE(machine_.memory.mappings.empty());
    EXPECT_TRUE(machine_.allocations.live.empty());
  }
  // Five walks in each mode: APIC and MCFG twice, APIC, MCFG and ASF! three times.
  EXPECT_EQ(Traced("Some signature found\n"), 2 * (2 * 2 + 3 * 3));
}

// The root pointer is looked for at 16-byte steps within 128 KiB of the
// start; its checksum is not looked at.
TEST_F(FirmwareTables, RootPointerSearch) {
  const struct {
    const char* name;
    std::uint64_t at;
    std::uint64_t start;
    std::uint64_t found;
  } kCases[] = {
      {"first step", 0xE0000, 0xE0000, 0xE0000},
      {"last step", 0xFFFF0, 0xE0000, 0xFFFF0},
      {"8 bytes past a step", 0xF6A18, 0xE0000, 0},
      {"from another start", 0xF6A10, 0xF0000, 0xF6A10},
      {"at the end of the window from 0xC0000", 0xE0000, 0xC0000, 0},
      {"wrong checksum", 0xF6A10, 0xE0000, 0xF6A10},
  };
  test::HwlDriverConnection connection(machine_, true);
  for (const auto& c : kCases) {
    Install(Tables{}, [&](sim::FirmwareMemory& memory) {
      memory.Put(Tables::kRsdp, Bytes(20, 0));
      Bytes rsdp = image::Rsdp(static_cast<std::uint32_t>(Tables::kRsdt));
      if (std::string(c.name) == "wrong checksum") rsdp[8] ^= 0x5A;
      ASSERT_TRUE(memory.Put(c.at, Bytes(rsdp.begin(), rsdp.begin() + 16)));
    });
    EXPECT_EQ(HwlFindRsdp(c.start), c.found) << c.name;
  }
  Install(Tables{}, [](sim::FirmwareMemory& memory) { memory.Put(Tables::kRsdp, Bytes(20, 0)); });
  EXPECT_EQ(HwlCheckMcfgTable(), status::kRsdpBiosTableWasNotFound);
  EXPECT_EQ(HwlCheckAsfTable(), status::kRsdpBiosTableWasNotFound);
  EXPECT_EQ(HwlFindAsfTable(nullptr, 0xE0000), 0u);
  EXPECT_EQ(Traced("Rsdp entry not found in SMBIOS table\n"), 1) << "the check asks for no walk";
}

// Bad root tables and entries end the walk with no table; their lengths never
// drive an allocation or a copy past the header and the window.
TEST_F(FirmwareTables, RootTableWalk) {
  constexpr std::uint64_t kRsdt = Tables::kRsdt;
  const auto rsdt_length = [](std::uint32_t length) {
    return [length](sim::FirmwareMemory& m) { m.Put32(kRsdt + 4, length); };
  };
  const struct {
    const char* name;
    Tables tables;
    std::function<void(sim::FirmwareMemory&)> change;
    std::uint32_t mcfg_base;
    HWL_STATUS mcfg_check;
    HWL_STATUS asf_check;
    int entries_walked;  // MCFG walk
    std::size_t largest_allocation;
  } kCases[] = {
      {"usual", Usual(), nullptr, kEcam, 0, 0, 2, 48},
      {"wrong checksums", Usual(),
       [](sim::FirmwareMemory& m) {
         m.Put(kRsdt + 9, {0x5A});
         m.Put(Tables::kMcfg + 9, {0x5A});
       },
       kEcam, 0, 0, 2, 48},
      {"no MCFG listed", AsfOnly(), nullptr, 0, status::kAcpiBiosTableWasNotFound, 0, 2, 44},
      {"RSDT signature", Usual(), [](sim::FirmwareMemory& m) { m.Put(kRsdt, {'X', 'S', 'D', 'T'}); }, 0,
       status::kAcpiBiosTableWasNotFound, status::kAcpiBiosTableWasNotFound, 0, 0},
      {"RSDT length 0", Usual(), rsdt_length(0), 0, status::kAcpiBiosTableWasNotFound,
       status::kAcpiBiosTableWasNotFound, 0, 0},
      {"RSDT length 35", Usual(), rsdt_length(35), 0, status::kAcpiBiosTableWasNotFound,
       status::kAcpiBiosTableWasNotFound, 0, 0},
      {"RSDT length 39: no whole entry", Usual(), rsdt_length(39), 0, status::kAcpiBiosTableWasNotFound,
       status::kAcpiBiosTableWasNotFound, 0, 0},
      {"RSDT length 40: the first entry", Usual(), rsdt_length(40), 0, status::kAcpiBiosTableWasNotFound,
       status::kAcpiBiosTableWasNotFound, 1, 40},
      // The walk ends at the MCFG, the second entry, before the bound matters.
      {"RSDT length 0xFFFFFFFF", Usual(), rsdt_length(0xFFFFFFFF), kEcam, 0, 0, 2, 0x1000},
      // Without a hit the walk ends at a page's worth of entries.
      {"RSDT length 0xFFFFFFFF, no MCFG", AsfOnly(), rsdt_length(0xFFFFFFFF), 0, status::kAcpiBiosTableWasNotFound, 0,
       1015, 0x1000},
      {"entry with a zero first byte", Usual(),
       [](sim::FirmwareMemory& m) { m.Put(Tables::kMadt, {0}); }, kEcam, 0, 0, 2, 48},
      {"MCFG too short for an allocation", Usual(), [](sim::FirmwareMemory& m) { m.Put32(Tables::kMcfg + 4, 44); }, 0,
       status::kAcpiBiosTableWasNotFound, 0, 2, 48},
  };
  test::HwlDriverConnection connection(machine_, true);
  for (const auto& c : kCases) {
    Install(c.tables, c.change);
    machine_.process.debugger_output.clear();
    machine_.allocations.requests.clear();
    EXPECT_EQ(HwlFindMcfgBase(0xE0000), c.mcfg_base) << c.name;
    const int walked = static_cast<int>(std::count_if(
        machine_.process.debugger_output.begin(), machine_.process.debugger_output.end(),
        [](const std::string& line) { return line.find("The physical address of Entry no.") != std::string::npos; }));
    EXPECT_EQ(walked, c.entries_walked) << c.name;
    const auto& sizes = machine_.allocations.requests;
    EXPECT_EQ(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()), c.largest_allocation) << c.name;
    EXPECT_EQ(HwlCheckMcfgTable(), c.mcfg_check) << c.name;
    EXPECT_EQ(HwlCheckAsfTable(), c.asf_check) << c.name;
  }
}

// The window address is the MCFG base with the function's bus, device and
// function; the base is searched for once per process, the segment is not
// used, and a machine without MCFG answers "ACPI BIOS Table was not found".
TEST_F(FirmwareTables, PciExpressConfigAddress) {
  Install(Usual());
  test::HwlDriverConnection connection(machine_, false);
  const struct {
    HWL_DEVICE_LOCATION location;
    std::uint32_t address;
  } kCases[] = {
      {Location(0, 0, 0), kEcam},
      {Location(0, 31, 5), kEcam | 31 << 15 | 5 << 12},
      {Location(3, 0, 1), kEcam | 3 << 20 | 1 << 12},
      {Location(255, 31, 7), kEcam | 0x0FFFF000},
      {Location(2, 1, 0, 1), kEcam | 2 << 20 | 1 << 15},
  };
  std::uint32_t address = 0;
  ASSERT_EQ(HwlGetPciExConfigAddress(&kCases[0].location, &address), HWL_SUCCESS);
  EXPECT_EQ(Traced("Mcfg ACPI table Base Address = E0000000\n"), 1);
  // The tables may go: the base found stays, and no memory is read again.
  Install(Tables{});
  const std::size_t requests = Requests();
  for (const auto& c : kCases) {
    address = 0;
    EXPECT_EQ(HwlGetPciExConfigAddress(&c.location, &address), HWL_SUCCESS);
    EXPECT_EQ(address, c.address);
  }
  EXPECT_EQ(Requests(), requests);
  EXPECT_EQ(Traced("Mcfg ACPI table Base Address was already found = E0000000\n"), 5);
  EXPECT_EQ(HwlGetPciExConfigAddress(nullptr, &address), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetPciExConfigAddress(&kCases[0].location, nullptr), HWL_INVALID_PARAMETER);

  HwlResetMcfgCache();
  address = 0x12345678;
  EXPECT_EQ(HwlGetPciExConfigAddress(&kCases[1].location, &address), status::kAcpiBiosTableWasNotFound);
  EXPECT_EQ(address, 0x12345678u);
  EXPECT_EQ(Traced("Mcfg ACPI table not found\n"), 1);
}

// The SMBIOS read answers the entry point alone, the table's size, or the
// table, as its buffers and length ask.
TEST_F(FirmwareTables, SmbiosTableRead) {
  Install(Usual());
  test::HwlDriverConnection connection(machine_, true);
  const Bytes& table = machine_.smbios().table;
  const auto size = static_cast<std::uint32_t>(table.size());
  const Bytes entry_point = machine_.smbios().EntryPoint32(static_cast<std::uint32_t>(Tables::kSmbiosTable));
  const struct {
    const char* name;
    bool entry;
    bool buffer;
    std::optional<std::uint32_t> length;
    HWL_STATUS status;
    std::optional<std::uint32_t> length_after;
    bool table_read;
  } kCases[] = {
      {"entry point only", true, false, std::nullopt, HWL_SUCCESS, std::nullopt, false},
      {"no entry buffer", false, true, size, HWL_INVALID_PARAMETER, size, false},
      {"size query", true, false, 0, status::kNotEnoughSpace, size, false},
      {"buffer without length", true, true, std::nullopt, HWL_INVALID_PARAMETER, std::nullopt, false},
      {"one byte short", true, true, size - 1, status::kNotEnoughSpace, size, false},
      {"exactly", true, true, size, HWL_SUCCESS, size, true},
      {"more room", true, true, 0x1000, HWL_SUCCESS, size, true},
  };
  for (const auto& c : kCases) {
    Bytes entry(31, 0xAA);
    Bytes buffer(0x1000, 0xAA);
    std::uint32_t length = c.length.value_or(0);
    EXPECT_EQ(HwlReadSmbiosTable(c.entry ? entry.data() : nullptr, c.buffer ? buffer.data() : nullptr,
                                 c.length ? &length : nullptr),
              c.status)
        << c.name;
    if (c.entry) {
      EXPECT_EQ(entry, entry_point) << c.name;
    }
    if (c.length_after) {
      EXPECT_EQ(length, *c.length_after) << c.name;
    }
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size) == table, c.table_read) << c.name;
  }

  // An entry point off a 16-byte step is not one.
  Install(Tables{}, [&](sim::FirmwareMemory& memory) { memory.Put(0xF6B08, entry_point); });
  Bytes entry(31);
  std::uint32_t length = 0;
  EXPECT_EQ(HwlFindSmbiosEntryPoint(), 0u);
  EXPECT_EQ(HwlReadSmbiosTable(entry.data(), nullptr, &length), status::kNotImplemented);
}

// $PIR: a header whose size is not above 32 and a multiple of 16 is passed
// over with its message, and so is one that runs past the 128 KiB window.
TEST_F(FirmwareTables, IrqRoutingTable) {
  const Bytes valid = image::IrqRouting(4);  // 96 bytes
  const auto with_size = [](Bytes table, std::uint16_t size) {
    table[6] = static_cast<std::uint8_t>(size);
    table[7] = static_cast<std::uint8_t>(size >> 8);
    return table;
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::uint64_t, Bytes>> tables;
    std::optional<std::uint64_t> found;
    std::vector<std::string> traced;
  } kCases[] = {
      {"valid", {{0xFDF40, valid}}, 0xFDF40, {}},
      {"size 32, then a valid one", {{0xE0000, with_size(valid, 32)}, {0xFDF40, valid}}, 0xFDF40,
       {"IRQ table size of 32 bytes not valid.\n"}},
      {"size 100", {{0xFDF40, with_size(valid, 100)}}, std::nullopt, {"IRQ table size of 100 bytes not valid.\n"}},
      {"past the window", {{0xFFFC0, Bytes(valid.begin(), valid.begin() + 64)}}, std::nullopt,
       {"IRQ table of 96 bytes runs past the end of the scanned memory.\n"}},
      {"header at the last step", {{0xFFFF0, Bytes(valid.begin(), valid.begin() + 16)}}, std::nullopt,
       {"IRQ table of 96 bytes runs past the end of the scanned memory.\n"}},
      {"ends at the window's end", {{0xFFFA0, valid}}, 0xFFFA0, {}},
      {"none", {}, std::nullopt, {}},
  };
  test::HwlDriverConnection connection(machine_, true);
  for (const auto& c : kCases) {
    Install(Tables{}, [&](sim::FirmwareMemory& memory) {
      for (const auto& [at, bytes] : c.tables) ASSERT_TRUE(memory.Put(at, bytes));
    });
    machine_.process.debugger_output.clear();
    std::uint32_t length = 0;
    EXPECT_EQ(HwlReadIrqRoutingTable(nullptr, &length),
              c.found ? status::kNotEnoughSpace : status::kNotImplemented) << c.name;
    for (const std::string& line : c.traced) EXPECT_EQ(Traced(line), 1) << c.name << ": " << line;
    if (!c.found) continue;
    EXPECT_EQ(length, valid.size()) << c.name;
    Bytes buffer(length + 4, 0xAA);
    EXPECT_EQ(HwlReadIrqRoutingTable(buffer.data(), &length), HWL_SUCCESS) << c.name;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), valid) << c.name;
    EXPECT_EQ(buffer[length], 0xAA) << c.name;
    EXPECT_EQ(HwlReadIrqRoutingTable(nullptr, &length), HWL_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(HwlReadIrqRoutingTable(buffer.data(), nullptr), HWL_INVALID_PARAMETER) << c.name;
  }

  machine_.allocations.fail_nth = 1;
  std::uint32_t length = 0x1000;
  EXPECT_EQ(HwlReadIrqRoutingTable(nullptr, &length), status::kResourceAllocationFailed);
  machine_.hwl_driver().map_size_limit = 0x10000;
  EXPECT_EQ(HwlReadIrqRoutingTable(nullptr, &length), status::kMemoryMappingFailed);
}

// The iBFT is the first one in 0xA0000-0xFFFFF with the OEM ID "ARVAN" that
// fits whole below 1 MiB; an adapter boots from it when its bus, device and
// function are NIC 1's or NIC 2's.
TEST_F(FirmwareTables, IscsiBootTable) {
  const struct {
    const char* name;
    std::vector<std::pair<std::uint64_t, Bytes>> tables;
    std::uint64_t found;
    int other_oems;
  } kCases[] = {
      {"usual", {{0xE8000, image::Ibft("ARVANE", 0x0300)}}, 0xE8000, 0},
      {"first in low memory", {{0xA0000, image::Ibft("ARVAN", 0x0300)}}, 0xA0000, 0},
      {"another OEM first", {{0xA0000, image::Ibft("OTHER", 0x0300)}, {0xC0010, image::Ibft("ARVANE", 0x0300)}},
       0xC0010, 1},
      {"another OEM alone", {{0xE8000, image::Ibft("OTHER", 0x0300)}}, 0, 1},
      {"last that fits", {{0xFFE20, image::Ibft("ARVANE", 0x0300)}}, 0xFFE20, 0},
      {"would pass 1 MiB", {{0xFFE30, Bytes{'i', 'B', 'F', 'T', 0, 0, 0, 0, 0, 0, 'A', 'R', 'V', 'A', 'N'}}}, 0, 0},
  };
  test::HwlDriverConnection connection(machine_, true);
  for (const auto& c : kCases) {
    Install(Tables{}, [&](sim::FirmwareMemory& memory) {
      for (const auto& [at, bytes] : c.tables) ASSERT_TRUE(memory.Put(at, bytes));
    });
    machine_.process.debugger_output.clear();
    EXPECT_EQ(HwlFindIbft(), c.found) << c.name;
    EXPECT_EQ(Traced("OEM ID did not match (ISCSIBFT)\n"), c.other_oems) << c.name;
  }

  const HWL_DEVICE_LOCATION k0300 = Location(3, 0, 0);
  const struct {
    const char* name;
    Bytes table;
    HWL_DEVICE_LOCATION location;
    bool boots;
    std::vector<std::string> traced;
  } kAdapters[] = {
      {"NIC 1", image::Ibft("ARVANE", 0x0300), k0300, true,
       {"Testing against nic 1 @ b/d/f = 3/0/0\n", "iSCSI table was Found\n"}},
      {"NIC 1, another segment", image::Ibft("ARVANE", 0x0300), Location(3, 0, 0, 2), true, {}},
      {"NIC 2 0x0310", image::Ibft("ARVANE", 0x0300, 0x0310), Location(3, 2, 0), true,
       {"Testing against nic 2 @ b/d/f = 3/2/0\n", "iSCSI table was Found\n"}},
      {"neither NIC", image::Ibft("ARVANE", 0x0300, 0x0310), Location(3, 0, 1), false,
       {"Testing against nic 2 @ b/d/f = 3/2/0\n", "iSCSI table was Not Found\n"}},
      {"another OEM", image::Ibft("OTHER", 0x0300), k0300, false, {"Testing adapter for iSCSI boot\n"}},
  };
  for (const auto& c : kAdapters) {
    Install(Tables{}, [&](sim::FirmwareMemory& memory) { memory.Put(0xE8000, c.table); });
    machine_.process.debugger_output.clear();
    EXPECT_EQ(HwlIsIscsiBootAdapter(&c.location), c.boots) << c.name;
    for (const std::string& line : c.traced) EXPECT_EQ(Traced(line), 1) << c.name << ": " << line;
  }
  EXPECT_FALSE(HwlIsIscsiBootAdapter(nullptr));
}

// Where the driver maps less, the iBFT is looked for in smaller chunks; where
// it maps nothing large enough, not at all. A range too short for a table has
// nothing to search.
TEST_F(FirmwareTables, IscsiBootTableChunks) {
  Install(Tables{}, [](sim::FirmwareMemory& memory) { memory.Put(0xE8000, image::Ibft("ARVANE", 0x0300)); });
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION location = Location(3, 0, 0);
  machine_.hwl_driver().map_size_limit = 0x10000;
  EXPECT_EQ(HwlFindIbft(), 0xE8000u);
  EXPECT_EQ(Traced("Scanning low mem for iBFT table in 49152 byte chunks\n"), 1);
  machine_.hwl_driver().map_size_limit = 470;
  EXPECT_EQ(HwlFindIbft(), 0u);
  EXPECT_FALSE(HwlIsIscsiBootAdapter(&location));
  EXPECT_EQ(Traced("HwlMmapFailed, cannot look for iSCSI table\n"), 2);
  machine_.hwl_driver().map_size_limit = 256u << 20;
  const std::size_t requests = Requests();
  EXPECT_EQ(HwlFindIbftInRange(0xE8000, 470), 0u);
  EXPECT_EQ(Requests(), requests);
  EXPECT_EQ(HwlFindIbftInRange(0xE8000, 471), 0xE8000u);
  machine_.allocations.fail_nth = 1;
  EXPECT_FALSE(HwlIsIscsiBootAdapter(&location));
}

// The bundled machine's firmware gives the configuration window its SPI
// controller is found through, and the rest of its tables.
TEST_F(FirmwareTables, BundledMachine) {
  sim::Machine bundled;
  ASSERT_EQ(bundled.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  sim::ScopedMachine use(bundled);
  test::HwlDriverConnection connection(bundled, true);
  std::uint32_t address = 0;
  const HWL_DEVICE_LOCATION spi = Location(0, 31, 5);
  ASSERT_EQ(HwlGetPciExConfigAddress(&spi, &address), HWL_SUCCESS);
  EXPECT_EQ(address, bundled.pci().ecam_base().value_or(0) + (31 << 15 | 5 << 12));
  EXPECT_EQ(HwlCheckAsfTable(), HWL_SUCCESS);
  Bytes entry(31);
  std::uint32_t length = 0x10000;
  Bytes table(length);
  EXPECT_EQ(HwlReadSmbiosTable(entry.data(), table.data(), &length), HWL_SUCCESS);
  table.resize(length);
  EXPECT_EQ(table, bundled.smbios().table);
}

}  // namespace
