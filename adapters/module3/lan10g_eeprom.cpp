// The NVM's size and kind in the adapter's record, taken from the shared
// code's EEPROM parameters. Those come from the EEPROM control register;
// when they do not hold (no valid image, or a checksum that fails with both
// address widths on the SPI generations) the addressing is found by trial
// writes and the size is measured by the core.
#include <array>
#include <cstdint>

#include "lan10g_eeprom.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"
#include "lan10g_api.h"

namespace {

constexpr std::uint32_t kKindSpi = 1;
constexpr std::uint32_t kKindFlash = 2;
constexpr std::uint32_t kKindNone = 3;
constexpr std::uint32_t kLargestWords = 0x8000;
constexpr std::uint32_t kEightBitWords = 256;
constexpr std::uint16_t kTrialWord = 0xA5A5;
constexpr std::uint32_t kSettingsValidated = 10;  // the shared code's parameter word once the settings hold
// A 16-bit trial on a part of 8 address bits sends no ninth bit: whatever
// it writes lands in the part's first 256 bytes.
constexpr std::uint16_t kEightBitLowWords = 128;

bool TestChecksum(lan10g_hw* hw) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Verifying EEPROM checksum\n");
  std::uint16_t checksum = 0;
  const bool valid = lan10g_validate_eeprom_checksum(hw, &checksum) == LAN10G_SUCCESS;
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Checksum is %s\n", valid ? "Correct" : "Incorrect");
  return valid;
}

// Each word that no longer holds what `words` kept (every word, when they
// cannot be read) is written back, one word at a time (a longer write would first probe the page size with a
// pattern of its own).
void PutBack(lan10g_hw* hw, const std::array<std::uint16_t, kEightBitLowWords>& words) {
  std::array<std::uint16_t, kEightBitLowWords> now{};
  const bool known = lan10g_read_eeprom_buffer(hw, 0, kEightBitLowWords, now.data()) == LAN10G_SUCCESS;
  for (std::uint16_t i = 0; i < kEightBitLowWords; ++i) {
    if (known && now[i] == words[i]) continue;
    if (lan10g_write_eeprom(hw, i, words[i]) != LAN10G_SUCCESS) {
      HwlDebugPrint(LAN10G_TRACE_EEPROM, "Could not restore EEPROM word %d after detection\n", static_cast<int>(i));
    }
  }
}

// The addressing, then the size; the record follows the shared code's
// parameters either way.
HWL_STATUS DetectManually(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  hw->eeprom.size_words = static_cast<std::uint16_t>(kLargestWords);
  HWL_STATUS status = HWL_SUCCESS;
  const bool found = _HwlLan10gDetermineEepromType(adapter);
  Lan10gContext(adapter)->EepromUnreachable = !found;
  if (found) {
    std::uint32_t words = 0;
    _HwlGenericDetectEepromSize(adapter, &words);
    hw->eeprom.size_words = static_cast<std::uint16_t>(words > kLargestWords ? kLargestWords : words);
  } else {
    HwlDebugPrint(LAN10G_TRACE_EEPROM, "Unable to detect EEPROM\n");
    status = HwlStatus(kHwlEepromImageIsBad);
  }
  _HwlLan10gFillEepromInfo(adapter);
  return status;
}

void InitEepromSettings(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Setting shared code EEPROM settings..\n");
  (void)lan10g_init_eeprom_params(hw);  // the type it leaves says what follows
  hw->eeprom.busy_wait_ms = 0;
  if (hw->eeprom.type == lan10g_nvm_none) {
    HwlDebugPrint(LAN10G_TRACE_EEPROM,
                  "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
    (void)DetectManually(adapter);  // the record says what was found
    return;
  }
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
  _HwlLan10gFillEepromInfo(adapter);
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Validating EEPROM settings work\n");
  if (_HwlLan10gAreStoredSettingsWorkable(adapter)) {
    hw->eeprom.busy_wait_ms = kSettingsValidated;
  } else if (Lan10gIsEarly(adapter->MacType)) {
    HwlDebugPrint(LAN10G_TRACE_EEPROM,
                  "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
    (void)DetectManually(adapter);  // the record says what was found
  }
}

}  // namespace

HWL_STATUS _HwlLan10gGetEepromSize(HwlAdapter* adapter, std::uint32_t* words) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (words == nullptr) return 1;
  if ((adapter->InitFlags & LAN10G_INIT_NVM) == 0) {
    *words = 0;
    return HWL_SUCCESS;
  }
  HwlEepromInfo& record = adapter->EepromInfo;
  if (record.Detected == 0) {
    // Set first: the size measurement reads words, and each read asks the size.
    record.Detected = 1;
    _HwlLan10gFillEepromInfo(adapter);
    const lan10g_nvm_kind type = Lan10gHw(adapter)->eeprom.type;
    if (type == lan10g_nvm_uninitialized || type == lan10g_nvm_none) InitEepromSettings(adapter);
  }
  *words = record.Words;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gManuallyDetectEeprom(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Entering _HwlLan10gManuallyDetectEeprom\n");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  adapter->EepromInfo.Detected = 1;  // what it finds stands; no later size query starts over
  return DetectManually(adapter);
}

void _HwlLan10gFillEepromInfo(HwlAdapter* adapter) {
  const lan10g_eeprom_part& eeprom = Lan10gHw(adapter)->eeprom;
  HwlEepromInfo& record = adapter->EepromInfo;
  if (eeprom.type == lan10g_nvm_spi) {
    record.Kind = kKindSpi;
    record.Present = 1;
    record.Detected = 1;
    record.Words = eeprom.size_words;
    record.AddressBits = eeprom.addr_width_bits;
  } else if (eeprom.type == lan10g_nvm_flash) {
    record.Kind = kKindFlash;
    record.Present = 1;
    record.Detected = 1;
    record.Words = eeprom.size_words;
  } else {
    record.Kind = kKindNone;
    record.Words = 0;
    record.Present = 0;
    record.AddressBits = eeprom.addr_width_bits;
  }
}

bool _HwlLan10gAreStoredSettingsWorkable(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (TestChecksum(hw)) return true;
  // The strap may name the other width: try it once, and keep it either way.
  HwlEepromInfo& record = adapter->EepromInfo;
  record.AddressBits = record.AddressBits == 8 ? 16 : 8;
  hw->eeprom.addr_width_bits = record.AddressBits;
  return TestChecksum(hw);
}

bool _HwlLan10gDetermineEepromType(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  HwlEepromInfo& record = adapter->EepromInfo;
  if (record.Kind == kKindNone) _HwlLan10gSetEepromMode(adapter, record.AddressBits);
  if (_HwlLan10gAreStoredSettingsWorkable(adapter)) {
    HwlDebugPrint(LAN10G_TRACE_EEPROM, "Initial settings for EEPROM addressing works, usiing %d bit addressing.\n",
                  static_cast<int>(hw->eeprom.addr_width_bits));
    record.KindDetermined = 1;
    return true;
  }
  // A trial at the wrong width writes where its own restore cannot reach:
  // what the low words hold under 8 bits is kept first and put back should
  // 8 bits prove right (16 bits, tried first, leaves nothing behind).
  std::array<std::uint16_t, kEightBitLowWords> low{};
  _HwlLan10gSetEepromMode(adapter, 8);
  const bool low_kept = lan10g_read_eeprom_buffer(hw, 0, kEightBitLowWords, low.data()) == LAN10G_SUCCESS;
  for (const std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{8}}) {
    _HwlLan10gSetEepromMode(adapter, bits);
    if (_HwlLan10gDoesEepromAccessWork(adapter)) {
      if (bits == 8 && low_kept) PutBack(hw, low);
      HwlDebugPrint(LAN10G_TRACE_EEPROM, bits == 16 ? "Manually detected working 16 bit addressing mode.\n"
                                                    : "Manually detected working 8 bit addressing mode.\n");
      record.KindDetermined = 1;
      return true;
    }
  }
  HwlDebugPrint(LAN10G_TRACE_EEPROM,
                "EEPROM addressing mode manual detection not succeeded. No working addressing mode.\n");
  return false;
}

// Only the two SPI widths exist: any other stored width is taken as 8 bits.
void _HwlLan10gSetEepromMode(HwlAdapter* adapter, std::uint16_t address_bits) {
  const std::uint16_t bits = address_bits == 16 ? 16 : 8;
  HwlDebugPrint(LAN10G_TRACE_EEPROM, "Setting SPI %d bit address EEPROM\n", static_cast<int>(bits));
  lan10g_hw* hw = Lan10gHw(adapter);
  HwlEepromInfo& record = adapter->EepromInfo;
  record.Kind = kKindSpi;
  hw->eeprom.type = lan10g_nvm_spi;
  record.AddressBits = bits;
  hw->eeprom.addr_width_bits = bits;
  const std::uint32_t words = bits == 16 ? kLargestWords : kEightBitWords;
  record.Words = words;
  hw->eeprom.size_words = static_cast<std::uint16_t>(words);
}

bool _HwlLan10gDoesEepromAccessWork(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  const auto word = static_cast<std::uint16_t>(hw->eeprom.size_words - 1);
  std::uint16_t saved = 0;
  // The trial judges by the word read back, not by the statuses.
  (void)lan10g_read_eeprom(hw, word, &saved);  // judged by the word read back
  (void)lan10g_write_eeprom(hw, word, kTrialWord);  // judged by the word read back
  std::uint16_t back = 0;
  (void)lan10g_read_eeprom(hw, word, &back);  // a failed read differs from the trial word
  const bool works = back == kTrialWord;
  HwlDebugPrint(LAN10G_TRACE_EEPROM, works ? "Current settings work. EEPROM detection succeeded\n"
                                           : "Current settings do not work. EEPROM detection not yet complete.\n");
  // Back what it held, also after a failed trial: the settings may still
  // have reached a word.
  (void)lan10g_write_eeprom(hw, word, saved);  // nothing more to do when it fails
  return works;
}
