// Firmware tables found in low physical memory: the ACPI root pointer and
// root table, MCFG, ASF!, the SMBIOS entry point, $PIR and iBFT.
#pragma once

#include <cstdint>

#include "hwl.h"

// The function's address in the memory-mapped configuration window: the
// MCFG base | bus << 20 | device << 15 | function << 12 (the packed word of
// the location is used); 0xC86A1002 when there is no MCFG table.
HWL_STATUS HwlGetPciExConfigAddress(const HWL_DEVICE_LOCATION* location, std::uint32_t* address);
