// What lan10g_eeprom_address.cpp offers the rest of the module and its
// tests: the MAC address words, the LAN function, the version text, the NVM
// image identifier and the shadow-RAM pointer words.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address);
HWL_STATUS _HwlLan10gWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address);
std::uint32_t _HwlLan10gGetLanFunction(HwlAdapter* adapter);
// Fills HWL_EEPROM_VERSION_TEXT_SIZE characters at most, the end included.
HWL_STATUS _HwlLan10gGetEepromVersionString(HwlAdapter* adapter, char* text);
// The generic EEPROM block's pair: the identifier in words 0x2E:0x2D.
HWL_STATUS _HwlLan10gGetNvmImageId(HwlAdapter* adapter, std::uint32_t* id);
HWL_STATUS _HwlLan10gSetNvmImageId(HwlAdapter* adapter, std::uint32_t id);
bool _HwlLan10gIsShadowRamWordAPointer(HwlAdapter* adapter, std::uint32_t word);
