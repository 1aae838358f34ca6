// EEPROM detection: which kind of part is fitted, its address width and its
// size, left in the adapter's EEPROM record. The shared code's NVM
// parameters are only defaults for the older serial parts: they are checked
// against the contents (checksum) and, when they do not fit, the working
// settings are found by trial writes and the size is measured.
#include <cstdint>

#include "gbe1_eeprom.h"
#include "gbe1_context.h"
#include "gbe1_eeprom_checksum.h"
#include "gbe1_flash.h"
#include "gbe1_register_access.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;

constexpr std::uint32_t kEecd = 0x00010;
constexpr std::uint32_t kEecdPresent = 0x100;  // the hardware holds the EEPROM present and valid
constexpr std::uint32_t kEecdWidthMask = 0x18000;
constexpr std::uint32_t kEecdWidth8 = 0x8000;
constexpr std::uint32_t kEecdWidth16 = 0x10000;

constexpr std::uint16_t kSizeWord = 0x12;
constexpr std::uint32_t kLargestSize = 0x8000;  // words
constexpr std::uint16_t kTrialWord = 0xA5A5;

// One candidate setting of a serial EEPROM; 0 keeps the shared code's value.
struct EepromMode {
  bool spi;
  std::uint16_t address_bits;
  lan1g_nvm_type type;
  std::uint16_t delay_usec;
  std::uint16_t opcode_bits;
  std::uint16_t page_size;
  std::uint16_t word_size;
  std::uint32_t record_kind;
  std::uint32_t record_size;
};
constexpr EepromMode kEepromModes[] = {
    {.spi = false, .address_bits = 6, .type = lan1g_nvm_eeprom_microwire, .delay_usec = 50, .opcode_bits = 3,
     .page_size = 0, .word_size = 64, .record_kind = 0, .record_size = 64},
    {.spi = false, .address_bits = 8, .type = lan1g_nvm_eeprom_microwire, .delay_usec = 50, .opcode_bits = 3,
     .page_size = 0, .word_size = 256, .record_kind = 0, .record_size = 256},
    {.spi = true, .address_bits = 16, .type = lan1g_nvm_eeprom_spi, .delay_usec = 1, .opcode_bits = 8,
     .page_size = 32, .word_size = 0x4000, .record_kind = 1, .record_size = 0},
    {.spi = true, .address_bits = 8, .type = lan1g_nvm_eeprom_spi, .delay_usec = 1, .opcode_bits = 0,
     .page_size = 8, .word_size = 256, .record_kind = 1, .record_size = 0},
};

bool IsNvmInFlash(lan1g_nvm_type type) { return type == lan1g_nvm_flash_hw || type == lan1g_nvm_flash_sw; }

// Chipset parts whose flash is not identified before detection.
bool SkipsFlashId(std::uint16_t device_id) { return lan1g_device_id_has(device_id, LAN1G_ID_EEPROM_WITHOUT_FLASH); }

// Tests the checksum with the parameters in force.
bool TestChecksum(HwlAdapter* adapter) {
  HwlDebugPrint(kEepromTrace, "Verifying EEPROM checksum\n");
  const bool valid = _HwlGbe1IsEepromChecksumValid(adapter);
  HwlDebugPrint(kEepromTrace, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  return valid;
}

}  // namespace

HWL_STATUS HwlGbe1GetEepromSize(HwlAdapter* adapter, std::uint32_t* words) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (words == nullptr) return 1;
  if ((adapter->InitFlags & GBE1_INIT_NVM) == 0) {
    *words = 0;
    return HWL_SUCCESS;
  }
  if (adapter->EepromInfo.Detected == 0) {
    if (Gbe1IsChipset(Gbe1MacCode(adapter)) && !SkipsFlashId(adapter->DeviceId)) {
      // Detection reads the NVM through the flash on these parts; a flash that
      // cannot be identified leaves detection to report what it finds.
      (void)HwlGbe1MapAndIdFlash(adapter);  // detection reports what it finds
    }
    _HwlGbe1DetectAndIdEeprom(adapter, false);
  }
  *words = adapter->EepromInfo.Words;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ManuallyDetectEeprom(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  _HwlGbe1DetectAndIdEeprom(adapter, true);
  return HWL_SUCCESS;
}

bool HwlGbe1IsEepromPresent(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  if (Gbe1MacCode(adapter) != GBE1_CODE_DUNVICK) return false;
  return (ReadMac(adapter, kEecd) & kEecdPresent) != 0;
}

void _HwlGbe1DetectAndIdEeprom(HwlAdapter* adapter, bool ignore_stored_settings) {
  HwlDebugPrint(kEepromTrace, "Entering _HwlGbe1DetectAndIdEeprom\n");
  std::uint32_t level = 0;
  const bool pushed = HwlPushDebugMaskIf(kEepromTrace, kEepromTrace | GBE1_TRACE_SHARED, &level, 1) == HWL_SUCCESS;
  HwlEepromInfo& record = adapter->EepromInfo;
  lan1g_hw* hw = Gbe1Hw(adapter);

  _HwlGbe1InitNvmParams(adapter);
  if (IsNvmInFlash(hw->nvm.type)) {
    record.Present = 1;
    record.Detected = 1;
    record.Words = hw->nvm.word_size;
    record.Kind = 2;
    (void)lan1g_validate_nvm_checksum(hw);  // reads the words once; the answer is the caller's to ask
  } else if (hw->nvm.type == lan1g_nvm_none) {
    record.Present = 0;
    record.Kind = 3;
    record.Words = 0;
  } else {
    record.Present = 1;
    record.Detected = 1;
    const bool workable = !ignore_stored_settings && _HwlGbe1AreStoredSettingsWorkable(adapter);
    if (!workable) {
      (void)_HwlGbe1DetermineEepromType(adapter);  // the record's kind says what was found
      if (record.Kind == 1) {
        HwlDebugPrint(kEepromTrace, "SPI EEPROM Detected\n");
        _HwlGbe1SetEepromSizeFromNvm(adapter);
      } else {
        HwlDebugPrint(kEepromTrace, "Non-SPI EEPROM Detected. Skipping size detection.\n");
      }
    }
    HwlDebugPrint(kEepromTrace, "EepromSize: %d\n", static_cast<int>(record.Words));
    record.Present = 1;
  }
  record.Detected = 1;
  if (pushed && level != 0) (void)HwlPopDebugMaskIf(kEepromTrace, level);  // the mask it gives back is not needed
}

bool _HwlGbe1AreStoredSettingsWorkable(HwlAdapter* adapter) {
  HwlDebugPrint(kEepromTrace, "Entering _HwlGbe1AreStoredSettingsWorkable\n");
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1IsEarly(code) && code != GBE1_CODE_TOLLANDLAN && (ReadMac(adapter, kEecd) & kEecdPresent) == 0) {
    HwlDebugPrint(kEepromTrace,
                  "HW does not believe EEPROM is present and valid. Flagging settings as unworkable.\n");
    return false;
  }
  _HwlGbe1FillEepromInfo(adapter);
  if (code < GBE1_CODE_SARROW) return true;
  if (TestChecksum(adapter)) return true;

  // The strap may name the other width: try it once, and keep it either way.
  HwlEepromInfo& record = adapter->EepromInfo;
  lan1g_nvm_info& nvm = Gbe1Hw(adapter)->nvm;
  const bool to_wide = record.AddressBits == 8;
  record.AddressBits = to_wide ? 16 : 8;
  nvm.address_bits = record.AddressBits;
  nvm.page_size = to_wide ? 32 : 8;
  record.PageSize = nvm.page_size;
  return TestChecksum(adapter);
}

bool _HwlGbe1DetermineEepromType(HwlAdapter* adapter) {
  HwlDebugPrint(kEepromTrace,
                "Entering _HwlGbe1DetermineEepromType - current EEPROM settings were not workable\n");
  const std::uint32_t code = Gbe1MacCode(adapter);
  bool found = false;
  if (Gbe1IsOmbreyFamily(code)) _HwlGbe1SetEepromMode(adapter, true, 16);
  if (_HwlGbe1AreStoredSettingsWorkable(adapter)) {
    found = true;
  } else {
    struct Candidate {
      bool spi;
      std::uint16_t bits;
      bool early_only;
    };
    constexpr Candidate kOrder[] = {{false, 6, true}, {false, 8, true}, {true, 16, false}, {true, 8, false}};
    for (const Candidate& candidate : kOrder) {
      if (candidate.early_only && !Gbe1IsEarly(code)) continue;
      _HwlGbe1SetEepromMode(adapter, candidate.spi, candidate.bits);
      if (_HwlGbe1DoesEepromAccessWork(adapter)) {
        found = true;
        break;
      }
    }
  }
  adapter->EepromInfo.KindDetermined = 1;
  return found;
}

void _HwlGbe1SetEepromMode(HwlAdapter* adapter, bool spi, std::uint16_t address_bits) {
  const EepromMode* mode = nullptr;
  for (const EepromMode& candidate : kEepromModes) {
    if (candidate.spi == spi && candidate.address_bits == address_bits) mode = &candidate;
  }
  if (mode == nullptr) return;
  HwlDebugPrint(kEepromTrace, spi ? "Setting SPI %d bit address EEPROM\n" : "Setting Microwire %d bit address EEPROM\n",
                static_cast<int>(address_bits));
  lan1g_nvm_info& nvm = Gbe1Hw(adapter)->nvm;
  HwlEepromInfo& record = adapter->EepromInfo;
  nvm.type = mode->type;
  nvm.delay_usec = mode->delay_usec;
  nvm.address_bits = mode->address_bits;
  record.AddressBits = mode->address_bits;
  record.Kind = mode->record_kind;
  if (mode->record_size != 0) record.Words = mode->record_size;
  // The width bits follow the record before the rest of the setting.
  if (spi) _HwlGbe1UpdateEecdAddressWidth(adapter);
  if (mode->opcode_bits != 0) nvm.opcode_bits = mode->opcode_bits;
  if (mode->page_size != 0) nvm.page_size = mode->page_size;
  nvm.word_size = mode->word_size;
}

void _HwlGbe1UpdateEecdAddressWidth(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!((code >= GBE1_CODE_OMBREY && code <= GBE1_CODE_PRATTONLAN) || Gbe1Generation(code) >= 3)) return;
  const std::uint16_t bits = adapter->EepromInfo.AddressBits;
  // Before detection the record knows no width: the bits stay as they are.
  if (bits == 0) return;
  HwlDebugPrint(kEepromTrace, "Updating the EECD register for EEPROM type\n");
  const std::uint32_t eecd = ReadMac(adapter, kEecd);
  const std::uint32_t width = eecd & kEecdWidthMask;
  if (width == kEecdWidth8 && bits != 8) {
    WriteMac(adapter, kEecd, (eecd & ~kEecdWidth8) | kEecdWidth16);
  } else if (width == kEecdWidth16 && bits != 16) {
    WriteMac(adapter, kEecd, (eecd & ~kEecdWidth16) | kEecdWidth8);
  }
}

bool _HwlGbe1DoesEepromAccessWork(HwlAdapter* adapter) {
  HwlDebugPrint(kEepromTrace, "Entering _HwlGbe1DoesEepromAccessWork to test EEPROM settings by trial and error\n");
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint16_t word = static_cast<std::uint16_t>(hw->nvm.word_size - 1);
  std::uint16_t test = kTrialWord;
  HwlDebugPrint(kEepromTrace, "Reading word 0x%x from EEPROM to save it off.\n", word);
  std::uint16_t saved = 0;
  // The trial judges by the words read back, not by the statuses.
  (void)lan1g_read_nvm(hw, word, 1, &saved);  // judged by the words read back
  if (saved == kTrialWord) test = static_cast<std::uint16_t>(kTrialWord - 1);
  HwlDebugPrint(kEepromTrace, "Writing 0x%x to word 0x%x in EEPROM\n", test, word);
  (void)lan1g_write_nvm(hw, word, 1, &test);  // judged by the word read back
  std::uint16_t back = 0;
  (void)lan1g_read_nvm(hw, word, 1, &back);  // a failed read differs from the test word
  HwlDebugPrint(kEepromTrace, "Read 0x%x from word 0x%x in EEPROM\n", back, word);
  if (back != test) {
    HwlDebugPrint(kEepromTrace, "Current settings do not work. EEPROM detection not yet complete.\n");
    return false;
  }
  HwlDebugPrint(kEepromTrace, "Current settings work. EEPROM detection succeeded\n");
  (void)lan1g_write_nvm(hw, word, 1, &saved);  // the same settings just wrote the test word
  return true;
}

void _HwlGbe1SetEepromSizeFromNvm(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  HwlEepromInfo& record = adapter->EepromInfo;
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint16_t word = 0;
  (void)lan1g_read_nvm(hw, kSizeWord, 1, &word);  // a failed read leaves 0, no size: the size is measured
  const std::uint32_t field = (word & 0x3C00u) >> 10;
  const bool signed_word = (word & 0xC000u) == 0x4000u && (word & 0xFu) != 0;
  const bool later = code == GBE1_CODE_PRATTONLAN || code == GBE1_CODE_PELLAM || code == GBE1_CODE_CALBRIN ||
                     Gbe1IsLaterServer(code);
  if ((code == GBE1_CODE_DUNVICK && signed_word) ||
      (code != GBE1_CODE_DUNVICK && later && signed_word && (word & 0x10u) != 0)) {
    record.Words = 1u << (field + 6);
    HwlDebugPrint(kEepromTrace, "HEPSize different than 0000, took the EEPROM size from word 0x12\n");
  } else {
    hw->nvm.word_size = static_cast<std::uint16_t>(kLargestSize);
    std::uint32_t measured = 0;
    _HwlGenericDetectEepromSize(adapter, &measured);
    record.Words = measured;
    // The shared code's word count is 16 bits wide: a full-size part reads as its largest.
    hw->nvm.word_size = static_cast<std::uint16_t>(measured > kLargestSize ? kLargestSize : measured);
  }
  if (record.Words > kLargestSize) record.Words = kLargestSize;
}

void _HwlGbe1FillEepromInfo(HwlAdapter* adapter) {
  const lan1g_nvm_info& nvm = Gbe1Hw(adapter)->nvm;
  HwlEepromInfo& record = adapter->EepromInfo;
  record.Kind = nvm.type == lan1g_nvm_eeprom_microwire ? 0 : nvm.type == lan1g_nvm_flash_hw ? 2 : 1;
  record.AddressBits = nvm.address_bits;
  record.PageSize = nvm.page_size;
  record.Words = nvm.word_size;
}

bool _HwlGbe1IsEepromChecksumValid(HwlAdapter* adapter) {
  std::uint16_t checksum = 0;
  if (HwlGbe1CalculateEepromChecksum(adapter, &checksum) != HWL_SUCCESS) return false;
  std::uint16_t stored = 0;
  if (HwlReadEeprom16(adapter, 0x3F, &stored) != HWL_SUCCESS) return false;
  return checksum == stored;
}

void _HwlGbe1InitNvmParams(HwlAdapter* adapter) {
  (void)lan1g_init_nvm_params(Gbe1Hw(adapter));  // a failure keeps the chip file's defaults: detection checks them
}
