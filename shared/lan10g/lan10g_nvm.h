// What the 10-gigabit NVM words mean: the 16-bit checksum, the PBA number
// in its two forms, the storage MAC address of each port, the world-wide
// name prefixes, the FCoE boot status, the version record and the blocks
// that an image update keeps. Every word goes through the EEPROM operation
// table; offsets are in 16-bit words.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// ---- the word map ----
constexpr std::uint16_t LAN10G_NVM_FIRST_WORD = 0x00;
constexpr std::uint16_t LAN10G_NVM_CHECKSUM_WORD = 0x3F;  // words 0x00-0x3E are summed directly
constexpr std::uint16_t LAN10G_NVM_FIRST_SECTION_POINTER = 0x03;
constexpr std::uint16_t LAN10G_NVM_LAST_SECTION_POINTER = 0x0E;
constexpr std::uint16_t LAN10G_NVM_CHECKSUM_TARGET = 0xBABA;
constexpr std::uint16_t LAN10G_NVM_PBA_WORD0 = 0x15;
constexpr std::uint16_t LAN10G_NVM_PBA_WORD1 = 0x16;
constexpr std::uint16_t LAN10G_NVM_PBA_AS_STRING = 0xFAFA;  // word 0x15: word 0x16 points to the text
constexpr std::uint16_t LAN10G_NVM_ISCSI_FCOE_POINTER = 0x17;
constexpr std::uint16_t LAN10G_NVM_OEM_VERSION_WORD0 = 0x18;
constexpr std::uint16_t LAN10G_NVM_OEM_VERSION_WORD1 = 0x19;
constexpr std::uint16_t LAN10G_NVM_ALT_SAN_POINTER = 0x27;
constexpr std::uint16_t LAN10G_NVM_SAN_POINTER = 0x28;
constexpr std::uint16_t LAN10G_NVM_MAP_VERSION_WORD = 0x29;
constexpr std::uint16_t LAN10G_NVM_VERSION_WORD = 0x2A;
constexpr std::uint16_t LAN10G_NVM_TRACK_ID_LOW = 0x2D;
constexpr std::uint16_t LAN10G_NVM_TRACK_ID_HIGH = 0x2E;
constexpr std::uint16_t LAN10G_NVM_FCOE_CAPS_WORD = 0x33;
constexpr std::uint16_t LAN10G_NVM_FCOE_BOOT_SUPPORT = 0x0020;
constexpr std::uint16_t LAN10G_NVM_FCOE_BOOT_ENABLED = 0x0001;  // in the block's flags word
constexpr std::uint16_t LAN10G_NVM_ALT_SAN_WWN_VALID = 0x0001;  // in the block's capability word
constexpr std::uint16_t LAN10G_NVM_ALT_SAN_WWNN_OFFSET = 7;
constexpr std::uint16_t LAN10G_NVM_ALT_SAN_WWPN_OFFSET = 8;
constexpr std::uint16_t LAN10G_NVM_SAN_PORT1_OFFSET = 3;
constexpr std::uint16_t LAN10G_NVM_OROM_BUILD_OFFSET = 0x83;  // from the word 0x17 pointer
constexpr std::uint16_t LAN10G_NVM_OROM_MAJOR_OFFSET = 0x84;
// A pointer word that points nowhere.
constexpr std::uint16_t LAN10G_NVM_NO_POINTER = 0xFFFF;
// An image holds the PBA words only when it is longer than this.
constexpr std::uint32_t LAN10G_NVM_PBA_IMAGE_MIN_WORDS = 23;
// Room for the PBA number as text: six digits, '-', three digits, the end.
constexpr std::uint32_t LAN10G_PBA_NUMBER_TEXT_BYTES = 11;

// Block kinds whose size the NVM tells: a length in bytes after the
// pointed word, or the pointed word itself.
constexpr std::uint32_t LAN10G_PROTECTED_KIND_BYTE_LENGTH = 0x080;
constexpr std::uint32_t LAN10G_PROTECTED_KIND_WORD_LENGTH = 0x200;

// One record of a generation's table of blocks an image update keeps.
struct lan10g_protected_block {
  std::uint32_t word_address;  // the block's word, or its pointer word when is_pointer
  std::uint32_t kind;          // one bit: the block's class
  std::uint8_t is_pointer;
  std::uint32_t offset;  // words from the pointed section's start
  std::uint32_t size;    // words; 0: to be found
  std::uint16_t mask;    // the bits of each word that belong to the block
  std::uint16_t* data;   // the caller's buffer of size words
};

struct lan10g_pba_info {
  std::uint16_t word[2];        // words 0x15 and 0x16
  std::uint16_t* pba_block;     // the caller's: first word the block's length in words
};

struct lan10g_nvm_version {
  std::uint32_t track_id;
  std::uint8_t nvm_major;
  std::uint16_t nvm_minor;
  std::uint8_t nvm_id;
  std::uint8_t oem_major;
  std::uint16_t oem_minor;
  std::uint8_t oem_release;
  std::uint8_t map_major;
  std::uint8_t map_minor;
  std::uint16_t raw_version;  // word 0x2A as read
  std::uint8_t phy_fw_major;
  std::uint8_t phy_fw_minor;
  std::uint8_t orom_valid;
  std::uint8_t orom_major;
  std::uint16_t orom_build;
  std::uint8_t orom_patch;
};

// ---- checksum ----
// The checksum word that makes words 0x00-0x3E, the sections of pointers
// 0x03-0x0E and itself add up to 0xBABA (never negative). A section that
// would pass word 0xFFFF ends there.
std::int32_t lan10g_calc_eeprom_checksum_generic(lan10g_hw* hw);
// 0, LAN10G_ERR_EEPROM_CHECKSUM or a read failure (of word 0x3F too);
// `checksum` (may be null) gets the computed value, matching or not.
[[nodiscard]] std::int32_t lan10g_validate_eeprom_checksum_generic(lan10g_hw* hw, std::uint16_t* checksum);
[[nodiscard]] std::int32_t lan10g_update_eeprom_checksum_generic(lan10g_hw* hw);

// ---- PBA ----
[[nodiscard]] std::int32_t lan10g_read_pba_string_generic(lan10g_hw* hw, std::uint8_t* pba_num,
                                                          std::uint32_t pba_num_size);
// LAN10G_NOT_IMPLEMENTED when the PBA is stored as text.
[[nodiscard]] std::int32_t lan10g_read_pba_num_generic(lan10g_hw* hw, std::uint32_t* pba_num);
// With `eeprom_buf`, the words come from (or go to) that image of
// `eeprom_buf_size` words instead of the NVM. A block that does not fit the
// image or the word space is LAN10G_ERR_PARAM; a write checks it before it
// stores anything.
[[nodiscard]] std::int32_t lan10g_get_pba_block_size(lan10g_hw* hw, std::uint16_t* eeprom_buf,
                                                     std::uint32_t eeprom_buf_size, std::uint16_t* pba_block_size);
[[nodiscard]] std::int32_t lan10g_read_pba_block(lan10g_hw* hw, std::uint16_t* eeprom_buf,
                                                 std::uint32_t eeprom_buf_size, std::uint16_t max_pba_block_size,
                                                 lan10g_pba_info* pba);
[[nodiscard]] std::int32_t lan10g_write_pba_block(lan10g_hw* hw, std::uint16_t* eeprom_buf,
                                                  std::uint32_t eeprom_buf_size, lan10g_pba_info* pba);

// ---- storage address, names, boot ----
[[nodiscard]] std::int32_t lan10g_get_san_mac_addr_offset(lan10g_hw* hw, std::uint16_t* offset);
// All 0xFF bytes when the NVM has no usable address for the port; always 0.
[[nodiscard]] std::int32_t lan10g_get_san_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr);
// LAN10G_ERR_NO_SAN_ADDR_PTR without a usable pointer; write failures are not reported.
[[nodiscard]] std::int32_t lan10g_set_san_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr);
// Both 0xFFFF unless the NVM says the prefixes are valid; always 0.
[[nodiscard]] std::int32_t lan10g_get_wwn_prefix_generic(lan10g_hw* hw, std::uint16_t* wwnn_prefix,
                                                         std::uint16_t* wwpn_prefix);
constexpr std::uint16_t LAN10G_FCOE_BOOT_UNAVAILABLE = 0xFFFF;
constexpr std::uint16_t LAN10G_FCOE_BOOT_ENABLED = 1;
constexpr std::uint16_t LAN10G_FCOE_BOOT_DISABLED = 0;
[[nodiscard]] std::int32_t lan10g_get_fcoe_boot_status_generic(lan10g_hw* hw, std::uint16_t* bs);

// ---- version record ----
// Words that cannot be read count as 0xFFFF.
void lan10g_get_nvm_version(lan10g_hw* hw, lan10g_nvm_version* nvm_ver);

// ---- protected blocks ----
// With `buffer`, the blocks are taken from, or merged into, that image of
// `buffer_size` words; a block outside it, or outside the word space, is
// LAN10G_ERR_INVALID_ARGUMENT with nothing read or written. Merged into an
// image, a word keeps the image's bits outside the block's mask.
[[nodiscard]] std::int32_t lan10g_get_protected_block_size_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                                   std::uint16_t* buffer, std::uint32_t buffer_size);
[[nodiscard]] std::int32_t lan10g_read_eeprom_protected_block_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                                      std::uint16_t* buffer,
                                                                      std::uint32_t buffer_size);
[[nodiscard]] std::int32_t lan10g_write_eeprom_protected_block_generic(lan10g_hw* hw, lan10g_protected_block* block,
                                                                       std::uint16_t* buffer,
                                                                       std::uint32_t buffer_size);
[[nodiscard]] std::int32_t lan10g_read_protected_blocks_generic(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                                std::uint16_t count, std::uint16_t* buffer,
                                                                std::uint32_t buffer_size);
[[nodiscard]] std::int32_t lan10g_write_protected_blocks_generic(lan10g_hw* hw, lan10g_protected_block* blocks,
                                                                 std::uint16_t count, std::uint16_t* buffer,
                                                                 std::uint32_t buffer_size);
// The records of `table` whose kind has a bit in `kinds` and whose pointer
// is not 0xFFFF: counted into *count without `blocks`, else copied into
// `blocks` (room for *count) with their sizes found.
[[nodiscard]] std::int32_t lan10g_get_protected_blocks_from_table(lan10g_hw* hw, const lan10g_protected_block* table,
                                                                  std::uint16_t table_count,
                                                                  lan10g_protected_block* blocks, std::uint16_t* count,
                                                                  std::uint32_t kinds, std::uint16_t* buffer,
                                                                  std::uint32_t buffer_size);
