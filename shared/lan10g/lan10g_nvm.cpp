#include "lan10g_nvm.h"

#include <algorithm>

#include "lan10g_api.h"
#include "lan10g_osdep.h"

namespace {

// Word addresses run from 0 to 0xFFFF; a range is usable when it ends
// inside that space (or inside an image of `limit` words).
constexpr std::uint32_t kWordSpace = 0x10000;

bool Fits(std::uint32_t first, std::uint32_t count, std::uint32_t limit) {
  return first <= limit && count <= limit - first;
}

bool UsablePointer(std::uint16_t pointer) { return pointer != 0 && pointer != LAN10G_NVM_NO_POINTER; }

// The generation's checksum rule, the generic one when none is set.
std::int32_t CalcChecksum(lan10g_hw* hw) {
  if (hw->eeprom.ops.calc_eeprom_checksum != nullptr) return hw->eeprom.ops.calc_eeprom_checksum(hw);
  return lan10g_calc_eeprom_checksum_generic(hw);
}

// The port's first SAN word: port 1's address follows port 0's.
std::uint32_t SanPortOffset(lan10g_hw* hw, std::uint16_t pointer) {
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  return std::uint32_t{pointer} + (hw->bus.function != 0 ? LAN10G_NVM_SAN_PORT1_OFFSET : 0);
}

char HexDigit(std::uint16_t nibble) {
  nibble &= 0xF;
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

}  // namespace

// ---- checksum ----------------------------------------------------------------------------
std::int32_t lan10g_calc_eeprom_checksum_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t sum = 0;
  std::uint16_t word = 0;
  // A word that cannot be read makes the sum unknown: its failure is the
  // answer, never a partial sum that would pass for the checksum.
  for (std::uint16_t i = LAN10G_NVM_FIRST_WORD; i < LAN10G_NVM_CHECKSUM_WORD; ++i) {
    const std::int32_t status = lan10g_read_eeprom(hw, i, &word);
    if (status != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: EEPROM read failed\n");
      return status;
    }
    sum = static_cast<std::uint16_t>(sum + word);
  }
  // Words past the part (a section that runs off its end) add nothing: the
  // part cannot hold them, so their reads are no failure. A part of unknown
  // size reaches the whole word space.
  const std::uint32_t size = hw->eeprom.size_words != 0 ? hw->eeprom.size_words : kWordSpace;
  for (std::uint16_t i = LAN10G_NVM_FIRST_SECTION_POINTER; i <= LAN10G_NVM_LAST_SECTION_POINTER; ++i) {
    std::uint16_t pointer = 0;
    std::int32_t status = lan10g_read_eeprom(hw, i, &pointer);
    if (status != LAN10G_SUCCESS) return status;
    if (!UsablePointer(pointer) || pointer >= size) continue;
    std::uint16_t length = 0;
    status = lan10g_read_eeprom(hw, pointer, &length);
    if (status != LAN10G_SUCCESS) return status;
    if (length == 0 || length == LAN10G_NVM_NO_POINTER) continue;
    // A section that would run past the part's last word ends there.
    const std::uint32_t last = std::min(std::uint32_t{pointer} + length, size - 1);
    for (std::uint32_t j = std::uint32_t{pointer} + 1; j <= last; ++j) {
      status = lan10g_read_eeprom(hw, static_cast<std::uint16_t>(j), &word);
      if (status != LAN10G_SUCCESS) return status;
      sum = static_cast<std::uint16_t>(sum + word);
    }
  }
  return static_cast<std::uint16_t>(LAN10G_NVM_CHECKSUM_TARGET - sum);
}

std::int32_t lan10g_validate_eeprom_checksum_generic(lan10g_hw* hw, std::uint16_t* checksum) {
  LAN10G_TRACE_ENTER();
  std::uint16_t word = 0;
  std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_FIRST_WORD, &word);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: EEPROM read failed\n");
    return status;
  }
  const std::int32_t computed = CalcChecksum(hw);
  if (computed < 0) return computed;
  if (checksum != nullptr) *checksum = static_cast<std::uint16_t>(computed);
  std::uint16_t stored = 0;
  // An unread checksum word must not pass for a match.
  status = lan10g_read_eeprom(hw, LAN10G_NVM_CHECKSUM_WORD, &stored);
  if (status != LAN10G_SUCCESS) return status;
  return stored == static_cast<std::uint16_t>(computed) ? LAN10G_SUCCESS : LAN10G_ERR_EEPROM_CHECKSUM;
}

std::int32_t lan10g_update_eeprom_checksum_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint16_t word = 0;
  const std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_FIRST_WORD, &word);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: EEPROM read failed\n");
    return status;
  }
  const std::int32_t computed = CalcChecksum(hw);
  if (computed < 0) return computed;
  return lan10g_write_eeprom(hw, LAN10G_NVM_CHECKSUM_WORD, static_cast<std::uint16_t>(computed));
}

// ---- PBA ---------------------------------------------------------------------------------
std::int32_t lan10g_read_pba_string_generic(lan10g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size) {
  LAN10G_TRACE_ENTER();
  if (pba_num == nullptr) {
    LAN10G_DIAG("%s: PBA string buffer was null\n");
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  std::uint16_t words[2] = {};
  std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_PBA_WORD0, &words[0]);
  if (status == LAN10G_SUCCESS) status = lan10g_read_eeprom(hw, LAN10G_NVM_PBA_WORD1, &words[1]);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: NVM Read Error\n");
    return status;
  }

  if (words[0] != LAN10G_NVM_PBA_AS_STRING) {
    LAN10G_DIAG("%s: NVM PBA number is not stored as string\n");
    if (pba_num_size < LAN10G_PBA_NUMBER_TEXT_BYTES) {
      LAN10G_DIAG("%s: PBA string buffer too small\n");
      return LAN10G_ERR_NO_SPACE;
    }
    const char text[LAN10G_PBA_NUMBER_TEXT_BYTES] = {
        HexDigit(words[0] >> 12), HexDigit(words[0] >> 8), HexDigit(words[0] >> 4), HexDigit(words[0]),
        HexDigit(words[1] >> 12), HexDigit(words[1] >> 8), '-',
        '0',                      HexDigit(words[1] >> 4), HexDigit(words[1]),
        '\0'};
    std::copy(std::begin(text), std::end(text), pba_num);
    return LAN10G_SUCCESS;
  }

  const std::uint16_t pointer = words[1];
  std::uint16_t length = 0;
  status = lan10g_read_eeprom(hw, pointer, &length);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  // A section that would run past the last word is as unusable as an empty one.
  if (length == 0 || length == LAN10G_NVM_NO_POINTER || !Fits(pointer, length, kWordSpace)) {
    LAN10G_DIAG("%s: NVM PBA number section invalid length\n");
    return LAN10G_ERR_PBA_SECTION;
  }
  if (pba_num_size < std::uint32_t{length} * 2 - 1) {
    LAN10G_DIAG("%s: PBA string buffer too small\n");
    return LAN10G_ERR_NO_SPACE;
  }
  for (std::uint32_t i = 1; i < length; ++i) {
    std::uint16_t word = 0;
    status = lan10g_read_eeprom(hw, static_cast<std::uint16_t>(pointer + i), &word);
    if (status != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    pba_num[(i - 1) * 2] = static_cast<std::uint8_t>(word >> 8);
    pba_num[(i - 1) * 2 + 1] = static_cast<std::uint8_t>(word);
  }
  pba_num[(std::uint32_t{length} - 1) * 2] = '\0';
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_pba_num_generic(lan10g_hw* hw, std::uint32_t* pba_num) {
  LAN10G_TRACE_ENTER();
  if (pba_num == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t words[2] = {};
  std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_PBA_WORD0, &words[0]);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (words[0] == LAN10G_NVM_PBA_AS_STRING) {
    LAN10G_DIAG("%s: NVM Not supported\n");
    return LAN10G_NOT_IMPLEMENTED;
  }
  status = lan10g_read_eeprom(hw, LAN10G_NVM_PBA_WORD1, &words[1]);
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  *pba_num = std::uint32_t{words[0]} << 16 | words[1];
  return LAN10G_SUCCESS;
}

namespace {

// The two PBA words of the image or the NVM.
std::int32_t ReadPbaWords(lan10g_hw* hw, const std::uint16_t* image, std::uint32_t image_size, std::uint16_t* words) {
  if (image == nullptr) return lan10g_read_eeprom_buffer(hw, LAN10G_NVM_PBA_WORD0, 2, words);
  if (image_size < LAN10G_NVM_PBA_IMAGE_MIN_WORDS) return LAN10G_ERR_PARAM;
  words[0] = image[LAN10G_NVM_PBA_WORD0];
  words[1] = image[LAN10G_NVM_PBA_WORD1];
  return LAN10G_SUCCESS;
}

// The length word of the PBA block the two words point to (0 without the
// text form).
std::int32_t PbaBlockSize(lan10g_hw* hw, const std::uint16_t* image, std::uint32_t image_size,
                          const std::uint16_t* words, std::uint16_t* size) {
  *size = 0;
  if (words[0] != LAN10G_NVM_PBA_AS_STRING) return LAN10G_SUCCESS;
  const std::uint16_t pointer = words[1];
  std::uint16_t length = 0;
  if (image != nullptr) {
    if (pointer >= image_size) return LAN10G_ERR_PARAM;
    length = image[pointer];
  } else {
    const std::int32_t status = lan10g_read_eeprom(hw, pointer, &length);
    if (status != LAN10G_SUCCESS) return status;
  }
  if (length == 0 || length == LAN10G_NVM_NO_POINTER) return LAN10G_ERR_PBA_SECTION;
  *size = length;
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_get_pba_block_size(lan10g_hw* hw, std::uint16_t* eeprom_buf, std::uint32_t eeprom_buf_size,
                                       std::uint16_t* pba_block_size) {
  LAN10G_TRACE_ENTER();
  if (pba_block_size == nullptr) return LAN10G_ERR_PARAM;
  std::uint16_t words[2] = {};
  const std::int32_t status = ReadPbaWords(hw, eeprom_buf, eeprom_buf_size, words);
  if (status != LAN10G_SUCCESS) return status;
  return PbaBlockSize(hw, eeprom_buf, eeprom_buf_size, words, pba_block_size);
}

std::int32_t lan10g_read_pba_block(lan10g_hw* hw, std::uint16_t* eeprom_buf, std::uint32_t eeprom_buf_size,
                                   std::uint16_t max_pba_block_size, lan10g_pba_info* pba) {
  if (pba == nullptr) return LAN10G_ERR_PARAM;
  std::int32_t status = ReadPbaWords(hw, eeprom_buf, eeprom_buf_size, pba->word);
  if (status != LAN10G_SUCCESS || pba->word[0] != LAN10G_NVM_PBA_AS_STRING) return status;
  if (pba->pba_block == nullptr) return LAN10G_ERR_PARAM;
  std::uint16_t size = 0;
  status = PbaBlockSize(hw, eeprom_buf, eeprom_buf_size, pba->word, &size);
  if (status != LAN10G_SUCCESS) return status;
  if (max_pba_block_size < size) return LAN10G_ERR_PARAM;
  const std::uint16_t pointer = pba->word[1];
  if (eeprom_buf == nullptr) {
    if (!Fits(pointer, size, kWordSpace)) return LAN10G_ERR_PARAM;
    return lan10g_read_eeprom_buffer(hw, pointer, size, pba->pba_block);
  }
  if (!Fits(pointer, size, eeprom_buf_size)) return LAN10G_ERR_PARAM;
  std::copy_n(eeprom_buf + pointer, size, pba->pba_block);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_pba_block(lan10g_hw* hw, std::uint16_t* eeprom_buf, std::uint32_t eeprom_buf_size,
                                    lan10g_pba_info* pba) {
  if (pba == nullptr) return LAN10G_ERR_PARAM;
  if (eeprom_buf != nullptr && eeprom_buf_size < LAN10G_NVM_PBA_IMAGE_MIN_WORDS) return LAN10G_ERR_PARAM;
  // The block is checked before the words go anywhere, so a bad one leaves
  // the image or the NVM as it was.
  const bool as_string = pba->word[0] == LAN10G_NVM_PBA_AS_STRING;
  const std::uint16_t pointer = pba->word[1];
  std::uint16_t size = 0;
  if (as_string) {
    if (pba->pba_block == nullptr) return LAN10G_ERR_PARAM;
    size = pba->pba_block[0];
    if (!Fits(pointer, size, eeprom_buf != nullptr ? eeprom_buf_size : kWordSpace)) return LAN10G_ERR_PARAM;
  }
  if (eeprom_buf == nullptr) {
    std::int32_t status = lan10g_write_eeprom_buffer(hw, LAN10G_NVM_PBA_WORD0, 2, pba->word);
    if (status != LAN10G_SUCCESS || !as_string) return status;
    return lan10g_write_eeprom_buffer(hw, pointer, size, pba->pba_block);
  }
  eeprom_buf[LAN10G_NVM_PBA_WORD0] = pba->word[0];
  eeprom_buf[LAN10G_NVM_PBA_WORD1] = pba->word[1];
  if (as_string) std::copy_n(pba->pba_block, size, eeprom_buf + pointer);
  return LAN10G_SUCCESS;
}

// ---- storage address, names, boot ---------------------------------------------------------
std::int32_t lan10g_get_san_mac_addr_offset(lan10g_hw* hw, std::uint16_t* offset) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_SAN_POINTER, offset);
  if (status != LAN10G_SUCCESS) LAN10G_DIAG("%s: eeprom at offset %d failed", LAN10G_NVM_SAN_POINTER);
  return status;
}

std::int32_t lan10g_get_san_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  if (addr == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  std::uint8_t read[6] = {};
  bool found = lan10g_get_san_mac_addr_offset(hw, &pointer) == LAN10G_SUCCESS && UsablePointer(pointer);
  if (found) {
    const std::uint32_t first = SanPortOffset(hw, pointer);
    found = Fits(first, 3, kWordSpace);  // an address past the last word is none
    for (std::uint32_t i = 0; found && i < 3; ++i) {
      std::uint16_t word = 0;
      if (lan10g_read_eeprom(hw, static_cast<std::uint16_t>(first + i), &word) != LAN10G_SUCCESS) {
        LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(first + i));
        found = false;
        break;
      }
      read[i * 2] = static_cast<std::uint8_t>(word);
      read[i * 2 + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
  if (found) {
    std::copy(std::begin(read), std::end(read), addr);
  } else {
    std::fill_n(addr, 6, 0xFF);
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_san_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  if (addr == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  if (lan10g_get_san_mac_addr_offset(hw, &pointer) != LAN10G_SUCCESS || !UsablePointer(pointer)) {
    return LAN10G_ERR_NO_SAN_ADDR_PTR;
  }
  const std::uint32_t first = SanPortOffset(hw, pointer);
  if (!Fits(first, 3, kWordSpace)) return LAN10G_ERR_NO_SAN_ADDR_PTR;
  // A word the part did not take is that write's failure, not an address stored.
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto word = static_cast<std::uint16_t>(addr[i * 2] | addr[i * 2 + 1] << 8);
    const std::int32_t status = lan10g_write_eeprom(hw, static_cast<std::uint16_t>(first + i), word);
    if (status != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: eeprom write at offset %d failed", static_cast<int>(first + i));
      return status;
    }
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_wwn_prefix_generic(lan10g_hw* hw, std::uint16_t* wwnn_prefix, std::uint16_t* wwpn_prefix) {
  LAN10G_TRACE_ENTER();
  if (wwnn_prefix == nullptr || wwpn_prefix == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  *wwnn_prefix = LAN10G_NVM_NO_POINTER;
  *wwpn_prefix = LAN10G_NVM_NO_POINTER;
  std::uint16_t pointer = 0;
  if (lan10g_read_eeprom(hw, LAN10G_NVM_ALT_SAN_POINTER, &pointer) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", LAN10G_NVM_ALT_SAN_POINTER);
    return LAN10G_SUCCESS;
  }
  if (!UsablePointer(pointer)) return LAN10G_SUCCESS;
  std::uint16_t caps = 0;
  if (lan10g_read_eeprom(hw, pointer, &caps) != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: eeprom read at offset %d failed", pointer);
    return LAN10G_SUCCESS;
  }
  if ((caps & LAN10G_NVM_ALT_SAN_WWN_VALID) == 0) return LAN10G_SUCCESS;
  // A prefix that cannot be read, or lies past the last word, stays 0xFFFF.
  const std::uint32_t node = std::uint32_t{pointer} + LAN10G_NVM_ALT_SAN_WWNN_OFFSET;
  const std::uint32_t port = std::uint32_t{pointer} + LAN10G_NVM_ALT_SAN_WWPN_OFFSET;
  std::uint16_t word = 0;
  if (node < kWordSpace) {
    if (lan10g_read_eeprom(hw, static_cast<std::uint16_t>(node), &word) == LAN10G_SUCCESS) {
      *wwnn_prefix = word;
    } else {
      LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(node));
    }
  }
  if (port < kWordSpace) {
    if (lan10g_read_eeprom(hw, static_cast<std::uint16_t>(port), &word) == LAN10G_SUCCESS) {
      *wwpn_prefix = word;
    } else {
      LAN10G_DIAG("%s: eeprom read at offset %d failed", static_cast<int>(port));
    }
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_fcoe_boot_status_generic(lan10g_hw* hw, std::uint16_t* bs) {
  LAN10G_TRACE_ENTER();
  if (bs == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  *bs = LAN10G_FCOE_BOOT_UNAVAILABLE;
  std::uint16_t word = 0;
  std::int32_t status = lan10g_read_eeprom(hw, LAN10G_NVM_FCOE_CAPS_WORD, &word);
  if (status != LAN10G_SUCCESS || (word & LAN10G_NVM_FCOE_BOOT_SUPPORT) == 0) return status;
  std::uint16_t pointer = 0;
  status = lan10g_read_eeprom(hw, LAN10G_NVM_ISCSI_FCOE_POINTER, &pointer);
  if (status != LAN10G_SUCCESS || !UsablePointer(pointer)) return status;
  status = lan10g_read_eeprom(hw, pointer, &word);
  if (status != LAN10G_SUCCESS) return status;
  *bs = (word & LAN10G_NVM_FCOE_BOOT_ENABLED) != 0 ? LAN10G_FCOE_BOOT_ENABLED : LAN10G_FCOE_BOOT_DISABLED;
  return LAN10G_SUCCESS;
}

// ---- version record ----------------------------------------------------------------------
namespace {

std::uint16_t WordOr0xFFFF(lan10g_hw* hw, std::uint16_t offset) {
  std::uint16_t word = 0;
  return lan10g_read_eeprom(hw, offset, &word) == LAN10G_SUCCESS ? word : LAN10G_NVM_NO_POINTER;
}

}  // namespace

void lan10g_get_nvm_version(lan10g_hw* hw, lan10g_nvm_version* nvm_ver) {
  LAN10G_TRACE_ENTER();
  if (nvm_ver == nullptr) return;
  *nvm_ver = {};
  const auto take_version = [nvm_ver](std::uint16_t word) {
    nvm_ver->nvm_major = static_cast<std::uint8_t>(word >> 12);
    nvm_ver->nvm_minor = static_cast<std::uint16_t>((word >> 4) & 0xFF);
    nvm_ver->nvm_id = static_cast<std::uint8_t>(word & 0xF);
  };
  switch (hw->mac.type) {
    case lan10g_mac_dorran:
      take_version(WordOr0xFFFF(hw, LAN10G_NVM_VERSION_WORD));
      break;
    case lan10g_mac_tessal:
    case lan10g_mac_orvik: {
      take_version(WordOr0xFFFF(hw, LAN10G_NVM_OEM_VERSION_WORD0));
      const std::uint16_t oem = WordOr0xFFFF(hw, LAN10G_NVM_OEM_VERSION_WORD1);
      nvm_ver->oem_major = static_cast<std::uint8_t>(oem >> 12);
      nvm_ver->oem_minor = static_cast<std::uint16_t>((oem >> 4) & 0xFF);
      nvm_ver->oem_release = static_cast<std::uint8_t>(oem & 0xF);
      break;
    }
    default:
      break;
  }
  nvm_ver->track_id = std::uint32_t{WordOr0xFFFF(hw, LAN10G_NVM_TRACK_ID_LOW)} |
                      std::uint32_t{WordOr0xFFFF(hw, LAN10G_NVM_TRACK_ID_HIGH)} << 16;
  const std::uint16_t map = WordOr0xFFFF(hw, LAN10G_NVM_MAP_VERSION_WORD);
  nvm_ver->map_major = static_cast<std::uint8_t>(map >> 12);
  nvm_ver->map_minor = static_cast<std::uint8_t>(map & 0xF);
  nvm_ver->raw_version = WordOr0xFFFF(hw, LAN10G_NVM_VERSION_WORD);
  std::uint16_t phy = 0;
  if (lan10g_get_phy_firmware_version(hw, &phy) != LAN10G_SUCCESS) phy = 0xFFFF;
  nvm_ver->phy_fw_major = static_cast<std::uint8_t>(phy >> 8);
  nvm_ver->phy_fw_minor = static_cast<std::uint8_t>(phy);

  // The option ROM's version sits past the pointer; its reads may fail.
  std::uint16_t pointer = 0;
  if (lan10g_read_eeprom(hw, LAN10G_NVM_ISCSI_FCOE_POINTER, &pointer) != LAN10G_SUCCESS || !UsablePointer(pointer) ||
      !Fits(pointer, LAN10G_NVM_OROM_MAJOR_OFFSET + 1, kWordSpace)) {
    return;
  }
  std::uint16_t major = 0;
  std::uint16_t build = 0;
  if (lan10g_read_eeprom(hw, static_cast<std::uint16_t>(pointer + LAN10G_NVM_OROM_MAJOR_OFFSET), &major) !=
      LAN10G_SUCCESS) {
    major = 0;
  }
  if (lan10g_read_eeprom(hw, static_cast<std::uint16_t>(pointer + LAN10G_NVM_OROM_BUILD_OFFSET), &build) !=
      LAN10G_SUCCESS) {
    build = 0;
  }
  if (major == 0 || build == 0) return;
  nvm_ver->orom_valid = 1;
  nvm_ver->orom_major = static_cast<std::uint8_t>(major >> 8);
  nvm_ver->orom_build = static_cast<std::uint16_t>(major << 8 | build >> 8);
  nvm_ver->orom_patch = static_cast<std::uint8_t>(build);
}

// ---- protected blocks --------------------------------------------------------------------
namespace {

// The word at `offset` of the image, or of the NVM; an offset outside
// either is LAN10G_ERR_INVALID_ARGUMENT.
std::int32_t WordAt(lan10g_hw* hw, const std::uint16_t* image, std::uint32_t image_size, std::uint32_t offset,
                    std::uint16_t* word) {
  if (image != nullptr) {
    if (offset >= image_size) return LAN10G_ERR_INVALID_ARGUMENT;
    *word = image[offset];
    return LAN10G_SUCCESS;
  }
  if (offset >= kWordSpace) return LAN10G_ERR_INVALID_ARGUMENT;
  return lan10g_read_eeprom(hw, static_cast<std::uint16_t>(offset), word);
}

}  // namespace

std::int32_t lan10g_get_protected_block_size_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                     std::uint16_t* buffer, std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  if (block == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  if (block->size != 0) return LAN10G_SUCCESS;
  std::uint16_t pointer = 0;
  if (block->is_pointer != 0) {
    const std::int32_t status = WordAt(hw, buffer, buffer_size, block->word_address, &pointer);
    if (status != LAN10G_SUCCESS) return status;
    if (pointer == LAN10G_NVM_NO_POINTER) return LAN10G_SUCCESS;  // no block: size 0
  }
  std::uint16_t length = 0;
  std::int32_t status = LAN10G_SUCCESS;
  switch (block->kind) {
    case LAN10G_PROTECTED_KIND_BYTE_LENGTH:
      status = WordAt(hw, buffer, buffer_size, std::uint32_t{pointer} + 1, &length);
      if (status == LAN10G_SUCCESS) block->size = length / 2;
      return status;
    case LAN10G_PROTECTED_KIND_WORD_LENGTH:
      status = WordAt(hw, buffer, buffer_size, pointer, &length);
      if (status == LAN10G_SUCCESS) block->size = length;
      return status;
    default:
      return LAN10G_ERR_INVALID_ARGUMENT;
  }
}

namespace {

// The block's first word: its own address, or its pointer plus its offset.
std::int32_t BlockStart(lan10g_hw* hw, const lan10g_protected_block* block, const std::uint16_t* image,
                        std::uint32_t image_size, std::uint16_t* pointer, std::uint32_t* start) {
  *pointer = 0;
  if (block->is_pointer == 0) {
    *start = block->word_address;
    return LAN10G_SUCCESS;
  }
  const std::int32_t status = WordAt(hw, image, image_size, block->word_address, pointer);
  if (status != LAN10G_SUCCESS) return status;
  // Kept below 2^32 so that a huge offset cannot wrap back inside the image.
  *start = block->offset > 0xFFFFFFFFu - *pointer ? 0xFFFFFFFFu : *pointer + block->offset;
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_read_eeprom_protected_block_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                        std::uint16_t* buffer, std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  if (block == nullptr || block->data == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  std::uint32_t start = 0;
  const std::int32_t status = BlockStart(hw, block, buffer, buffer_size, &pointer, &start);
  if (status != LAN10G_SUCCESS || block->size == 0) return status;
  if (buffer != nullptr) {
    if (!Fits(start, block->size, buffer_size)) return LAN10G_ERR_INVALID_ARGUMENT;
    std::copy_n(buffer + start, block->size, block->data);
    return LAN10G_SUCCESS;
  }
  if (!Fits(start, block->size, kWordSpace) || block->size > 0xFFFF) return LAN10G_ERR_INVALID_ARGUMENT;
  return lan10g_read_eeprom_buffer(hw, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(block->size),
                                   block->data);
}

std::int32_t lan10g_write_eeprom_protected_block_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                         std::uint16_t* buffer, std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  if (block == nullptr || block->data == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  std::uint32_t start = 0;
  std::int32_t status = BlockStart(hw, block, buffer, buffer_size, &pointer, &start);
  if (status != LAN10G_SUCCESS) return status;
  if (block->is_pointer != 0 && pointer == LAN10G_NVM_NO_POINTER) {
    LAN10G_DIAG("%s: Error. Cannot merge record %d", static_cast<int>(block->word_address));
    return LAN10G_ERR_EEPROM;
  }
  if (block->size == 0) return LAN10G_SUCCESS;
  const std::uint16_t mask = block->mask;
  if (buffer != nullptr) {
    // Checked whole first, so a block that does not fit changes nothing.
    if (!Fits(start, block->size, buffer_size)) return LAN10G_ERR_INVALID_ARGUMENT;
    for (std::uint32_t i = 0; i < block->size; ++i) {
      std::uint16_t& word = buffer[start + i];
      word = static_cast<std::uint16_t>((word & ~mask) | (block->data[i] & mask));
    }
    return LAN10G_SUCCESS;
  }
  if (!Fits(start, block->size, kWordSpace)) return LAN10G_ERR_INVALID_ARGUMENT;
  for (std::uint32_t i = 0; i < block->size; ++i) {
    const auto offset = static_cast<std::uint16_t>(start + i);
    std::uint16_t word = 0;
    status = lan10g_read_eeprom(hw, offset, &word);
    if (status != LAN10G_SUCCESS) return status;
    status = lan10g_write_eeprom(hw, offset, static_cast<std::uint16_t>((word & ~mask) | (block->data[i] & mask)));
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

namespace {

using BlockOperation = std::int32_t (*)(lan10g_hw*, lan10g_protected_block*, std::uint16_t*, std::uint32_t);

// Every block of the list in order, after checking that each has its data
// buffer; the first failure ends the list.
std::int32_t EachBlock(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t count, std::uint16_t* buffer,
                       std::uint32_t buffer_size, BlockOperation operation) {
  if (blocks == nullptr || std::any_of(blocks, blocks + count, [](const lan10g_protected_block& block) {
        return block.data == nullptr;
      })) {
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::int32_t status = operation(hw, &blocks[i], buffer, buffer_size);
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_read_protected_blocks_generic(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t count,
                                                  std::uint16_t* buffer, std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  return EachBlock(hw, blocks, count, buffer, buffer_size, lan10g_read_eeprom_protected_block_generic);
}

std::int32_t lan10g_write_protected_blocks_generic(lan10g_hw* hw, lan10g_protected_block* blocks, std::uint16_t count,
                                                   std::uint16_t* buffer, std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  return EachBlock(hw, blocks, count, buffer, buffer_size, lan10g_write_eeprom_protected_block_generic);
}

std::int32_t lan10g_get_protected_blocks_from_table(lan10g_hw* hw, const lan10g_protected_block* table,
                                                    std::uint16_t table_count, lan10g_protected_block* blocks,
                                                    std::uint16_t* count, std::uint32_t kinds, std::uint16_t* buffer,
                                                    std::uint32_t buffer_size) {
  LAN10G_TRACE_ENTER();
  if (table == nullptr || count == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint16_t found = 0;
  for (std::uint16_t i = 0; i < table_count; ++i) {
    const lan10g_protected_block& entry = table[i];
    if ((entry.kind & kinds) == 0) continue;
    if (entry.is_pointer != 0) {
      std::uint16_t pointer = 0;
      const std::int32_t status = WordAt(hw, nullptr, 0, entry.word_address, &pointer);
      if (status != LAN10G_SUCCESS) return status;
      if (pointer == LAN10G_NVM_NO_POINTER) continue;
    }
    if (blocks == nullptr) {
      ++found;
      continue;
    }
    if (found >= *count) return LAN10G_ERR_NO_SPACE;
    blocks[found] = entry;
    const std::int32_t status = lan10g_get_protected_block_size(hw, &blocks[found], buffer, buffer_size);
    ++found;
    if (status != LAN10G_SUCCESS) return status;
  }
  if (blocks == nullptr) *count = found;
  return LAN10G_SUCCESS;
}
