// The integrated-NVM family's chip file (MAC types 30 and 31): NVM
// parameters, the hardware semaphore and SW_FW_SYNC, shadow-RAM access,
// checksums, the flash update and the LED default.
#include "lan1g_fennick.h"

#include <algorithm>
#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_invm.h"
#include "lan1g_mac_generic.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_pellam.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint32_t kSwsmSmbi = 0x1;
constexpr std::uint32_t kSwsmSwesmbi = 0x2;
constexpr std::uint32_t kSemaphoreWaitUs = 50;

constexpr std::uint16_t kNvmResource = 0x0001;

constexpr std::uint32_t kEecdFlashPresent = 0x00080000;      // bit 19
constexpr std::uint32_t kEecdFlashUpdateStart = 0x00800000;  // bit 23
constexpr std::uint32_t kEecdFlashUpdateDone = 0x04000000;   // bit 26
constexpr std::uint32_t kFlashUpdatePollUs = 5;

constexpr std::uint32_t kSrwrStart = 0x1;
constexpr std::uint32_t kSrwrDone = 0x2;
constexpr std::uint32_t kSrwrAddressShift = 2;
constexpr std::uint32_t kSrwrDataShift = 16;
constexpr std::uint32_t kSrwrPollUs = 5;

constexpr std::uint16_t kChunkWords = 512;  // words under one acquire

constexpr std::uint16_t kNvmLedWord = 0x0004;
constexpr std::uint16_t kLedBlank = 0x0000;
constexpr std::uint16_t kLedErased = 0xFFFF;
constexpr std::uint16_t kLedDefaultSerdes = 0x0118;
constexpr std::uint16_t kLedDefaultCopper = 0x0819;

using NvmAccess = std::int32_t (*)(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*);

// Whether [offset, offset + words) is a non-empty run inside the NVM.
bool InBounds(const lan1g_hw* hw, std::uint16_t offset, std::uint16_t words) {
  return offset < hw->nvm.word_size && words != 0 && words <= hw->nvm.word_size - offset;
}

// Up to word_size + 1 reads, 50 us apart, until SMBI reads clear.
bool SmbiClears(lan1g_hw* hw) {
  const std::uint32_t rounds = std::uint32_t{hw->nvm.word_size} + 1;
  for (std::uint32_t i = 0; i < rounds; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmSmbi) == 0) return true;
    lan1g_usec_delay(kSemaphoreWaitUs);
  }
  return false;
}

// The chunks of a request, each under its own acquire. The callers check
// the whole request first, so a refused one takes and changes nothing.
std::int32_t InChunks(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data,
                      NvmAccess access) {
  for (std::uint32_t done = 0; done < words; done += kChunkWords) {
    const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(words - done, kChunkWords));
    if (lan1g_acquire_nvm_fennick(hw) != LAN1G_SUCCESS) return LAN1G_NVM_NOT_ACQUIRED;
    const std::int32_t status = access(hw, static_cast<std::uint16_t>(offset + done), count, data + done);
    lan1g_release_nvm_fennick(hw);
    if (status != LAN1G_SUCCESS) return status;
  }
  return LAN1G_SUCCESS;
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------------------
void lan1g_init_function_pointers_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_init_function_pointers_pellam(hw);
  hw->nvm.ops.init_params = lan1g_init_nvm_params_fennick;
}

std::int32_t lan1g_init_nvm_params_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const std::int32_t status = lan1g_init_nvm_params_pellam(hw);
  lan1g_nvm_info& nvm = hw->nvm;
  nvm.ops.acquire = lan1g_acquire_nvm_fennick;
  nvm.ops.release = lan1g_release_nvm_fennick;
  nvm.ops.valid_led_default = lan1g_valid_led_default_fennick;
  if (lan1g_get_flash_presence_fennick(hw)) {
    nvm.type = lan1g_nvm_flash_hw;
    nvm.ops.read = lan1g_read_nvm_srrd_fennick;
    nvm.ops.write = lan1g_write_nvm_srwr_fennick;
    nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_fennick;
    nvm.ops.update_checksum = lan1g_update_nvm_checksum_fennick;
  } else {
    // The iNVM is written only as an OTP, never word by word: a write or a
    // checksum update fails and changes nothing; it carries no checksum to
    // validate.
    nvm.type = lan1g_nvm_invm;
    nvm.ops.read = lan1g_read_invm_fennick;
    nvm.ops.write = lan1g_null_write_nvm;
    nvm.ops.validate_checksum = lan1g_null_ops_generic;
    nvm.ops.update_checksum = lan1g_null_update_nvm_checksum;
  }
  return status;
}

// ---- semaphores ----------------------------------------------------------------------------
std::int32_t lan1g_get_hw_semaphore_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!SmbiClears(hw)) {
    // An earlier driver that died holding SMBI left it set: clear it once.
    bool cleared = false;
    if (hw->chip_spec.pellam.semaphore_clear_pending) {
      hw->chip_spec.pellam.semaphore_clear_pending = false;
      lan1g_put_hw_semaphore_generic(hw);
      cleared = SmbiClears(hw);
    }
    if (!cleared) {
      LAN1G_DIAG("%s: Driver can't access device - SMBI bit is set.\n");
      return LAN1G_ERR_NVM;
    }
  }

  const std::uint32_t rounds = std::uint32_t{hw->nvm.word_size} + 1;
  for (std::uint32_t i = 0; i < rounds; ++i) {
    lan1g_write_reg(hw, LAN1G_SWSM, lan1g_read_reg(hw, LAN1G_SWSM) | kSwsmSwesmbi);
    if ((lan1g_read_reg(hw, LAN1G_SWSM) & kSwsmSwesmbi) != 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(kSemaphoreWaitUs);
  }
  lan1g_put_hw_semaphore_generic(hw);
  LAN1G_DIAG("%s: Driver can't access the NVM\n");
  return LAN1G_ERR_NVM;
}

std::int32_t lan1g_acquire_swfw_sync_fennick(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_with(hw, mask, lan1g_polls.swfw_sync_fennick, lan1g_get_hw_semaphore_fennick,
                                      __func__);
}

void lan1g_release_swfw_sync_fennick(lan1g_hw* hw, std::uint16_t mask) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_with(hw, mask, lan1g_get_hw_semaphore_fennick, __func__);
}

std::int32_t lan1g_acquire_nvm_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return lan1g_acquire_swfw_sync_fennick(hw, kNvmResource);
}

void lan1g_release_nvm_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_release_swfw_sync_fennick(hw, kNvmResource);
}

// ---- shadow RAM ------------------------------------------------------------------------------
std::int32_t lan1g_read_nvm_srrd_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                         std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (!InBounds(hw, offset, words)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  return InChunks(hw, offset, words, data, lan1g_read_nvm_eerd);
}

std::int32_t lan1g_write_nvm_srwr_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                          std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (!InBounds(hw, offset, words)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  return InChunks(hw, offset, words, data, lan1g_write_nvm_srwr);
}

std::int32_t lan1g_write_nvm_srwr(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (!InBounds(hw, offset, words)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  for (std::uint32_t i = 0; i < words; ++i) {
    lan1g_write_reg(hw, LAN1G_SRWR,
                    (std::uint32_t{offset} + i) << kSrwrAddressShift | std::uint32_t{data[i]} << kSrwrDataShift |
                        kSrwrStart);
    std::uint32_t poll = 0;
    for (; poll < lan1g_polls.srwr_done; ++poll) {
      if ((lan1g_read_reg(hw, LAN1G_SRWR) & kSrwrDone) != 0) break;
      lan1g_usec_delay(kSrwrPollUs);
    }
    if (poll == lan1g_polls.srwr_done) {
      LAN1G_DIAG("%s: Shadow RAM write EEWR timed out\n");
      return LAN1G_ERR_NVM;
    }
  }
  return LAN1G_SUCCESS;
}

// ---- checksum and flash update -------------------------------------------------------------------
std::int32_t lan1g_validate_nvm_checksum_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (lan1g_acquire_nvm_fennick(hw) != LAN1G_SUCCESS) return LAN1G_NVM_NOT_ACQUIRED;
  // The generic sum reads through the read slot, which would take the NVM
  // again: it reads the shadow RAM directly while this holds it.
  const NvmAccess read = hw->nvm.ops.read;
  hw->nvm.ops.read = lan1g_read_nvm_eerd;
  const std::int32_t status = lan1g_validate_nvm_checksum_generic(hw);
  hw->nvm.ops.read = read;
  lan1g_release_nvm_fennick(hw);
  return status;
}

std::int32_t lan1g_update_nvm_checksum_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t status = lan1g_read_nvm_eerd(hw, 0, 1, &word);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: EEPROM read failed\n");
    return status;
  }
  if (lan1g_acquire_nvm_fennick(hw) != LAN1G_SUCCESS) return LAN1G_NVM_NOT_ACQUIRED;
  std::uint16_t sum = 0;
  for (std::uint16_t i = 0; i < LAN1G_NVM_CHECKSUM_REG; ++i) {
    status = lan1g_read_nvm_eerd(hw, i, 1, &word);
    if (status != LAN1G_SUCCESS) {
      lan1g_release_nvm_fennick(hw);
      LAN1G_DIAG("%s: NVM Read Error while updating checksum.\n");
      return status;
    }
    sum = static_cast<std::uint16_t>(sum + word);
  }
  std::uint16_t checksum = static_cast<std::uint16_t>(LAN1G_NVM_SUM - sum);
  status = lan1g_write_nvm_srwr(hw, LAN1G_NVM_CHECKSUM_REG, 1, &checksum);
  lan1g_release_nvm_fennick(hw);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Write Error while updating checksum.\n");
    return status;
  }
  return lan1g_update_flash_fennick(hw);
}

bool lan1g_get_flash_presence_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return (lan1g_read_reg(hw, LAN1G_EECD) & kEecdFlashPresent) != 0;
}

std::int32_t lan1g_update_flash_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (lan1g_pool_flash_update_done_fennick(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Flash update time out\n");
    return LAN1G_ERR_NVM;
  }
  lan1g_write_reg(hw, LAN1G_EECD, lan1g_read_reg(hw, LAN1G_EECD) | kEecdFlashUpdateStart);
  if (lan1g_pool_flash_update_done_fennick(hw) != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: Flash update time out\n");
    return LAN1G_ERR_NVM;
  }
  LAN1G_DIAG("%s: Flash update complete\n");
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_pool_flash_update_done_fennick(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan1g_polls.fennick_flash_update; ++i) {
    if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdFlashUpdateDone) != 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(kFlashUpdatePollUs);
  }
  return LAN1G_ERR_NVM;
}

std::int32_t lan1g_valid_led_default_fennick(lan1g_hw* hw, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (lan1g_read_nvm(hw, kNvmLedWord, 1, data) != LAN1G_SUCCESS) *data = kLedErased;
  if (*data == kLedBlank || *data == kLedErased) {
    *data = hw->phy.media_type == lan1g_media_type_internal_serdes ? kLedDefaultSerdes : kLedDefaultCopper;
  }
  return LAN1G_SUCCESS;
}
