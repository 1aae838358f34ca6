// Firmware tables found in low physical memory: the ACPI root pointer and
// root table, MCFG, ASF!, the SMBIOS entry point, $PIR and iBFT.
#pragma once

#include <cstdint>

#include "hwl.h"

// Every scan of low memory reads a window of this many bytes from its start.
constexpr std::uint32_t HWL_BIOS_SCAN_WINDOW = 0x20000;
// The root pointer is always searched for from here.
constexpr std::uint64_t HWL_BIOS_SCAN_START = 0xE0000;
constexpr std::uint32_t HWL_SMBIOS_ENTRY_POINT_SIZE = 31;
constexpr std::uint32_t HWL_IBFT_SIZE = 470;

// The address of the first "RSD PTR " at a 16-byte step within the window
// from `start`, or 0.
std::uint64_t HwlFindRsdp(std::uint64_t start);
// The MCFG table's first base address (low 32 bits), found through the
// root pointer searched from `start`, or 0.
std::uint32_t HwlFindMcfgBase(std::uint64_t start);
// The function's address in the memory-mapped configuration window: the
// MCFG base | bus << 20 | device << 15 | function << 12 (the packed word of
// the location is used); 0xC86A1002 when there is no MCFG table. The base is
// searched for once per process.
[[nodiscard]] HWL_STATUS HwlGetPciExConfigAddress(const HWL_DEVICE_LOCATION* location, std::uint32_t* address);
// 0; 0xC86A1001 without a root pointer; 0xC86A1002 without the table.
[[nodiscard]] HWL_STATUS HwlCheckMcfgTable();
[[nodiscard]] HWL_STATUS HwlCheckAsfTable();
// The physical address of the ASF! table (its length to `length` when given),
// or 0.
std::uint64_t HwlFindAsfTable(std::uint32_t* length, std::uint64_t start);

// The physical address of "_SM_" in 0xE0000-0xFFFFF, or 0.
std::uint64_t HwlFindSmbiosEntryPoint();
// The 31-byte entry point into `entry_point`, and the structure table into
// `table` when `length` says it fits; `*length` gets the table's length.
// A length pointer alone is a size query (0xC86A0002 "Not enough space").
[[nodiscard]] HWL_STATUS HwlReadSmbiosTable(std::uint8_t* entry_point, void* table, std::uint32_t* length);

// Within the window mapped at `window` (the mapping of 0xE0000): the mapped
// address of the first valid "$PIR" table that lies whole in the window, or 0.
HWL_DEVICE_ADDRESS HwlFindIrqRoutingTable(HWL_DEVICE_ADDRESS window);
// The routing table into `buffer` when `*length` holds it; `*length` gets
// the table's size.
[[nodiscard]] HWL_STATUS HwlReadIrqRoutingTable(void* buffer, std::uint32_t* length);

// The physical address of the iBFT in 0xA0000-0xFFFFF, or 0.
std::uint64_t HwlFindIbft();
// The physical address of an iBFT whose OEM ID starts with "ARVAN" that lies
// whole within `length` bytes from `start`, or 0.
std::uint64_t HwlFindIbftInRange(std::uint64_t start, std::uint32_t length);
// Whether the location's bus, device and function are those of NIC 1 or
// NIC 2 in the iBFT.
bool HwlIsIscsiBootAdapter(const HWL_DEVICE_LOCATION* location);

// Forgets the MCFG base found, as a new process has it. For tests, which run
// many machines in one process.
void HwlResetMcfgCache();
