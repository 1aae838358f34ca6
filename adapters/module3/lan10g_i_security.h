// What lan10g_i_security.cpp offers the rest of the 10-gigabit module: the
// Wiresafe link-security and IPsec engines' set-ups, the SA table queries
// and the transmit offload record.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Link security: `set_defaults` first stores the default configuration;
// then the engine is programmed (enable) or switched off.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupWiresafe(HwlAdapter* adapter, bool set_defaults, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetDefaultWiresafeConfiguration(HwlAdapter* adapter);
// IPsec: the engines and the SA tables from the adapter's configuration.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupIpsec(HwlAdapter* adapter, bool set_defaults, bool enable);
std::uint32_t _HwlLan10gGetIpsecSaCount(HwlAdapter* adapter);
std::uint32_t _HwlLan10gFindFreeIpsecSa(HwlAdapter* adapter);
// `record` is the 32-byte transmit offload record.
[[nodiscard]] HWL_STATUS _HwlLan10gSetTxOffloadConfiguration(HwlAdapter* adapter, void* record);
