// What lan10g_i_identification.cpp offers the operation table and its
// tests: media type, SFP module class, PHY abilities, PBA, the hardware
// information record, the largest packet and the receive addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lan10g_context.h"

// The decoded hardware information: 40 bytes at fixed offsets, whatever the
// compiler's alignment of 64-bit members.
struct Lan10gHardwareInfo {
  std::uint8_t Valid = 0;              // 1 when F2 is 6 to 12
  alignas(8) std::uint64_t Value = 0;  // the raw 64-bit value
  std::uint8_t F1 = 0;
  std::uint8_t F2 = 0;
  std::uint8_t F3 = 0;
  std::uint16_t F4 = 0;
  std::uint32_t F5 = 0;
  std::uint8_t F6 = 0;
  std::uint8_t F7 = 0;
  std::uint8_t F7Flag = 0;
  std::uint8_t F8 = 0;
  std::uint8_t F8Flag = 0;
  std::uint8_t F9 = 0;
};
static_assert(sizeof(Lan10gHardwareInfo) == 40);
static_assert(offsetof(Lan10gHardwareInfo, Value) == 8 && offsetof(Lan10gHardwareInfo, F4) == 20 &&
              offsetof(Lan10gHardwareInfo, F5) == 24 && offsetof(Lan10gHardwareInfo, F9) == 33);

std::uint32_t _HwlLan10gGetMediaType(HwlAdapter* adapter);
std::uint32_t _HwlLan10gGetSfpModuleType(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gGetPhySpeedAbilities(HwlAdapter* adapter, std::uint32_t* abilities);
HWL_STATUS _HwlLan10gGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
std::uint32_t _HwlLan10gGetVmdqPoolMask(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gIsFeatureBit17Supported(HwlAdapter* adapter);

HWL_STATUS _HwlLan10gReadPbaNumber(HwlAdapter* adapter, std::uint32_t* number);
HWL_STATUS _HwlLan10gReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length);

// The record's fields from a raw value, by the dorran layout or the later
// MACs'; the valid flag stays the caller's.
void _HwlLan10gDecodeHardwareInfo(std::uint64_t value, bool dorran, Lan10gHardwareInfo* record);
HWL_STATUS _HwlLan10gGetHardwareInfoRecord(HwlAdapter* adapter, void* record);
HWL_STATUS _HwlLan10gDorranGetHardwareInfoRecord(HwlAdapter* adapter, void* record);

std::uint32_t _HwlLan10gGetReceiveAddressCount(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gSetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address);
bool _HwlLan10gFindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool);
