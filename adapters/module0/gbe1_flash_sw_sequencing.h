// What gbe1_flash_sw_sequencing.cpp offers the rest of the gigabit module: the
// chipset flash controller's software sequencing.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// SPI cycles composed through the controller's software-sequencing registers
// at `flash_address`. Nothing in the module calls the two entries
// (_HwlGbe1ReadFlashDescriptor, _HwlGbe1SwSeqIdentifyFlash); callers of the
// module's internal interface may.
constexpr std::uint32_t GBE1_SWSEQ_MENU_ENTRIES = 8;
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqGetCycleStatus(HwlAdapter* adapter, std::uint8_t* status);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetCycleStatus(HwlAdapter* adapter, std::uint8_t status);
// The cycle control field: bits 31:8 of the dword at 0x90, shifted down.
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqGetControl(HwlAdapter* adapter, std::uint32_t* control);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetControl(HwlAdapter* adapter, std::uint32_t control);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetOpcodeTypes(HwlAdapter* adapter, std::uint16_t types);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetOpcodeMenu(HwlAdapter* adapter,
                                                    const std::uint8_t (&menu)[GBE1_SWSEQ_MENU_ENTRIES]);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWaitIdle(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqRunCycle(HwlAdapter* adapter, std::uint32_t polls);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWriteFlashStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqReadFlashId(HwlAdapter* adapter, std::uint16_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEraseFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                       std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqDisableFlashWrites(HwlAdapter* adapter);
// Slots 111, 114, 115, 118, 119 and 120.
[[nodiscard]] HWL_STATUS _HwlGbe1InstallSwSeqFlashOperations(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqIdentifyFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlashDescriptor(HwlAdapter* adapter);
