// What gbe1_eeprom_address.cpp offers the rest of the gigabit module: EEPROM
// MAC addresses, LAN function and version texts.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

std::uint32_t HwlGbe1GetLanFunction(HwlAdapter* adapter);
// Kind 0 the port's own address, kind 2 the alternate one; codes below 64.
[[nodiscard]] HWL_STATUS HwlGbe1ReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind, std::uint8_t* address);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind,
                                                        const std::uint8_t* address);
// Codes 64 and above: kind 0 only, at the LAN function's base.
[[nodiscard]] HWL_STATUS _HwlTrevantReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint8_t* address);
[[nodiscard]] HWL_STATUS _HwlTrevantWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind,
                                                            const std::uint8_t* address);
// `text` holds HWL_EEPROM_VERSION_TEXT_SIZE and HWL_INVM_VERSION_TEXT_SIZE bytes.
[[nodiscard]] HWL_STATUS HwlGbe1GetEepromVersionString(HwlAdapter* adapter, char* text);
[[nodiscard]] HWL_STATUS HwlGbe1GetInvmVersionString(HwlAdapter* adapter, char* text);
// The NVM version identifier (words 0x43:0x42): the generic EEPROM block's getter and setter.
[[nodiscard]] HWL_STATUS _HwlGbe1GetNvmVersionId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1SetNvmVersionId(HwlAdapter* adapter, std::uint32_t id);
