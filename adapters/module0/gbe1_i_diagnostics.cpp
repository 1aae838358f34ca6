// LEDs and blinking, the thermal sensors, the NVM image version, the PBA
// string, the hardware information record and the pool mask; and the host
// commands and transmit arbitration that no operation slot reaches.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gbe1_i_diagnostics.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_flash.h"
#include "gbe1_register_access.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_phy_generic.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kDeviceControl = 0x0000;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kTransmitControl = 0x0400;
constexpr std::uint32_t kLedControl = 0x0E00;
constexpr std::uint32_t kTxDescriptorControl0 = 0x3828;
constexpr std::uint32_t kTxArbitration0 = 0x3840;
constexpr std::uint32_t kTxDescriptorControl1 = 0x3928;
constexpr std::uint32_t kTxArbitration1 = 0x3940;
constexpr std::uint32_t kHardwareInfoLow = 0x5B7C;
constexpr std::uint32_t kHardwareInfoHigh = 0x5B80;
constexpr std::uint32_t kThermalControl[3] = {0x8104, 0x8108, 0x810C};
constexpr std::uint32_t kThermalStatus = 0x8110;
constexpr std::uint32_t kLedPinMux = 0x8130;

constexpr std::uint32_t kLedInvertBits = 0x404040;  // LEDs 0-2
constexpr std::uint32_t kOverTemperature = 0x20202000;
constexpr std::uint32_t kSensorEnabled = 1u << 24;
// The threshold flag in the thermal status of each sensor control word.
constexpr std::uint32_t kSensorThreshold[3] = {1u << 29, 1u << 21, 1u << 13};

constexpr HWL_DEBUG_MASK kEepromFailureTrace = 0x840000;

// Waits of any length: the wait service waits at most 32 bits of microseconds at a time.
void Wait(std::uint64_t milliseconds) {
  constexpr std::uint64_t kLongest = 0xFFFFFFFFu / 1000;
  while (milliseconds > 0) {
    const std::uint32_t part = static_cast<std::uint32_t>(std::min(milliseconds, kLongest));
    HwlDelayMilliseconds(part);
    milliseconds -= part;
  }
}

std::uint32_t WithByte(std::uint32_t value, std::uint32_t led, std::uint32_t byte) {
  const std::uint32_t shift = 8 * led;
  return (value & ~(0xFFu << shift)) | (byte << shift);
}

}  // namespace

// ---- LEDs ---------------------------------------------------------------------------------------------
HWL_STATUS HwlGbe1SetLed(HwlAdapter* adapter, std::uint8_t on) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (Gbe1MacCode(adapter) == GBE1_CODE_RALVO) {
    const std::uint32_t value = ReadMac(adapter, kLedControl);
    WriteMac(adapter, kLedControl, on != 0 ? value | kLedInvertBits : value & ~kLedInvertBits);
  } else {
    (void)(on != 0 ? lan1g_led_on(hw) : lan1g_led_off(hw));  // the LED is shown, not answered
  }
  return HWL_SUCCESS;
}

void _HwlGbe1InitLedsFromSettingsWord(HwlAdapter* adapter, std::uint16_t word) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t current = ReadMac(adapter, kLedControl);
  hw->mac.ledctl_default = current;
  std::uint32_t mode1 = current;
  std::uint32_t mode2 = current;
  for (std::uint32_t led = 0; led < 4; ++led) {
    const std::uint32_t nibble = (word >> (4 * led)) & 0xF;
    if (nibble == 4 || nibble == 5 || nibble == 6) mode1 = WithByte(mode1, led, 0x0E);
    if (nibble == 7 || nibble == 8 || nibble == 9) mode1 = WithByte(mode1, led, 0x0F);
    if (nibble == 2 || nibble == 5 || nibble == 8) mode2 = WithByte(mode2, led, 0x0E);
    if (nibble == 3 || nibble == 6 || nibble == 9) mode2 = WithByte(mode2, led, 0x0F);
  }
  hw->mac.ledctl_mode1 = mode1;
  hw->mac.ledctl_mode2 = mode2;
}

HWL_STATUS HwlGbe1BlinkLed(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool flash_chipset = Gbe1IsStrell(code);
  if (!Gbe1IsChipset(code) && (adapter->InitFlags & GBE1_INIT_NVM) == 0) {
    _HwlGbe1InitNvmParams(adapter);
    adapter->InitFlags |= GBE1_INIT_NVM;
  }
  if (flash_chipset && (adapter->InitFlags & GBE1_INIT_NVM) == 0) {
    adapter->InitFlags |= GBE1_INIT_NVM;
    (void)HwlGbe1MapAndIdFlash(adapter);  // without the flash the LEDs keep their defaults
  }
  if (Gbe1IsStrell(code)) hw->phy.ops.write_reg = lan1g_write_phy_reg_dresk;
  const std::uint32_t saved = !Gbe1IsOldMac(code) ? ReadMac(adapter, kLedControl) : 0;

  if ((adapter->InitFlags & GBE1_INIT_NVM) != 0) {
    std::uint32_t words = 0;
    (void)HwlGetEepromSize(adapter, &words);  // refreshes the NVM geometry; the size itself is not needed
    (void)lan1g_id_led_init(hw);              // a part without LED words keeps the defaults
    (void)lan1g_setup_led(hw);                // the blink below shows whether it took
  } else {
    _HwlGbe1InitLedsFromSettingsWord(adapter, GBE1_LED_SETTINGS_WORD);
  }

  HWL_STATUS status = HWL_INVALID_PARAMETER;
  if (seconds != 0 && interval != 0) {
    // 64 bits: seconds x 1000 passes 32 bits above 4294967 s.
    const std::uint64_t total = std::uint64_t{seconds} * 1000;
    const bool shared_blink =
        !Gbe1IsEarly(code) && code != GBE1_CODE_RALVO && !flash_chipset && hw->phy.type != lan1g_phy_vexa;
    if (shared_blink) {
      (void)lan1g_blink_led(hw);  // the LED is shown, not answered
      Wait(total);
      (void)lan1g_cleanup_led(hw);  // the LED is shown, not answered
    } else {
      std::uint32_t step = 0;
      for (std::uint64_t elapsed = 0; elapsed < total; elapsed += interval, ++step) {
        (void)HwlSetLed(adapter, static_cast<std::uint8_t>(step & 1));  // shown, not answered
        Wait(interval);
      }
    }
    status = HWL_SUCCESS;
  }

  if (flash_chipset) {
    (void)lan1g_cleanup_led(hw);  // the LED is shown, not answered
  } else if (!Gbe1IsOldMac(code)) {
    WriteMac(adapter, kLedControl, saved);
  }
  return status;
}

HWL_STATUS HwlGbe1BlinkLedHardware(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t saved = ReadMac(adapter, kLedControl);
  const std::uint64_t step = interval >= 1600 ? interval >> 4 : 100;
  // 64 bits: both seconds x 1000 and its later x 5 pass 32 bits.
  std::uint64_t duration = std::max<std::uint64_t>(std::uint64_t{seconds} * 1000, 64 * step);

  std::uint32_t saved_mux = 0;
  bool phy_saved = false;
  std::uint16_t saved_phy16 = 0;
  std::uint16_t saved_phy18 = 0;
  if (code == GBE1_CODE_WEXLEY) {
    saved_mux = ReadMac(adapter, kLedPinMux);
    WriteMac(adapter, kLedPinMux, 0x3210);
    duration *= 5;
    if ((adapter->InitFlags & 0xFF000000u) != 0) {
      phy_saved = HwlReadPhyRegister16Ex(adapter, 3, 16, &saved_phy16) == HWL_SUCCESS &&
                  HwlReadPhyRegister16Ex(adapter, 3, 18, &saved_phy18) == HWL_SUCCESS;
      if (phy_saved) {
        // The LEDs show the pattern only with the PHY's LED functions set so.
        WritePaged(adapter, 3, 16, static_cast<std::uint16_t>((saved_phy16 & 0x0FF0) | 0xB00B));
        WritePaged(adapter, 3, 18, static_cast<std::uint16_t>((saved_phy18 & 0xF8FF) | 0x400));
      }
    }
  }

  std::uint32_t previous = 0;
  while (duration > 16 * step) {
    if (code == GBE1_CODE_WEXLEY) {
      previous = ((previous & 0xBFBFBFBF) | 0xE) ^ 1;
      WriteMac(adapter, kLedControl, previous);
      Wait(5 * step);
    } else {
      // The four LEDs count upward as a 4-bit number.
      for (std::uint32_t i = 0; i < 16; ++i) {
        std::uint32_t value = 0x0E0E0E0E;
        for (std::uint32_t led = 0; led < 4; ++led) value |= ((i >> led) & 1u) << (8 * led);
        WriteMac(adapter, kLedControl, value);
        Wait(step);
      }
    }
    duration -= 16 * step;
  }

  WriteMac(adapter, kLedControl, saved);
  if (code == GBE1_CODE_WEXLEY) {
    WriteMac(adapter, kLedPinMux, saved_mux);
    if (phy_saved) {
      WritePaged(adapter, 3, 16, saved_phy16);
      WritePaged(adapter, 3, 18, saved_phy18);
    }
  }
  return HWL_SUCCESS;
}

// ---- thermal sensors ----------------------------------------------------------------------------------
HWL_STATUS HwlGbe1CheckOverheating(HwlAdapter* adapter, std::uint8_t* overheated) {
  if (overheated == nullptr) return HWL_INVALID_PARAMETER;
  if (adapter == nullptr || adapter->ModuleContext == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (lan1g_get_hw_semaphore_generic(hw) != 0) return HwlStatus(kHwlResourceIsUnavailable);
  *overheated = (ReadMac(adapter, kThermalStatus) & kOverTemperature) != 0 ? 1 : 0;
  lan1g_put_hw_semaphore_generic(hw);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetThermalSensorState(HwlAdapter* adapter, std::uint32_t* state) {
  if (state == nullptr) return HWL_INVALID_PARAMETER;
  if (HwlGetMediaType(adapter) != 0) {
    *state = 4;  // no sensor beside fiber or SerDes
    return HWL_SUCCESS;
  }
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (lan1g_get_hw_semaphore_generic(hw) != 0) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t status = ReadMac(adapter, kThermalStatus);
  std::uint32_t result = 0;
  if ((status & 0x1) != 0) {
    result = 2;
  } else if ((status & 0x2) != 0) {
    result = 1;
  } else {
    for (std::uint32_t i = 0; i < 3; ++i) {
      if ((ReadMac(adapter, kThermalControl[i]) & kSensorEnabled) != 0 && (status & kSensorThreshold[i]) != 0) {
        result = 3;
        break;
      }
    }
  }
  lan1g_put_hw_semaphore_generic(hw);
  *state = result;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlTamsinReadThermalData(HwlAdapter* adapter, void*) {
  HwlDebugPrint(GBE1_TRACE_ENTRY, "Entering _HwlTamsinReadThermalData");
  if (lan1g_get_thermal_sensor_data(Gbe1Hw(adapter)) != 0) return HwlStatus(kHwlNotImplemented);
  return HWL_SUCCESS;
}

// ---- NVM image version and PBA ------------------------------------------------------------------------
HWL_STATUS _HwlGbe1GetNvmImageVersion(HwlAdapter* adapter, char* text) {
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  // Pointer word 0x51 leads to a block whose words 5-7 hold the date and revision.
  std::uint16_t pointer = 0;
  std::uint16_t block = 0;
  std::uint16_t words[3] = {};
  HWL_STATUS status = HwlReadEeprom16(adapter, 0x51, &pointer);
  if (status == HWL_SUCCESS) status = HwlReadEeprom16(adapter, std::uint32_t{pointer} + 1, &block);
  for (std::uint32_t i = 0; i < 3 && status == HWL_SUCCESS; ++i) {
    status = HwlReadEeprom16(adapter, std::uint32_t{block} + 5 + i, &words[i]);
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kEepromFailureTrace, "Failed to read EEPROM.");
    return status;
  }
  std::snprintf(text, HWL_FIRMWARE_VERSION_TEXT_SIZE, "DATE:%d-%d-%d REV:%d.%d", words[0] >> 8, words[0] & 0xFF,
                words[1] & 0xFF, words[2] >> 8, words[2] & 0xFF);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (length == nullptr || text == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_WRENBY || (code == GBE1_CODE_FENNICK && HwlGetNvmType(adapter) == 2)) {
    static constexpr char kNone[] = "N/A";
    if (*length < sizeof kNone) {
      *length = sizeof kNone;
      return HwlStatus(kHwlNotEnoughSpace);
    }
    std::memcpy(text, kNone, sizeof kNone);
    return HWL_SUCCESS;
  }
  switch (lan1g_read_pba_string(Gbe1Hw(adapter), text, *length)) {
    case 0:
      return HWL_SUCCESS;
    case LAN1G_NOT_IMPLEMENTED:
      return HwlStatus(kHwlNotImplemented);
    case LAN1G_ERR_NO_SPACE:
      *length = 11;  // room for the numeric form
      return HwlStatus(kHwlNotEnoughSpace);
    default:
      return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
}

// ---- hardware information and pool mask ---------------------------------------------------------------
HWL_STATUS HwlGbe1GetHardwareInfoRecord(HwlAdapter* adapter, void* record) {
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (Gbe1Generation(Gbe1MacCode(adapter)) < 3) return HwlStatus(kHwlNotImplemented);
  const std::uint64_t value = (std::uint64_t{ReadMac(adapter, kHardwareInfoHigh)} << 32) |
                              ReadMac(adapter, kHardwareInfoLow);
  return HwlFillHardwareInfoRecord(value, HwlDecodeHardwareInfo, record);
}

std::uint32_t HwlGbe1GetVmdqPoolMask(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_PELLAM) return 0xC0000F0F;
  if (code == GBE1_CODE_RALVO || Gbe1HasIntegratedNvm(code)) return 0x1F;
  if (!Gbe1IsCalbrinOrLater(code)) return 0;
  return 0x1FFFFFF;
}

// ---- host commands ------------------------------------------------------------------------------------
std::uint8_t _HwlGbe1HostInterfaceChecksum(const std::uint8_t* buffer, std::uint32_t length) {
  std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i <= length + 3; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
  return static_cast<std::uint8_t>(0u - sum);
}

namespace {

constexpr std::uint32_t kHostCommandBytes = 256;

// A command of no data: command byte, length 0, checksum.
void BuildHostCommand(std::uint32_t (&words)[kHostCommandBytes / 4], std::uint8_t command) {
  std::uint8_t bytes[kHostCommandBytes] = {};
  bytes[0] = command;
  bytes[1] = 0;
  bytes[3] = _HwlGbe1HostInterfaceChecksum(bytes, bytes[1]);
  std::memcpy(words, bytes, sizeof bytes);
}

}  // namespace

HWL_STATUS _HwlGbe1SendHostInterfaceCommand(HwlAdapter* adapter, std::uint8_t command) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (!hw->mac.arc_subsystem_valid) return HwlStatus(kHwlHostInterfaceCommandFailure);
  std::uint32_t words[kHostCommandBytes / 4];
  BuildHostCommand(words, command);
  if (lan1g_host_interface_command(hw, words, kHostCommandBytes) != 0) return HwlStatus(kHwlHostInterfaceCommandFailure);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SendHostInterfaceSequence(HwlAdapter* adapter) {
  const HWL_STATUS status = _HwlGbe1SendHostInterfaceCommand(adapter, 0);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t words[kHostCommandBytes / 4];
  BuildHostCommand(words, 0x2F);
  // The second command's own status, as the shared code gives it.
  return static_cast<HWL_STATUS>(lan1g_host_interface_command(Gbe1Hw(adapter), words, kHostCommandBytes));
}

// ---- transmit arbitration -----------------------------------------------------------------------------
void _HwlGbe1SetTransmitArbitration(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1Generation(code) != 2) return;
  std::uint32_t queue0 = ReadMac(adapter, kTxDescriptorControl0) | (1u << 22);
  std::uint32_t arbitration0 = ReadMac(adapter, kTxArbitration0) & ~(0xFu << 27);
  // Queue 1's arbitration bit 28 is the inverse of the transmit control's bit 28.
  const auto arbitration1 = [adapter]() {
    std::uint32_t value = ReadMac(adapter, kTxArbitration1);
    if ((ReadMac(adapter, kTransmitControl) & (1u << 28)) != 0) {
      value &= ~(1u << 28);
    } else {
      value |= 1u << 28;
    }
    return value;
  };
  switch (code) {
    case GBE1_CODE_DUNVICK: {
      const std::uint32_t queue1 = ReadMac(adapter, kTxDescriptorControl1) | (1u << 22);
      const std::uint32_t value = (arbitration1() & ~(3u << 25)) | (7u << 24);
      arbitration0 |= (1u << 21) | (1u << 23) | (1u << 24) | (1u << 25);
      WriteMac(adapter, kTxDescriptorControl1, queue1);
      WriteMac(adapter, kTxArbitration1, value);
      break;
    }
    case GBE1_CODE_OMBREY:
    case GBE1_CODE_RALVO:
      WriteMac(adapter, kExtendedControl, (ReadMac(adapter, kExtendedControl) & ~(1u << 23)) | (1u << 22));
      WriteMac(adapter, kDeviceControl, ReadMac(adapter, kDeviceControl) & ~(1u << 29));
      break;
    case GBE1_CODE_PRATTONLAN:
      if (HwlGetMediaType(adapter) != 0) arbitration0 |= 1u << 20;
      WriteMac(adapter, kTxArbitration1, arbitration1());
      queue0 |= 1u << 14;
      WriteMac(adapter, kTxDescriptorControl1, ReadMac(adapter, kTxDescriptorControl1) | (1u << 22));
      break;
    case GBE1_CODE_BALTREELAN:
    case GBE1_CODE_BALTREELAN_2:
    case GBE1_CODE_TOLLANDLAN:
      WriteMac(adapter, kTxDescriptorControl1, ReadMac(adapter, kTxDescriptorControl1) | (1u << 22));
      WriteMac(adapter, kExtendedControl, ReadMac(adapter, kExtendedControl) | (1u << 22));
      arbitration0 |= (1u << 23) | (1u << 24) | (1u << 26);
      WriteMac(adapter, kTxArbitration1, arbitration1() | (1u << 24) | (1u << 26));
      break;
    default:
      break;
  }
  WriteMac(adapter, kTxDescriptorControl0, queue0);
  WriteMac(adapter, kTxArbitration0, arbitration0);
}
