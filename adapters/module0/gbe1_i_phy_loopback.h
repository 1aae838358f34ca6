// What gbe1_i_phy_loopback.cpp offers the rest of the gigabit module: the PHY
// loopback scripts.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan1g_hw.h"

// Speeds are 10, 100 or 1000 (Mbit/s). The dispatcher takes the adapter, so
// it lives in the module; on success the module's loopback mode is 2.
bool lan1g_set_phy_loopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetRuddockPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetM88PhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetTarvikPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetBesoltPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetCridleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetOstrandPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetArdleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetQuenbyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetVexaPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetFennickPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1PlimsbyPhyLoopbackAttempt(HwlAdapter* adapter);
void _HwlGbe1PlimsbyPhyTweak(HwlAdapter* adapter);
void _HwlGbe1SetPhyTestPair(HwlAdapter* adapter);
// Nothing in the module calls the next two; callers of the module's
// internal interface may.
void _HwlGbe1ClearPhyTestPair(HwlAdapter* adapter);
void _HwlGbe1PulseHostInterfaceControl(HwlAdapter* adapter);
// The chipset family's interconnect registers that the MAC and PHY loopback
// scripts rewrite: kept before the first script of a loopback changes them,
// put back when the loopback is cleared.
void _HwlGbe1KeepInterconnectForLoopback(HwlAdapter* adapter);
void _HwlGbe1RestoreInterconnectAfterLoopback(HwlAdapter* adapter);
// Toggles the loopback bit of the PHYs that have one apart from register 0.
[[nodiscard]] HWL_STATUS HwlGbe1SetPhyLoopback(HwlAdapter* adapter, std::uint32_t enable);
