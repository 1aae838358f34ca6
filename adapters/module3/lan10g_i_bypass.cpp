// A bypass board's operations: its six settings, the watchdog and its
// time-out in the settings word, and the clearing of its event log, all
// through the shared code's exchanges with the bypass controller; and the
// board's set-up at open.
#include "lan10g_i_bypass.h"

#include <bit>

#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_device_ids.h"

namespace {

// The log's failures trace with the module's EEPROM category: the log
// lives in the bypass EEPROM.
constexpr HWL_DEBUG_MASK kBypassTrace = 0x40000;
constexpr std::uint32_t kSettingsCommand = 0;  // reads the settings word
constexpr std::uint32_t kPinRegister = 0x20;   // the software-definable pins
constexpr std::uint32_t kLogStartMask = 0xFF;  // log status: the first entry's byte address
constexpr std::uint32_t kLogCountShift = 20;   // log status: the newest entry, bits 20-27
constexpr std::uint32_t kLogLastEntry = LAN10G_BYPASS_LOG_ENTRIES - 1;
// One walk takes at most this many entries, so an entry is never cleared
// twice in a walk.
constexpr std::uint32_t kLogWalk = LAN10G_BYPASS_LOG_ENTRIES - 1;

// The pins a board's function 1 records, by MAC type word.
struct BypassPinRow {
  std::uint32_t code;
  HwlBypassPin pins[3];
};
constexpr BypassPinRow kBypassPinRows[] = {
    {.code = LAN10G_CODE_VELNIK,
     .pins = {{kPinRegister, 0x01, 0x0100}, {kPinRegister, 0x80, 0x8000}, {kPinRegister, 0x40, 0x4000}}},
    {.code = LAN10G_CODE_TESSAL,
     .pins = {{kPinRegister, 0x08, 0x0800}, {kPinRegister, 0x02, 0x0200}, {kPinRegister, 0x01, 0x0100}}},
};

bool IsBypassBoard(const HwlAdapter* adapter) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(adapter->DeviceId);
  return entry != nullptr && (entry->roles & LAN10G_ID_BYPASS) != 0;
}

std::uint32_t SettingShift(std::uint32_t setting) {
  return static_cast<std::uint32_t>(std::countr_zero(Lan10gBypassSettingMask(setting)));
}

// A verified read-modify-write of the settings word: 0, or 1 when the
// shared code fails.
HWL_STATUS SetSettings(HwlAdapter* adapter, std::uint32_t mask, std::uint32_t bits) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return lan10g_bypass_set(hw, kSettingsCommand, mask, bits) == LAN10G_SUCCESS ? 0 : 1;
}

// The settings word, or "Configuration failed" when the exchange fails.
HWL_STATUS ReadSettings(lan10g_hw* hw, std::uint32_t* settings) {
  if (lan10g_bypass_rw(hw, kSettingsCommand, settings) != LAN10G_SUCCESS) return HwlStatus(kHwlConfigurationFailed);
  return HWL_SUCCESS;
}

HWL_STATUS ExchangeFailed() {
  HwlDebugPrint(kBypassTrace, "Error in _HwlLan10gClearBypassLog: lan10g_bypass_rw() failed ");
  return HwlStatus(kHwlConfigurationFailed);
}

}  // namespace

bool Lan10gIsBypassControlFunction(const HwlAdapter* adapter) {
  return IsBypassBoard(adapter) && HwlLocationFunction(adapter->Location.packed) == 0;
}

void _HwlLan10gInitializeBypass(HwlAdapter* adapter) {
  if (!IsBypassBoard(adapter) || HwlLocationFunction(adapter->Location.packed) != 1) return;
  adapter->Bypass = 1;
  for (const BypassPinRow& row : kBypassPinRows) {
    if (row.code != adapter->MacType) continue;
    for (std::size_t pin = 0; pin < std::size(row.pins); ++pin) adapter->BypassPins[pin] = row.pins[pin];
  }
}

HWL_STATUS _HwlLan10gSetBypassMode(HwlAdapter* adapter, std::uint32_t setting, std::uint32_t value) {
  if (value > 4 || setting >= LAN10G_BYPASS_SETTINGS) return 1;
  const std::uint32_t bits = value == 4 ? 0 : value;  // 4 is written as 0
  return SetSettings(adapter, Lan10gBypassSettingMask(setting), bits << SettingShift(setting));
}

HWL_STATUS _HwlLan10gSetBypassTimeout(HwlAdapter* adapter, std::uint32_t code) {
  if (code > LAN10G_BYPASS_TIMEOUT_MASK >> LAN10G_BYPASS_TIMEOUT_SHIFT) return 1;
  return SetSettings(adapter, LAN10G_BYPASS_TIMEOUT_MASK, code << LAN10G_BYPASS_TIMEOUT_SHIFT);
}

HWL_STATUS _HwlLan10gSetBypassWatchdog(HwlAdapter* adapter, std::uint32_t enable) {
  return SetSettings(adapter, LAN10G_BYPASS_WATCHDOG, enable == 1 ? LAN10G_BYPASS_WATCHDOG : 0);
}

HWL_STATUS _HwlLan10gGetBypassEvent(HwlAdapter* adapter, std::uint32_t setting, std::uint32_t* value) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;  // nowhere to put it: no exchange
  std::uint32_t settings = 0;
  const HWL_STATUS status = ReadSettings(hw, &settings);
  if (status != HWL_SUCCESS) return status;
  if (setting >= LAN10G_BYPASS_SETTINGS) return 1;
  const std::uint32_t bits = (settings & Lan10gBypassSettingMask(setting)) >> SettingShift(setting);
  // A clear setting reads 0 on setting 0 and 4 on the others.
  *value = bits != 0 || setting == 0 ? bits : 4;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetBypassStatus(HwlAdapter* adapter, std::uint32_t* enabled, std::uint32_t* code) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enabled == nullptr || code == nullptr) return 1;  // nowhere to put them: no exchange
  std::uint32_t settings = 0;
  const HWL_STATUS status = ReadSettings(hw, &settings);
  if (status != HWL_SUCCESS) return status;
  *enabled = (settings & LAN10G_BYPASS_WATCHDOG) != 0 ? 1 : 0;
  *code = (settings & LAN10G_BYPASS_TIMEOUT_MASK) >> LAN10G_BYPASS_TIMEOUT_SHIFT;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gClearBypassLog(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t reply = 0;
  if (lan10g_bypass_rw(hw, LAN10G_BYPASS_LOG_SELECT, &reply) != LAN10G_SUCCESS) return ExchangeFailed();
  if (lan10g_bypass_rw(hw, LAN10G_BYPASS_LOG_STATUS, &reply) != LAN10G_SUCCESS) return ExchangeFailed();
  const std::uint32_t start = reply & kLogStartMask;
  std::uint32_t entry = (reply >> kLogCountShift) & 0xFF;
  // A count past the ring's last entry names no entry: nothing is read.
  if (entry > kLogLastEntry) {
    HwlDebugPrint(kBypassTrace, "Error in _HwlLan10gClearBypassLog: log count %u outside the log ", entry);
    return HwlStatus(kHwlConfigurationFailed);
  }

  // From the newest entry back, the entries in use up to the log's end.
  std::uint32_t addresses[kLogWalk] = {};
  std::uint32_t values[kLogWalk] = {};
  std::uint32_t taken = 0;
  while (taken < kLogWalk) {
    const std::uint32_t address = entry * LAN10G_BYPASS_LOG_ENTRY_BYTES + start;
    std::uint8_t bytes[LAN10G_BYPASS_LOG_ENTRY_BYTES] = {};
    for (std::uint32_t i = 0; i < LAN10G_BYPASS_LOG_ENTRY_BYTES; ++i) {
      if (lan10g_bypass_rd_eep(hw, address + i, &bytes[i]) != LAN10G_SUCCESS) {
        HwlDebugPrint(kBypassTrace, "Error in _HwlLan10gClearBypassLog: lan10g_bypass_rd_eep() failed ");
        return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
      }
    }
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if ((value & LAN10G_BYPASS_LOG_END) != 0 || (value & LAN10G_BYPASS_LOG_IN_USE) == 0) break;
    addresses[taken] = address;
    values[taken] = value;
    ++taken;
    entry = entry == 0 ? kLogLastEntry : entry - 1;
  }

  // Oldest first, each entry's top byte goes back without its in-use bit.
  constexpr std::uint32_t kKeep = ~(LAN10G_BYPASS_LOG_IN_USE | LAN10G_BYPASS_LOG_END);
  while (taken > 0) {
    --taken;
    const std::uint32_t top = ((addresses[taken] + 3) & 0xFF) << 8;
    const std::uint32_t command = LAN10G_BYPASS_EEPROM_STORE | top | (values[taken] & kKeep) >> 24;
    if (lan10g_bypass_rw(hw, command, &reply) != LAN10G_SUCCESS) return ExchangeFailed();
  }
  return HWL_SUCCESS;
}
