// What gbe1_i_diagnostics.cpp offers the rest of the gigabit module: LEDs,
// thermal sensors and adapter information.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The decoded hardware information, the library's record: its fields 3 to
// 13 are F1 to F9 with the two flags.
using HwlGbe1HardwareInfo = HwlHardwareInfo;

// The fixed LED settings word of adapters set up without their NVM.
constexpr std::uint16_t GBE1_LED_SETTINGS_WORD = 0x1981;

[[nodiscard]] HWL_STATUS HwlGbe1SetLed(HwlAdapter* adapter, std::uint8_t on);
[[nodiscard]] HWL_STATUS HwlGbe1BlinkLed(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval);
[[nodiscard]] HWL_STATUS HwlGbe1BlinkLedHardware(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval);
// The two LED modes from a settings word, one nibble per LED, starting from
// the LED control register as it stands.
void _HwlGbe1InitLedsFromSettingsWord(HwlAdapter* adapter, std::uint16_t word);
[[nodiscard]] HWL_STATUS HwlGbe1CheckOverheating(HwlAdapter* adapter, std::uint8_t* overheated);
[[nodiscard]] HWL_STATUS HwlGbe1GetThermalSensorState(HwlAdapter* adapter, std::uint32_t* state);
[[nodiscard]] HWL_STATUS _HwlTamsinReadThermalData(HwlAdapter* adapter, void* ignored);
// Fills `text` (HWL_FIRMWARE_VERSION_TEXT_SIZE bytes) with the NVM image's date and revision.
[[nodiscard]] HWL_STATUS _HwlGbe1GetNvmImageVersion(HwlAdapter* adapter, char* text);
[[nodiscard]] HWL_STATUS HwlGbe1ReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length);
[[nodiscard]] HWL_STATUS HwlGbe1GetHardwareInfoRecord(HwlAdapter* adapter, void* record);
std::uint32_t HwlGbe1GetVmdqPoolMask(HwlAdapter* adapter);
std::uint8_t _HwlGbe1HostInterfaceChecksum(const std::uint8_t* buffer, std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceCommand(HwlAdapter* adapter, std::uint8_t command);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceSequence(HwlAdapter* adapter);
void _HwlGbe1SetTransmitArbitration(HwlAdapter* adapter);
