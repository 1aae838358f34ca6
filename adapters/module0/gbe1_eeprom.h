// What gbe1_eeprom.cpp offers the rest of the gigabit module: EEPROM detection
// and sizing.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

[[nodiscard]] HWL_STATUS HwlGbe1GetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
[[nodiscard]] HWL_STATUS HwlGbe1ManuallyDetectEeprom(HwlAdapter* adapter);
bool HwlGbe1IsEepromPresent(HwlAdapter* adapter);
void _HwlGbe1DetectAndIdEeprom(HwlAdapter* adapter, bool ignore_stored_settings);
bool _HwlGbe1AreStoredSettingsWorkable(HwlAdapter* adapter);
bool _HwlGbe1DetermineEepromType(HwlAdapter* adapter);
void _HwlGbe1SetEepromMode(HwlAdapter* adapter, bool spi, std::uint16_t address_bits);
void _HwlGbe1UpdateEecdAddressWidth(HwlAdapter* adapter);
bool _HwlGbe1DoesEepromAccessWork(HwlAdapter* adapter);
void _HwlGbe1SetEepromSizeFromNvm(HwlAdapter* adapter);
void _HwlGbe1FillEepromInfo(HwlAdapter* adapter);
bool _HwlGbe1IsEepromChecksumValid(HwlAdapter* adapter);
void _HwlGbe1InitNvmParams(HwlAdapter* adapter);
