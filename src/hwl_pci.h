// PCI configuration access: the conventional 256 bytes through the I/O
// ports, the extended 4096 bytes through the driver or the MCFG window, bus
// walks and capability searches.
#pragma once

#include <cstdint>

#include "hwl.h"

HWL_STATUS HwlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value);
HWL_STATUS HwlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value);
// Dwords 0 to count-1 (1-64) of the header through the ports, with the
// device-id override applied.
HWL_STATUS HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer, std::uint32_t count);
// Dwords 0 to count-1 (1-1024) through the driver or the window, with the
// override applied.
HWL_STATUS hwlgetPciExdevInfo(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer, std::uint32_t count);
HWL_STATUS HwlReadPciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value);
HWL_STATUS HwlWritePciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value);
HWL_STATUS HwlReadPciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint32_t length,
                             void* buffer);
HWL_STATUS HwlWritePciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, const void* buffer,
                              std::uint32_t length);
// 0 and the capability's offset; 0xC86A4008 when the function has none.
HWL_STATUS HwlFindPciCapability(const HWL_DEVICE_LOCATION* location, std::uint8_t id, std::uint32_t* offset);
