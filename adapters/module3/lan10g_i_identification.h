// What lan10g_i_identification.cpp offers the operation table and its
// tests: media type, SFP module class, PHY abilities, PBA, the hardware
// information record, the largest packet and the receive addresses.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

std::uint32_t _HwlLan10gGetMediaType(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetSfpModuleType(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gGetPhySpeedAbilities(HwlAdapter* adapter, std::uint32_t* abilities);
HWL_STATUS _HwlLan10gGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
std::uint32_t _HwlLan10gGetVmdqPoolMask(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gIsFeatureBit17Supported(HwlAdapter* adapter);

HWL_STATUS _HwlLan10gReadPbaNumber(HwlAdapter* adapter, std::uint32_t* number);
HWL_STATUS _HwlLan10gReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length);

// The record's fields from a raw value in the later MACs' layout (dorran
// keeps the library's common one); the valid flag stays the caller's.
void _HwlLan10gDecodeHardwareInfo(std::uint64_t value, HwlHardwareInfo* record);
HWL_STATUS _HwlLan10gGetHardwareInfoRecord(HwlAdapter* adapter, void* record);
HWL_STATUS _HwlLan10gDorranGetHardwareInfoRecord(HwlAdapter* adapter, void* record);

std::uint32_t _HwlLan10gGetReceiveAddressCount(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gSetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address);
bool _HwlLan10gFindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool);
