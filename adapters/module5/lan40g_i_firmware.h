// What lan40g_i_firmware.cpp offers: the firmware version text and the
// adapter's MAC address from the firmware.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gGetFirmwareVersion(HwlAdapter* adapter, char* version);
[[nodiscard]] HWL_STATUS _HwlLan40gReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
