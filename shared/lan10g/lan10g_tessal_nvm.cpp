#include "lan10g_tessal_nvm.h"

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_eeprom.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint16_t kLastHeaderWord = 0x3E;
constexpr std::uint16_t kFirstPointerWord = 3;
constexpr std::uint16_t kLastPointerWord = 14;
constexpr std::uint32_t kFlashPollUs = 5;
constexpr std::uint32_t kFlashPollReducedMs = 150;

// Words 4 and 5 are not section pointers on this generation.
constexpr bool FollowedPointer(std::uint16_t word) { return word != 4 && word != 5; }

constexpr bool Usable(std::uint16_t word) { return word != 0 && word != 0xFFFF; }

[[nodiscard]] std::int32_t TakeNvm(lan10g_hw* hw) {
  return lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_EEPROM) == LAN10G_SUCCESS ? LAN10G_SUCCESS
                                                                                 : LAN10G_ERR_SWFW_SYNC;
}
void GiveNvm(lan10g_hw* hw) { lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_EEPROM); }

// An access with the NVM resource held around it.
template <typename Access, typename... Args>
std::int32_t Holding(lan10g_hw* hw, Access access, Args... args) {
  if (TakeNvm(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t status = access(hw, args...);
  GiveNvm(hw);
  return status;
}

// The checksum through the slot the generation filled (tessal's rule when
// it is empty).
std::int32_t Checksum(lan10g_hw* hw) {
  return hw->eeprom.ops.calc_eeprom_checksum != nullptr ? hw->eeprom.ops.calc_eeprom_checksum(hw)
                                                        : lan10g_calc_eeprom_checksum_tessal(hw);
}

// The flash-parameter routine of both generations: 0 always.
void ReadFlashParameters(lan10g_hw* hw) {
  hw->eeprom.busy_wait_ms = LAN10G_EEPROM_BUSY_WAIT_MS;
  hw->eeprom.type = lan10g_nvm_flash;
  hw->eeprom.size_words = lan10g_eeprom_size_words(lan10g_read_reg(hw, LAN10G_EEC));
}

// A poll of the flash update with the message of its outcome.
std::int32_t PollFlashUpdate(lan10g_hw* hw, const char* function) {
  const std::int32_t status = lan10g_poll_flash_update_done_tessal(hw);
  if (status != LAN10G_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Flash update time out\n", function);
  } else {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: Flash update complete\n", function);
  }
  return status;
}

// The checksum word written by `write` and the shadow RAM copied to the
// flash, under the NVM resource. The first read only wakes the NVM: its
// failure does not stop the update by itself, but a sum that could not be
// read whole fails it before the checksum word or the flash is touched.
std::int32_t UpdateChecksum(lan10g_hw* hw, std::int32_t (*write)(lan10g_hw*, std::uint16_t, std::uint16_t),
                            const char* function) {
  std::uint16_t word = 0;
  if (lan10g_read_eeprom(hw, 0, &word) != LAN10G_SUCCESS) {
    HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: EEPROM read failed\n", function);
  }
  if (TakeNvm(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  std::int32_t status = Checksum(hw);
  if (status >= 0) {
    status = write(hw, LAN10G_EEPROM_CHECKSUM_WORD, static_cast<std::uint16_t>(status));
    if (status == LAN10G_SUCCESS) status = lan10g_update_flash_tessal(hw);
  }
  GiveNvm(hw);
  return status;
}

}  // namespace

// Velnik's table with five rows of this generation's own.
const std::array<lan10g_protected_block, LAN10G_TESSAL_PROTECTED_BLOCKS> lan10g_protected_blocks_tessal =
    lan10g_protected_blocks_with(std::array<lan10g_protected_block, 5>{{
        {.word_address = 0x06, .kind = 0x100, .is_pointer = 1, .offset = 7, .size = 1, .mask = 0x2000, .data = nullptr},
        {.word_address = 0x00, .kind = 0x100, .is_pointer = 0, .offset = 0, .size = 1, .mask = 0x0700, .data = nullptr},
        {.word_address = 0x04, .kind = 0x010, .is_pointer = 0, .offset = 0, .size = 1, .mask = 0xFFFF, .data = nullptr},
        {.word_address = 0x0F, .kind = 0x010, .is_pointer = 0, .offset = 0, .size = 1, .mask = 0xFFFF, .data = nullptr},
        {.word_address = 0x05, .kind = 0x010, .is_pointer = 0, .offset = 0, .size = 1, .mask = 0xFFFF, .data = nullptr},
    }});

void lan10g_init_eeprom_ops_tessal(lan10g_hw* hw) {
  lan10g_eeprom_ops& eeprom = hw->eeprom.ops;
  eeprom.init_eeprom_params = lan10g_init_eeprom_params_tessal;
  eeprom.read_eeprom = lan10g_read_eerd_tessal;
  eeprom.read_eeprom_buffer = lan10g_read_eerd_buffer_tessal;
  eeprom.write_eeprom = lan10g_write_eewr_tessal;
  eeprom.write_eeprom_buffer = lan10g_write_eewr_buffer_tessal;
  eeprom.update_eeprom_checksum = lan10g_update_eeprom_checksum_tessal;
  eeprom.validate_eeprom_checksum = lan10g_validate_eeprom_checksum_tessal;
  eeprom.calc_eeprom_checksum = lan10g_calc_eeprom_checksum_tessal;
  eeprom.get_protected_blocks = lan10g_get_protected_blocks_tessal;
}

std::int32_t lan10g_init_eeprom_params_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->eeprom.type != lan10g_nvm_uninitialized) return LAN10G_SUCCESS;
  ReadFlashParameters(hw);
  LAN10G_DIAG("%s: Eeprom params: type = %d, size = %d\n", hw->eeprom.type, hw->eeprom.size_words);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_eerd_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_read_eerd_generic, offset, data);
}

std::int32_t lan10g_read_eerd_buffer_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                            std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_read_eerd_buffer_generic, offset, words, data);
}

std::int32_t lan10g_write_eewr_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_write_eewr_generic, offset, data);
}

std::int32_t lan10g_write_eewr_buffer_tessal(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                             std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_write_eewr_buffer_generic, offset, words, data);
}

std::int32_t lan10g_calc_eeprom_checksum_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t sum = 0;
  // Any word that cannot be read makes the sum unknown: its failure is the
  // answer, so that no partial sum is ever taken for the checksum.
  const char* function = __func__;
  const auto add = [hw, function](std::uint16_t index, std::uint16_t* word) {
    const std::int32_t status = lan10g_read_eerd_generic(hw, index, word);
    if (status != LAN10G_SUCCESS) HwlDebugPrint(LAN10G_TRACE_DIAG, "%s: EEPROM read failed\n", function);
    return status;
  };
  std::uint16_t word = 0;
  for (std::uint16_t i = 0; i <= kLastHeaderWord; ++i) {
    const std::int32_t status = add(i, &word);
    if (status != LAN10G_SUCCESS) return status;
    sum = static_cast<std::uint16_t>(sum + word);
  }
  const std::uint32_t size = hw->eeprom.size_words;
  for (std::uint16_t i = kFirstPointerWord; i <= kLastPointerWord; ++i) {
    if (!FollowedPointer(i)) continue;
    std::uint16_t pointer = 0;
    std::int32_t status = add(i, &pointer);
    if (status != LAN10G_SUCCESS) return status;
    if (!Usable(pointer) || pointer >= size) continue;
    std::uint16_t length = 0;
    status = add(pointer, &length);
    if (status != LAN10G_SUCCESS) return status;
    if (!Usable(length) || std::uint32_t{pointer} + length >= size) continue;
    for (std::uint32_t j = std::uint32_t{pointer} + 1; j <= std::uint32_t{pointer} + length; ++j) {
      status = add(static_cast<std::uint16_t>(j), &word);
      if (status != LAN10G_SUCCESS) return status;
      sum = static_cast<std::uint16_t>(sum + word);
    }
  }
  return static_cast<std::uint16_t>(LAN10G_EEPROM_SUM - sum);
}

std::int32_t lan10g_validate_eeprom_checksum_tessal(lan10g_hw* hw, std::uint16_t* checksum) {
  LAN10G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t status = lan10g_read_eeprom(hw, 0, &word);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: EEPROM read failed\n");
    return status;
  }
  if (TakeNvm(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::int32_t computed = Checksum(hw);
  if (computed < 0) {
    GiveNvm(hw);
    return computed;
  }
  std::uint16_t stored = 0;
  // An unreadable checksum word is that failure, not a stored 0.
  status = lan10g_read_eerd_generic(hw, LAN10G_EEPROM_CHECKSUM_WORD, &stored);
  if (status == LAN10G_SUCCESS && stored != static_cast<std::uint16_t>(computed)) {
    LAN10G_DIAG("%s: Invalid EEPROM checksum");
    status = LAN10G_ERR_EEPROM_CHECKSUM;
  }
  if (checksum != nullptr) *checksum = static_cast<std::uint16_t>(computed);
  GiveNvm(hw);
  return status;
}

std::int32_t lan10g_update_eeprom_checksum_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  return UpdateChecksum(hw, lan10g_write_eewr_generic, __func__);
}

std::int32_t lan10g_poll_flash_update_done_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan10g_polls.flash_update; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_EEC) & LAN10G_EEC_FLUDONE) != 0) return LAN10G_SUCCESS;
    if (hw->mac.reduced_platform != 0) {
      lan10g_msec_delay(kFlashPollReducedMs);
    } else {
      lan10g_usec_delay(kFlashPollUs);
    }
  }
  LAN10G_DIAG("%s: Flash update status polling timed out");
  return LAN10G_ERR_EEPROM;
}

std::int32_t lan10g_update_flash_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (lan10g_poll_flash_update_done_tessal(hw) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: Flash update time out\n");
    return LAN10G_ERR_EEPROM;
  }
  lan10g_write_reg(hw, LAN10G_EEC, lan10g_read_reg(hw, LAN10G_EEC) | LAN10G_EEC_FLUP);
  std::int32_t status = PollFlashUpdate(hw, __func__);
  // Revision-0 silicon may ask for the copy to be made again.
  if (hw->mac.type == lan10g_mac_tessal && hw->revision_id == 0) {
    const std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
    if ((eec & LAN10G_EEC_SEC1VAL) != 0) lan10g_write_reg(hw, LAN10G_EEC, eec | LAN10G_EEC_FLUP);
    status = PollFlashUpdate(hw, __func__);
  }
  return status;
}

std::int32_t lan10g_get_protected_blocks_tessal(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t* count,
                                                std::uint32_t type_mask, std::uint16_t* image,
                                                std::uint32_t image_words) {
  LAN10G_TRACE_ENTER();
  if (count == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  return lan10g_get_protected_blocks_from_table(hw, lan10g_protected_blocks_tessal.data(), LAN10G_TESSAL_PROTECTED_BLOCKS,
                                                blocks, count, type_mask, image, image_words);
}

// ---- orvik ----
std::int32_t lan10g_init_eeprom_params_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->eeprom.type != lan10g_nvm_uninitialized) return LAN10G_SUCCESS;
  ReadFlashParameters(hw);
  if ((lan10g_read_reg(hw, LAN10G_FLA) & LAN10G_FLA_FLSW_WRITES) != 0) {
    lan10g_eeprom_ops& eeprom = hw->eeprom.ops;
    eeprom.write_eeprom = lan10g_write_flsw_orvik;
    eeprom.write_eeprom_buffer = lan10g_write_flsw_buffer_orvik;
    eeprom.update_eeprom_checksum = lan10g_update_eeprom_checksum_orvik;
  }
  LAN10G_DIAG("%s: Eeprom params: type = %d, size = %d\n", hw->eeprom.type, hw->eeprom.size_words);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_flsw_buffer_orvik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                            std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_write_eeprom_buffer_flsw_generic, offset, words, data);
}

std::int32_t lan10g_write_flsw_orvik(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data) {
  LAN10G_TRACE_ENTER();
  return Holding(hw, lan10g_write_eeprom_flsw_generic, offset, data);
}

std::int32_t lan10g_update_eeprom_checksum_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  return UpdateChecksum(hw, lan10g_write_eeprom_flsw_generic, __func__);
}
