// What gbe1_i_paged_phy.cpp offers the rest of the gigabit module: paged PHY
// and mPHY access, GbE modes.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1ReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                                    std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                                     std::uint16_t value);
// A wake-up register (page 800, or 801 with `second_page`) through the
// window of page 769, with the PHY held; the shared code's status.
[[nodiscard]] std::int32_t _HwlGbe1AccessPhyWakeupPage(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value,
                                                       bool read, bool second_page);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeMode(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeModeB(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeModeC(HwlAdapter* adapter);
