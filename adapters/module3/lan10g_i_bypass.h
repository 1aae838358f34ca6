// What lan10g_i_bypass.cpp offers the rest of the module and its tests: a
// bypass board's six operations (its settings word and its event log), the
// test that picks the function they serve and the board's set-up at open.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// The settings word (the reply to command 0): six settings of two bits, the
// watchdog and its time-out code.
constexpr std::uint32_t LAN10G_BYPASS_SETTINGS = 6;
constexpr std::uint32_t LAN10G_BYPASS_WATCHDOG = 0x4000;
constexpr std::uint32_t LAN10G_BYPASS_TIMEOUT_MASK = 0x70000;
constexpr std::uint32_t LAN10G_BYPASS_TIMEOUT_SHIFT = 16;
// The mask of setting `n` (below LAN10G_BYPASS_SETTINGS); setting 0 is
// bits 0-1, setting n bits 2n+2 and 2n+3.
constexpr std::uint32_t Lan10gBypassSettingMask(std::uint32_t n) { return n == 0 ? 0x3u : 0x3u << (2 * n + 2); }

// The event log in the bypass EEPROM: a ring of five-byte entries, the
// first four a little-endian value.
constexpr std::uint32_t LAN10G_BYPASS_LOG_ENTRIES = 44;
constexpr std::uint32_t LAN10G_BYPASS_LOG_ENTRY_BYTES = 5;
constexpr std::uint32_t LAN10G_BYPASS_LOG_IN_USE = 0x04000000;  // bit 26
constexpr std::uint32_t LAN10G_BYPASS_LOG_END = 0x08000000;     // bit 27
// Commands: select EEPROM byte 1 (the log's start), then read it, which
// also answers the newest entry's number in bits 20-27.
constexpr std::uint32_t LAN10G_BYPASS_LOG_SELECT = 0xA0000100;
constexpr std::uint32_t LAN10G_BYPASS_LOG_STATUS = 0x80000100;
// Stores bits 0-7 at the EEPROM byte in bits 8-15.
constexpr std::uint32_t LAN10G_BYPASS_EEPROM_STORE = 0xA0010000;

// Whether the adapter is the function the six operations serve: function 0
// of a bypass board.
bool Lan10gIsBypassControlFunction(const HwlAdapter* adapter);
// The open's last step: on a bypass board's function 1, the bypass flag
// and the board's three pins.
void _HwlLan10gInitializeBypass(HwlAdapter* adapter);

HWL_STATUS _HwlLan10gSetBypassMode(HwlAdapter* adapter, std::uint32_t setting, std::uint32_t value);
HWL_STATUS _HwlLan10gSetBypassTimeout(HwlAdapter* adapter, std::uint32_t code);
HWL_STATUS _HwlLan10gSetBypassWatchdog(HwlAdapter* adapter, std::uint32_t enable);
HWL_STATUS _HwlLan10gGetBypassEvent(HwlAdapter* adapter, std::uint32_t setting, std::uint32_t* value);
HWL_STATUS _HwlLan10gGetBypassStatus(HwlAdapter* adapter, std::uint32_t* enabled, std::uint32_t* code);
HWL_STATUS _HwlLan10gClearBypassLog(HwlAdapter* adapter);
