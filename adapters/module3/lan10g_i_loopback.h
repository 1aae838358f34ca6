// What lan10g_i_loopback.cpp offers the link operations, the reset and the
// tests: the adapter's loopback modes (1 MAC, 2 PHY, 3 transceiver, 4
// external; 0 none) as the hardware holds them, and the PHY loopback slot.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

constexpr std::uint32_t LAN10G_LOOPBACK_NONE = 0;
constexpr std::uint32_t LAN10G_LOOPBACK_MAC = 1;
constexpr std::uint32_t LAN10G_LOOPBACK_PHY = 2;
constexpr std::uint32_t LAN10G_LOOPBACK_TRANSCEIVER = 3;
constexpr std::uint32_t LAN10G_LOOPBACK_EXTERNAL = 4;

// Turns the PHY's own loopback on or off.
HWL_STATUS _HwlLan10gSetPhyLoopback(HwlAdapter* adapter, std::uint32_t on);

// Brings the hardware's loopback to the settings' mode and records it.
HWL_STATUS _HwlLan10gSetLoopbackMode(HwlAdapter* adapter, const HwlLinkSettings* settings);
// The loopback mode the hardware is in (0 when none is found).
HWL_STATUS _HwlLan10gGetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode);
// Clears `mode` from the hardware; the recorded mode is 0 afterwards.
HWL_STATUS _HwlLan10gRevertLoopbackMode(HwlAdapter* adapter, std::uint32_t mode);
// Puts `mode` into the hardware and records it.
HWL_STATUS _HwlLan10gApplyLoopbackMode(HwlAdapter* adapter, std::uint32_t mode);
