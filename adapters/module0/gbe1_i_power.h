// What gbe1_i_power.cpp offers the rest of the gigabit module: physical layer,
// MSI-X window, EEE, K1 and the MAC control bit.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

std::uint32_t HwlGbe1GetPhysicalLayer(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetPhysicalLayer(HwlAdapter* adapter, std::uint32_t code);
[[nodiscard]] HWL_STATUS HwlGbe1GetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes,
                                                           std::uint32_t* count);
std::uint32_t HwlGbe1GetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1SetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1GetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1SetEeeDefaults(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetEeeAdvertisement(HwlAdapter* adapter, std::uint8_t* advertised);
[[nodiscard]] HWL_STATUS HwlGbe1SetEee(HwlAdapter* adapter, std::uint8_t enable);
// Uncalled by the module: the chip flag beside the EEE switch (false below code 60).
bool _HwlGbe1GetEeeStateFlag(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetK1(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetMacControlBit(HwlAdapter* adapter, std::uint8_t enable);
