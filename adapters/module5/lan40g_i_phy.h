// What lan40g_i_phy.cpp offers: PHY registers through the MAC's MDIO
// interface, by clause 22 or 45 as the PHY type asks.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                                       std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                                        std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadPhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg,
                                                           std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWritePhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg,
                                                            std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gReadPhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device,
                                                           std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan40gWritePhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device,
                                                            std::uint32_t reg, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan40gGetPhyId(HwlAdapter* adapter, std::uint32_t* id);
