// The chipset-integrated family's NVM: two banks of the platform's flash
// behind the chipset's hardware-sequenced flash cycles, with the shadow RAM
// that collects writes until a commit moves the image into the other bank.
#include "lan1g_baltreelan_nvm.h"

#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_defines.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// The flash register window.
constexpr std::uint32_t kFlashRegion = 0x00;
constexpr std::uint32_t kFlashStatus = 0x04;
constexpr std::uint32_t kFlashControl = 0x06;
constexpr std::uint32_t kFlashAddress = 0x08;
constexpr std::uint32_t kFlashData0 = 0x10;

constexpr std::uint32_t kRegionBaseMask = 0x1FFF;
constexpr std::uint32_t kRegionLimitShift = 16;
constexpr std::uint32_t kSectorBytes = 4096;

constexpr std::uint16_t kStatusDone = 0x0001;
constexpr std::uint16_t kStatusError = 0x0002;
constexpr std::uint16_t kStatusAccessError = 0x0004;
constexpr std::uint16_t kStatusEraseBlockShift = 3;
constexpr std::uint16_t kStatusEraseBlockMask = 0x3;
constexpr std::uint16_t kStatusInProgress = 0x0020;
constexpr std::uint16_t kStatusDescriptorValid = 0x4000;

constexpr std::uint16_t kControlGo = 0x0001;
constexpr std::uint16_t kControlCycleShift = 1;
constexpr std::uint16_t kControlCycleMask = 0x0006;
constexpr std::uint16_t kControlCountShift = 8;
constexpr std::uint16_t kControlCountMask = 0x0300;
constexpr std::uint16_t kCycleRead = 0;
constexpr std::uint16_t kCycleWrite = 2;
constexpr std::uint16_t kCycleErase = 3;

constexpr std::uint32_t kLinearAddressMask = 0x00FFFFFF;
constexpr std::uint32_t kByteWriteDelayUs = 100;

constexpr std::uint32_t kEraseSectorBytes[] = {256, 4 * 1024, 8 * 1024, 64 * 1024};

// The valid signature: bits 15:14 of word 0x13, bits 7:6 of its high byte.
constexpr std::uint16_t kSignatureWord = 0x13;
constexpr std::uint32_t kSignatureByte = kSignatureWord * 2 + 1;
constexpr std::uint8_t kSignatureByteMask = 0xC0;
constexpr std::uint8_t kSignatureByteValid = 0x80;
constexpr std::uint16_t kSignatureBits = 0xC000;
constexpr std::uint16_t kSignatureInvalidBit = 0x4000;

// Types 19 and 20 can show the valid bank in EEPROM control.
constexpr std::uint32_t kEecdBankKnown = 0x00000300;
constexpr std::uint32_t kEecdBank1 = 0x00400000;

constexpr std::uint16_t kLedWord = 0x04;
constexpr std::uint16_t kLedDefault = 0x1981;
constexpr std::uint16_t kChecksumValidWord = 0x19;
constexpr std::uint16_t kChecksumValidBit = 0x0040;
constexpr std::uint16_t kChecksumValidWordYorvel = 0x03;
constexpr std::uint16_t kChecksumValidBitYorvel = 0x0001;
constexpr std::uint32_t kReloadWaitMs = 10;

// An adapter opened without its NVM set up has no flash controller mapped:
// a cycle then fails as the set-up does, instead of reaching address 0.
bool Unmapped(const lan1g_hw* hw, const char* function) {
  if (hw->flash_address != 0) return false;
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: ERROR: Flash registers not mapped\n", function);
  return true;
}

std::uint16_t ReadStatus(lan1g_hw* hw) { return lan1g_read_flash_reg16(hw->back, hw->flash_address, kFlashStatus); }
void WriteStatus(lan1g_hw* hw, std::uint16_t value) {
  lan1g_write_flash_reg16(hw->back, hw->flash_address, kFlashStatus, value);
}

void SetCycle(lan1g_hw* hw, std::uint16_t cycle, std::uint8_t size) {
  std::uint16_t control = lan1g_read_flash_reg16(hw->back, hw->flash_address, kFlashControl);
  control = static_cast<std::uint16_t>(control & ~(kControlCycleMask | kControlCountMask));
  control = static_cast<std::uint16_t>(control | (cycle << kControlCycleShift) |
                                       (((size - 1u) << kControlCountShift) & kControlCountMask));
  lan1g_write_flash_reg16(hw->back, hw->flash_address, kFlashControl, control);
}

void ClearShadow(lan1g_hw* hw) {
  for (lan1g_shadow_ram& entry : hw->chip_spec.baltreelan.shadow_ram) {
    entry.modified = false;
    entry.value = 0xFFFF;
  }
}

bool SignatureValid(std::uint8_t byte) { return (byte & kSignatureByteMask) == kSignatureByteValid; }

bool BoundsValid(const lan1g_hw* hw, std::uint16_t offset, std::uint16_t words) {
  return offset < hw->nvm.word_size && words <= hw->nvm.word_size - offset && words != 0;
}

// Bank detection, telling a flash that could not be read (`read_failed`)
// from one where neither signature is valid.
std::int32_t DetectBank(lan1g_hw* hw, std::uint32_t* bank, bool* read_failed);

// The valid bank, or bank 0 when neither is. A failed signature read is
// returned instead: guessing bank 0 then would read, or erase, the wrong bank.
std::int32_t BankOrFirst(lan1g_hw* hw, std::uint32_t* bank, const char* caller) {
  bool read_failed = false;
  const std::int32_t status = DetectBank(hw, bank, &read_failed);
  if (status == LAN1G_SUCCESS) return status;
  if (read_failed) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: ERROR: Could not read the NVM bank signatures\n", caller);
    return status;
  }
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Could not detect valid bank, assuming bank 0\n", caller);
  *bank = 0;
  return LAN1G_SUCCESS;
}

// One read or write cycle with its repeats; `data` in and out.
std::int32_t DataCycle(lan1g_hw* hw, std::uint16_t cycle, std::uint32_t offset, std::uint8_t size,
                       std::uint16_t* data) {
  const std::uint32_t linear = (offset & kLinearAddressMask) + hw->nvm.flash_base_addr;
  std::int32_t status = LAN1G_ERR_NVM;
  for (std::uint32_t attempt = 0; attempt <= lan1g_polls.flash_cycle_repeats; ++attempt) {
    lan1g_usec_delay(1);
    status = lan1g_flash_cycle_init_baltreelan(hw);
    if (status != LAN1G_SUCCESS) return status;
    SetCycle(hw, cycle, size);
    lan1g_write_flash_reg32(hw->back, hw->flash_address, kFlashAddress, linear);
    if (cycle == kCycleWrite) lan1g_write_flash_reg32(hw->back, hw->flash_address, kFlashData0, *data);
    status = lan1g_flash_cycle_baltreelan(hw, lan1g_polls.flash_cycle);
    if (status == LAN1G_SUCCESS) {
      if (cycle == kCycleRead) {
        const std::uint32_t value = lan1g_read_flash_reg32(hw->back, hw->flash_address, kFlashData0);
        *data = static_cast<std::uint16_t>(size == 1 ? value & 0xFF : value & 0xFFFF);
      }
      return LAN1G_SUCCESS;
    }
    if ((ReadStatus(hw) & (kStatusError | kStatusDone)) == 0) {
      LAN1G_DIAG("%s: Timeout error - flash cycle did not complete.\n");
      return status;
    }
  }
  return status;
}

}  // namespace

std::int32_t lan1g_init_nvm_params_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->flash_address == 0) {
    LAN1G_DIAG("%s: ERROR: Flash registers not mapped\n");
    return LAN1G_ERR_CONFIG;
  }
  hw->nvm.type = lan1g_nvm_flash_sw;
  const std::uint32_t region = lan1g_read_flash_reg32(hw->back, hw->flash_address, kFlashRegion);
  const std::uint32_t base = region & kRegionBaseMask;
  const std::uint32_t limit = (region >> kRegionLimitShift) & kRegionBaseMask;
  // A limit below the base would wrap the bank size into a huge one.
  if (limit < base) {
    LAN1G_DIAG("%s: ERROR: Flash region limit below its base\n");
    return LAN1G_ERR_CONFIG;
  }
  hw->nvm.flash_base_addr = base * kSectorBytes;
  hw->nvm.flash_bank_size = (limit - base + 1) * kSectorBytes / 2 / 2;
  hw->nvm.word_size = LAN1G_SHADOW_RAM_WORDS;
  ClearShadow(hw);
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex init, we ignore");
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex init, we ignore");
  hw->nvm.ops.acquire = lan1g_acquire_nvm_baltreelan;
  hw->nvm.ops.release = lan1g_release_nvm_baltreelan;
  hw->nvm.ops.read = lan1g_read_nvm_baltreelan;
  hw->nvm.ops.write = lan1g_write_nvm_baltreelan;
  hw->nvm.ops.update_checksum = lan1g_update_nvm_checksum_baltreelan;
  hw->nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_baltreelan;
  hw->nvm.ops.valid_led_default = lan1g_valid_led_default_baltreelan;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_acquire_nvm_baltreelan(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex acquire, we ignore");
  return LAN1G_SUCCESS;
}

void lan1g_release_nvm_baltreelan(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  HwlDebugPrint(LAN1G_TRACE_DIAG, "Shared code requesting mutex release, we ignore");
}

namespace {

constexpr const char* kBankDetect = "lan1g_valid_nvm_bank_detect_baltreelan";

std::int32_t DetectBank(lan1g_hw* hw, std::uint32_t* bank, bool* read_failed) {
  HwlDebugPrint(LAN1G_TRACE_ENTRY, "Entering %s\n", kBankDetect);
  *read_failed = false;
  if (hw->mac.type == lan1g_baltreelan || hw->mac.type == lan1g_baltreelan_2) {
    const std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
    if ((eecd & kEecdBankKnown) == kEecdBankKnown) {
      *bank = (eecd & kEecdBank1) != 0 ? 1 : 0;
      return LAN1G_SUCCESS;
    }
    HwlDebugPrint(LAN1G_TRACE_DIAG,
                  "%s: Unable to determine valid NVM bank via EEC - reading flash signature\n",
                  kBankDetect);
  }
  *bank = 0;
  std::uint8_t byte = 0;
  std::int32_t status = lan1g_read_flash_byte_baltreelan(hw, kSignatureByte, &byte);
  *read_failed = status != LAN1G_SUCCESS;
  if (status != LAN1G_SUCCESS || SignatureValid(byte)) return status;
  status = lan1g_read_flash_byte_baltreelan(hw, kSignatureByte + hw->nvm.flash_bank_size * 2, &byte);
  *read_failed = status != LAN1G_SUCCESS;
  if (status != LAN1G_SUCCESS) return status;
  if (SignatureValid(byte)) {
    *bank = 1;
    return LAN1G_SUCCESS;
  }
  HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: ERROR: No valid NVM bank present\n", kBankDetect);
  return LAN1G_ERR_NVM;
}

}  // namespace

std::int32_t lan1g_valid_nvm_bank_detect_baltreelan(lan1g_hw* hw, std::uint32_t* bank) {
  bool read_failed = false;
  return DetectBank(hw, bank, &read_failed);
}

std::int32_t lan1g_read_nvm_baltreelan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                       std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = LAN1G_SUCCESS;
  if (!BoundsValid(hw, offset, words)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    status = LAN1G_ERR_NVM;
  } else {
    static_cast<void>(hw->nvm.ops.acquire(hw));
    std::uint32_t bank = 0;
    status = BankOrFirst(hw, &bank, __func__);
    const std::uint32_t bank_offset = bank * hw->nvm.flash_bank_size;
    for (std::uint32_t i = 0; i < words && status == LAN1G_SUCCESS; ++i) {
      const std::uint32_t word = offset + i;
      const lan1g_shadow_ram& entry = hw->chip_spec.baltreelan.shadow_ram[word];
      if (entry.modified) {
        data[i] = entry.value;
      } else if (word >= hw->nvm.flash_bank_size) {
        status = LAN1G_ERR_NVM;  // a small bank: the word would come from the next bank
      } else {
        status = lan1g_read_flash_word_baltreelan(hw, bank_offset + word, &data[i]);
      }
    }
    hw->nvm.ops.release(hw);
  }
  if (status != LAN1G_SUCCESS) HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: NVM read error: %d\n", __func__, status);
  return status;
}

std::int32_t lan1g_write_nvm_baltreelan(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                        std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (!BoundsValid(hw, offset, words)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  static_cast<void>(hw->nvm.ops.acquire(hw));
  for (std::uint32_t i = 0; i < words; ++i) {
    lan1g_shadow_ram& entry = hw->chip_spec.baltreelan.shadow_ram[offset + i];
    entry.modified = true;
    entry.value = data[i];
  }
  hw->nvm.ops.release(hw);
  return LAN1G_SUCCESS;
}

namespace {

// Erases the other bank, writes the merged image into it, then moves the
// signature: until the last step the old bank stays the valid one.
std::int32_t Commit(lan1g_hw* hw) {
  const std::uint32_t bank_bytes = hw->nvm.flash_bank_size * 2;
  // A bank smaller than the image would have the new image overwrite the old bank.
  if (hw->nvm.flash_bank_size < hw->nvm.word_size) {
    LAN1G_DIAG("%s: ERROR: Flash bank smaller than the NVM\n");
    return LAN1G_ERR_NVM;
  }
  std::uint32_t old_bank = 0;
  std::int32_t status = BankOrFirst(hw, &old_bank, "lan1g_update_nvm_checksum_baltreelan");
  if (status != LAN1G_SUCCESS) return status;
  const std::uint32_t new_bank = old_bank == 0 ? 1 : 0;
  status = lan1g_erase_flash_bank_baltreelan(hw, new_bank);
  if (status != LAN1G_SUCCESS) return status;
  const std::uint32_t old_start = old_bank * bank_bytes;
  const std::uint32_t new_start = new_bank * bank_bytes;
  for (std::uint32_t i = 0; i < hw->nvm.word_size; ++i) {
    const lan1g_shadow_ram& entry = hw->chip_spec.baltreelan.shadow_ram[i];
    std::uint16_t word = entry.value;
    if (!entry.modified) {
      status = lan1g_read_flash_word_baltreelan(hw, old_bank * hw->nvm.flash_bank_size + i, &word);
      if (status != LAN1G_SUCCESS) break;
    }
    // The new bank stays invalid (11b) until its image is complete.
    if (i == kSignatureWord) word |= kSignatureBits;
    lan1g_usec_delay(kByteWriteDelayUs);
    status = lan1g_retry_write_flash_byte_baltreelan(hw, new_start + 2 * i, static_cast<std::uint8_t>(word));
    if (status != LAN1G_SUCCESS) break;
    lan1g_usec_delay(kByteWriteDelayUs);
    status = lan1g_retry_write_flash_byte_baltreelan(hw, new_start + 2 * i + 1, static_cast<std::uint8_t>(word >> 8));
    if (status != LAN1G_SUCCESS) break;
  }
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Flash commit failed.\n");
    return status;
  }
  std::uint16_t signature = 0;
  status = lan1g_read_flash_word_baltreelan(hw, new_bank * hw->nvm.flash_bank_size + kSignatureWord, &signature);
  if (status != LAN1G_SUCCESS) return status;
  signature = static_cast<std::uint16_t>(signature & ~kSignatureInvalidBit);
  status = lan1g_retry_write_flash_byte_baltreelan(hw, new_start + kSignatureByte,
                                                   static_cast<std::uint8_t>(signature >> 8));
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_retry_write_flash_byte_baltreelan(hw, old_start + kSignatureByte, 0x00);
  if (status != LAN1G_SUCCESS) return status;
  ClearShadow(hw);
  return LAN1G_SUCCESS;
}

}  // namespace

std::int32_t lan1g_update_nvm_checksum_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_update_nvm_checksum_generic(hw);
  if (status == LAN1G_SUCCESS) {
    if (hw->nvm.type != lan1g_nvm_flash_sw) return status;
    static_cast<void>(hw->nvm.ops.acquire(hw));
    status = Commit(hw);
    hw->nvm.ops.release(hw);
    if (status == LAN1G_SUCCESS) {
      lan1g_reload_nvm(hw);
      lan1g_msec_delay(kReloadWaitMs);
    }
  }
  if (status != LAN1G_SUCCESS) HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: NVM update error: %d\n", __func__, status);
  return status;
}

std::int32_t lan1g_validate_nvm_checksum_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const bool yorvel = hw->mac.type == lan1g_strell_yorvel;
  const std::uint16_t offset = yorvel ? kChecksumValidWordYorvel : kChecksumValidWord;
  const std::uint16_t mask = yorvel ? kChecksumValidBitYorvel : kChecksumValidBit;
  std::uint16_t word = 0;
  std::int32_t status = lan1g_read_nvm(hw, offset, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  if ((word & mask) == 0) {
    // The image's checksum was never made valid: mark it and commit.
    word = static_cast<std::uint16_t>(word | mask);
    status = lan1g_write_nvm(hw, offset, 1, &word);
    if (status != LAN1G_SUCCESS) return status;
    status = lan1g_update_nvm_checksum(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  return lan1g_validate_nvm_checksum_generic(hw);
}

std::int32_t lan1g_valid_led_default_baltreelan(lan1g_hw* hw, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (lan1g_read_nvm(hw, kLedWord, 1, data) != LAN1G_SUCCESS) *data = 0xFFFF;
  if (*data == 0x0000 || *data == 0xFFFF) *data = kLedDefault;
  return LAN1G_SUCCESS;
}

// ---- flash cycles --------------------------------------------------------------------------

std::int32_t lan1g_flash_cycle_init_baltreelan(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (Unmapped(hw, __func__)) return LAN1G_ERR_CONFIG;
  std::uint16_t status = ReadStatus(hw);
  if ((status & kStatusDescriptorValid) == 0) {
    LAN1G_DIAG("%s: Flash descriptor invalid.  SW Sequencing must be used.\n");
    return LAN1G_ERR_NVM;
  }
  status = static_cast<std::uint16_t>(status | kStatusError | kStatusAccessError);
  WriteStatus(hw, status);
  if ((status & kStatusInProgress) == 0) {
    WriteStatus(hw, static_cast<std::uint16_t>(status | kStatusDone));
    return LAN1G_SUCCESS;
  }
  for (std::uint32_t i = 0; i < lan1g_polls.flash_cycle; ++i) {
    status = ReadStatus(hw);
    if ((status & kStatusInProgress) == 0) {
      WriteStatus(hw, static_cast<std::uint16_t>(status | kStatusDone));
      return LAN1G_SUCCESS;
    }
    lan1g_usec_delay(1);
  }
  LAN1G_DIAG("%s: Flash controller busy, cannot get access\n");
  return LAN1G_ERR_NVM;
}

std::int32_t lan1g_flash_cycle_baltreelan(lan1g_hw* hw, std::uint32_t timeout) {
  LAN1G_TRACE_ENTER();
  if (Unmapped(hw, __func__)) return LAN1G_ERR_CONFIG;
  const std::uint16_t control = lan1g_read_flash_reg16(hw->back, hw->flash_address, kFlashControl);
  lan1g_write_flash_reg16(hw->back, hw->flash_address, kFlashControl, control | kControlGo);
  std::uint16_t status = 0;
  for (std::uint64_t i = 0; i <= timeout; ++i) {
    status = ReadStatus(hw);
    if ((status & kStatusDone) != 0) break;
    lan1g_usec_delay(1);
  }
  // An access error (a protected or locked range) did not transfer the data either.
  return (status & kStatusDone) != 0 && (status & (kStatusError | kStatusAccessError)) == 0 ? LAN1G_SUCCESS
                                                                                              : LAN1G_ERR_NVM;
}

std::int32_t lan1g_read_flash_data_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t size,
                                              std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (data == nullptr || (size != 1 && size != 2) || offset > kLinearAddressMask) return LAN1G_ERR_NVM;
  return DataCycle(hw, kCycleRead, offset, size, data);
}

std::int32_t lan1g_write_flash_data_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t size,
                                               std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  if ((size != 1 && size != 2) || (size == 1 && data > 0xFF) || offset > kLinearAddressMask) return LAN1G_ERR_NVM;
  return DataCycle(hw, kCycleWrite, offset, size, &data);
}

std::int32_t lan1g_read_flash_word_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (data == nullptr) return LAN1G_ERR_NVM;
  return lan1g_read_flash_data_baltreelan(hw, offset * 2, 2, data);
}

std::int32_t lan1g_read_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t* data) {
  if (data == nullptr) return LAN1G_ERR_NVM;
  std::uint16_t word = 0;
  const std::int32_t status = lan1g_read_flash_data_baltreelan(hw, offset, 1, &word);
  if (status != LAN1G_SUCCESS) return status;
  *data = static_cast<std::uint8_t>(word);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t data) {
  LAN1G_TRACE_ENTER();
  return lan1g_write_flash_data_baltreelan(hw, offset, 1, data);
}

std::int32_t lan1g_write_flash_word_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  LAN1G_TRACE_ENTER();
  return lan1g_write_flash_data_baltreelan(hw, offset * 2, 2, data);
}

std::int32_t lan1g_retry_write_flash_byte_baltreelan(lan1g_hw* hw, std::uint32_t offset, std::uint8_t data) {
  LAN1G_TRACE_ENTER();
  if (lan1g_write_flash_byte_baltreelan(hw, offset, data) == LAN1G_SUCCESS) return LAN1G_SUCCESS;
  for (std::uint32_t retry = 0; retry < lan1g_polls.flash_byte_retries; ++retry) {
    LAN1G_DIAG("%s: Retrying Byte %2.2X at offset %u\n", data, offset);
    lan1g_usec_delay(kByteWriteDelayUs);
    if (lan1g_write_flash_byte_baltreelan(hw, offset, data) == LAN1G_SUCCESS) return LAN1G_SUCCESS;
  }
  return LAN1G_ERR_NVM;
}

std::int32_t lan1g_erase_flash_bank_baltreelan(lan1g_hw* hw, std::uint32_t bank) {
  LAN1G_TRACE_ENTER();
  if (Unmapped(hw, __func__)) return LAN1G_ERR_CONFIG;
  const std::uint32_t bank_bytes = hw->nvm.flash_bank_size * 2;
  const std::uint32_t block = (ReadStatus(hw) >> kStatusEraseBlockShift) & kStatusEraseBlockMask;
  const std::uint32_t sector_bytes = kEraseSectorBytes[block];
  const std::uint32_t sectors = block == 0 ? bank_bytes / sector_bytes : 1;
  const std::uint32_t start = hw->nvm.flash_base_addr + (bank == 1 ? bank_bytes : 0);
  std::uint32_t failures = 0;
  for (std::uint32_t j = 0; j < sectors; ++j) {
    for (;;) {
      const std::int32_t status = lan1g_flash_cycle_init_baltreelan(hw);
      if (status != LAN1G_SUCCESS) return status;
      SetCycle(hw, kCycleErase, 1);
      lan1g_write_flash_reg32(hw->back, hw->flash_address, kFlashAddress, start + j * sector_bytes);
      if (lan1g_flash_cycle_baltreelan(hw, lan1g_polls.flash_cycle) == LAN1G_SUCCESS) break;
      if ((ReadStatus(hw) & (kStatusError | kStatusDone)) == 0) return LAN1G_ERR_NVM;
      // A sector left unerased would have the commit write over stale bits.
      if (++failures >= lan1g_polls.flash_erase_repeats) {
        LAN1G_DIAG("%s: ERROR: Flash sector %u did not erase\n", j);
        return LAN1G_ERR_NVM;
      }
    }
  }
  return LAN1G_SUCCESS;
}
