// What lan10g_eeprom_crc.cpp offers the rest of the module and its tests:
// the manageability firmware section's CRCs, validated or updated.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// Update 1 writes the CRCs; any other value validates them. On the image
// when one is given, else on the device.
HWL_STATUS _HwlLan10gEvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                               std::uint8_t update);
std::uint32_t _HwlLan10gGetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t first, std::uint32_t second);
