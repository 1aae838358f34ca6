// What gbe1_i_diagnostics.cpp offers the rest of the gigabit module: LEDs,
// thermal sensors and adapter information.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_internal.h"

// The decoded hardware information: 40 bytes at fixed offsets, whatever the
// compiler's alignment of 64-bit members.
struct HwlGbe1HardwareInfo {
  std::uint8_t Valid;                // 1 when Field4 is 6 to 12
  alignas(8) std::uint64_t Value;    // the raw 64-bit value
  std::uint8_t Field3;               // bits 0-1, reversed
  std::uint8_t Field4;               // bits 2-5, reversed
  std::uint8_t Field5;               // bits 6-11, reversed
  std::uint16_t Field6;              // bits 12-21, reversed
  std::uint32_t Field7;              // bits 22-35 reversed, without their low 4 bits
  std::uint8_t Field8;               // the low 4 bits of that reversal
  std::uint8_t Field9;               // bits 36-42 reversed, without bit 6
  std::uint8_t Field10;              // that bit 6
  std::uint8_t Field11;              // bits 43-49 reversed, without bit 6
  std::uint8_t Field12;              // that bit 6
  std::uint8_t Field13;              // bit 50
};
static_assert(sizeof(HwlGbe1HardwareInfo) == 40);
static_assert(offsetof(HwlGbe1HardwareInfo, Value) == 8 && offsetof(HwlGbe1HardwareInfo, Field6) == 20 &&
              offsetof(HwlGbe1HardwareInfo, Field7) == 24 && offsetof(HwlGbe1HardwareInfo, Field13) == 33);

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
void _HwlGbe1DecodeHardwareInfo(std::uint64_t value, HwlGbe1HardwareInfo* record);
[[nodiscard]] HWL_STATUS HwlGbe1GetHardwareInfoRecord(HwlAdapter* adapter, void* record);
std::uint32_t HwlGbe1GetVmdqPoolMask(HwlAdapter* adapter);
std::uint8_t _HwlGbe1HostInterfaceChecksum(const std::uint8_t* buffer, std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceCommand(HwlAdapter* adapter, std::uint8_t command);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceSequence(HwlAdapter* adapter);
void _HwlGbe1SetTransmitArbitration(HwlAdapter* adapter);
