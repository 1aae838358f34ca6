// What lan10g_i_phy.cpp offers the rest of the module and its tests: the
// PHY's address, identifier, firmware version and MDIO registers, the SFP
// module's EEPROM, raw I2C bytes, and the analog (external PHY) registers.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

std::int32_t _HwlLan10gGetPhyAddress(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gSetPhyAddress(HwlAdapter* adapter, std::uint32_t address);
HWL_STATUS _HwlLan10gGetPhyId(HwlAdapter* adapter, std::uint32_t* id);
HWL_STATUS _HwlLan10gGetPhyFirmwareVersion(HwlAdapter* adapter, std::uint32_t* version);
HWL_STATUS _HwlLan10gReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
HWL_STATUS _HwlLan10gReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                         std::uint16_t* value);
HWL_STATUS _HwlLan10gWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
HWL_STATUS _HwlLan10gWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                          std::uint16_t value);
HWL_STATUS _HwlLan10gReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value);
HWL_STATUS _HwlLan10gWriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value);
HWL_STATUS _HwlLan10gReadI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device_address,
                                 std::uint8_t* value);
HWL_STATUS _HwlLan10gWriteI2cByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t device_address,
                                  std::uint8_t value);
// A register of the external PHY's `page` (dorran has no pages and ignores
// it); the value is a byte, a wider one is refused with 1.
HWL_STATUS _HwlLan10gReadExternalPhyRegister(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                             std::uint16_t* value);
HWL_STATUS _HwlLan10gWriteExternalPhyRegister(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                              std::uint16_t value);

// The analog register that picks the page of the registers after it, and
// the semaphore bit software and firmware share over the paged sequences.
inline constexpr std::uint32_t kLan10gAnalogPageSelect = 1;
inline constexpr std::uint16_t kLan10gAnalogSemaphore = 0x8;

// The analog core's byte registers on the page in force; the shared code's
// status as it answers.
HWL_STATUS _HwlLan10gReadAnalogRegister8(HwlAdapter* adapter, std::uint32_t reg, std::uint8_t* value);
HWL_STATUS _HwlLan10gWriteAnalogRegister8(HwlAdapter* adapter, std::uint32_t reg, std::uint8_t value);
