// The generic NVM operations that the chip files install: the request/grant
// lock, bit-banged SPI and Microwire EEPROMs on the EEPROM control register,
// reads through the EEPROM read register, the 0xBABA checksum, reload, the
// PBA number, the firmware and image version record, and the protected-block
// records saved and restored around an image write.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- records ------------------------------------------------------------------------------
struct lan1g_fw_version {
  std::uint32_t track_id;
  std::uint16_t nvm_major;
  std::uint16_t nvm_minor;
  std::uint16_t nvm_build;
  std::uint8_t invm_major;
  std::uint8_t invm_minor;
  std::uint8_t invm_image_type;
  bool ext_valid;
  std::uint16_t ext_major;
  std::uint16_t ext_build;
  std::uint16_t ext_patch;
};

// Copies of NVM words 8 and 9 and the caller's buffer for the PBA section.
struct lan1g_pba_info {
  std::uint16_t word[2];
  std::uint16_t* pba_block;
};

struct lan1g_nvm_protected_block {
  std::uint32_t word_address;  // the block, or the pointer word that locates it
  std::uint32_t kind;          // one kind bit
  bool indirect;
  std::uint32_t pointer_offset;
  std::uint32_t size_words;  // 0: not yet known
  std::uint16_t merge_mask;  // bits taken from `data` on write-back
  std::uint16_t* data;
};

// ---- NVM words and values -------------------------------------------------------------------
constexpr std::uint16_t LAN1G_NVM_VERSION = 0x05;
constexpr std::uint16_t LAN1G_NVM_PBA_OFFSET_0 = 0x08;
constexpr std::uint16_t LAN1G_NVM_PBA_OFFSET_1 = 0x09;
constexpr std::uint16_t LAN1G_NVM_EXT_VERSION_POINTER = 0x3D;
constexpr std::uint16_t LAN1G_NVM_CHECKSUM_REG = 0x3F;
constexpr std::uint16_t LAN1G_NVM_TRACK_ID_LOW = 0x42;
constexpr std::uint16_t LAN1G_NVM_TRACK_ID_HIGH = 0x43;
constexpr std::uint16_t LAN1G_NVM_SUM = 0xBABA;
constexpr std::uint16_t LAN1G_NVM_PBA_PTR_GUARD = 0xFAFA;  // word 8: the PBA is a string section
constexpr std::uint32_t LAN1G_PBA_NUM_STRING_LENGTH = 11;  // "123456-078" and its NUL
constexpr std::uint32_t LAN1G_PROTECTED_KIND_SIZED = 0x80;  // size read from the block itself

// ---- lock, primitives and access paths --------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_poll_eerd_eewr_done(lan1g_hw* hw, std::int32_t ee_reg);  // 0 read, 1 write register
[[nodiscard]] std::int32_t lan1g_acquire_nvm_generic(lan1g_hw* hw);
void lan1g_release_nvm_generic(lan1g_hw* hw);

void lan1g_eec_clock_high(lan1g_hw* hw, std::uint32_t* eecd);
void lan1g_eec_clock_low(lan1g_hw* hw, std::uint32_t* eecd);
void lan1g_shift_out_eec_bits(lan1g_hw* hw, std::uint16_t data, std::uint16_t count);
std::uint16_t lan1g_shift_in_eec_bits(lan1g_hw* hw, std::uint16_t count);
void lan1g_standby_nvm(lan1g_hw* hw);
void lan1g_stop_nvm(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_ready_nvm_eeprom(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_read_nvm_eerd(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                               std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_nvm_spi(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                              std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_read_nvm_microwire(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                    std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_nvm_spi(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                               std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_nvm_microwire(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                     std::uint16_t* data);

// ---- checksum and reload ------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_generic(lan1g_hw* hw);
void lan1g_reload_nvm_generic(lan1g_hw* hw);

// ---- PBA number -----------------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_read_pba_string_generic(lan1g_hw* hw, std::uint8_t* pba_num,
                                                         std::uint32_t pba_num_size);
[[nodiscard]] std::int32_t lan1g_read_pba_length_generic(lan1g_hw* hw, std::uint32_t* pba_num_size);
[[nodiscard]] std::int32_t lan1g_read_pba_num_generic(lan1g_hw* hw, std::uint32_t* pba_num);
[[nodiscard]] std::int32_t lan1g_get_pba_block_size(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                                    std::uint16_t* pba_block_size);
[[nodiscard]] std::int32_t lan1g_read_pba_section(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                                  std::uint16_t max_pba_block_size, lan1g_pba_info* pba);
[[nodiscard]] std::int32_t lan1g_write_pba_section(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                                   lan1g_pba_info* pba);

// ---- versions -------------------------------------------------------------------------------------
void lan1g_get_fw_version(lan1g_hw* hw, lan1g_fw_version* fw_vers);

// ---- protected blocks -------------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_get_protected_block_size_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                                  std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_read_protected_block_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                              std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_write_protected_block_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                               std::uint16_t* image, std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_read_protected_blocks_generic(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                               std::uint16_t count, std::uint16_t* image,
                                                               std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_write_protected_blocks_generic(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                                std::uint16_t count, std::uint16_t* image,
                                                                std::uint32_t image_words);
[[nodiscard]] std::int32_t lan1g_get_protected_blocks_from_table(lan1g_hw* hw, lan1g_nvm_protected_block* table,
                                                                 std::uint16_t table_length,
                                                                 lan1g_nvm_protected_block* blocks,
                                                                 std::uint16_t* count, std::uint32_t kind_mask,
                                                                 std::uint16_t* image, std::uint32_t image_words);
