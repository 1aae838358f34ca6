// PCI configuration access inside the library: the raw port accesses, the
// driver-or-window choice, the bus walks behind the scans, and the reset
// tests use.
#pragma once

#include <cstdint>

#include "hwl.h"
#include "hwl_device.h"

// ---- the conventional header through ports 0xCF8/0xCFC (mechanism #1) ----------
// These take the packed word of a location (bus, device, function; the
// segment is not used) and cannot fail.
[[nodiscard]] HWL_STATUS _HwlReadPciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlWritePciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t value);
// Mask 15 a dword, 3 the low word, 12 the high word, any other mask each
// selected byte on its own.
[[nodiscard]] HWL_STATUS _HwlWritePciConfig32Masked(std::uint32_t packed, std::uint32_t index, std::uint32_t mask,
                                                    std::uint32_t value);

// Dwords 0 to count-1 (1-64) of the header through the ports, with the
// device-id override applied.
[[nodiscard]] HWL_STATUS _HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer,
                                                 std::uint32_t count);

// ---- the extended space: the driver first, else the MCFG window --------------------
// The driver's configuration request while it serves them; the window when
// it failed or has answered 0xC86A4009 once (then never again).
[[nodiscard]] HWL_STATUS _HwlReadPciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                 std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlWritePciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index,
                                                  std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlReadPciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                    std::uint32_t length, void* buffer);
[[nodiscard]] HWL_STATUS _HwlWritePciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                                     const void* buffer, std::uint32_t length);

// ---- bus walks ------------------------------------------------------------------
// Every bus and device; functions 1-7 of a multi-function device. Through
// the ports or through the extended reads.
std::uint16_t _HwlCountPciFunctions();
std::uint16_t _HwlCountPciExFunctions();
// Locations with only their packed word set, at most `*count` of them
// (capacity in, number stored out); 0.
[[nodiscard]] HWL_STATUS _HwlListPciFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count);
[[nodiscard]] HWL_STATUS _HwlListPciExFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count);

// ---- capabilities -----------------------------------------------------------------
const std::uint8_t* _HwlFindCapabilityInHeader(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset);

// The driver is asked for configuration requests again, as a new process
// does. For tests, which run many machines in one process.
void HwlResetPciConfigAccess();
