// The integrated-NVM family (MAC types 30 fennick and 31 wrenby). Its NVM is
// an external flash that the hardware presents as a shadow RAM (read
// register 0x14, write register 0x12018, committed to the flash by a flash
// update), or without flash the integrated one-time-programmable NVM
// (lan1g_invm.h). Everything else comes from the server family's file,
// whose set-up this family's filler runs first. The NVM and the PHYs are
// shared with firmware through SW_FW_SYNC under the family's own hardware
// semaphore.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// Shadow-RAM and checksum operations when the NVM cannot be taken (positive).
constexpr std::int32_t LAN1G_NVM_NOT_ACQUIRED = 13;
constexpr std::uint32_t LAN1G_SRWR = 0x12018;  // shadow-RAM write: data 31:16, word 15:2, done 1, start 0

// The hand-off: the server family's operations, then this family's NVM
// init_params.
void lan1g_init_function_pointers_fennick(lan1g_hw* hw);
// The server family's NVM geometry, then flash (type 4) or iNVM (type 5)
// operations by what EECD bit 19 says now; the server family's status.
[[nodiscard]] std::int32_t lan1g_init_nvm_params_fennick(lan1g_hw* hw);

// ---- semaphores ----------------------------------------------------------------------------
// SMBI, then SWESMBI of 0x5B50, each polled word_size + 1 times 50 us
// apart; a SMBI left set by an earlier driver is cleared once per adapter.
// 0 or -1.
[[nodiscard]] std::int32_t lan1g_get_hw_semaphore_fennick(lan1g_hw* hw);
// 0, or -13 when the hardware semaphore fails or the resource stays owned
// for 200 tries 5 ms apart.
[[nodiscard]] std::int32_t lan1g_acquire_swfw_sync_fennick(lan1g_hw* hw, std::uint16_t mask);
// Gives up after 10 refusals of the hardware semaphore, leaving the bits set.
void lan1g_release_swfw_sync_fennick(lan1g_hw* hw, std::uint16_t mask);
[[nodiscard]] std::int32_t lan1g_acquire_nvm_fennick(lan1g_hw* hw);
void lan1g_release_nvm_fennick(lan1g_hw* hw);

// ---- shadow RAM ------------------------------------------------------------------------------
// In chunks of 512 words, each under an acquire of its own (13 when it
// cannot be taken). A request of no words or past word_size is refused
// with -1 before anything is taken or written.
[[nodiscard]] std::int32_t lan1g_read_nvm_srrd_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                       std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_write_nvm_srwr_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                        std::uint16_t* data);
// The unlocked write: -1 for a request out of bounds or a word whose write
// never completes (100000 polls 5 us apart).
[[nodiscard]] std::int32_t lan1g_write_nvm_srwr(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                std::uint16_t* data);

// ---- checksum and flash update -------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_fennick(lan1g_hw* hw);
// Word 0x3F = 0xBABA - the sum of words 0x00-0x3E, then the flash update.
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_fennick(lan1g_hw* hw);
// EECD bit 19: an external flash is fitted.
[[nodiscard]] bool lan1g_get_flash_presence_fennick(lan1g_hw* hw);
// Commits the shadow RAM to the flash (EECD bit 23), waiting for bit 26
// before and after; 0 or -1.
[[nodiscard]] std::int32_t lan1g_update_flash_fennick(lan1g_hw* hw);
// Up to 20000 polls 5 us apart for EECD bit 26; 0 or -1.
[[nodiscard]] std::int32_t lan1g_pool_flash_update_done_fennick(lan1g_hw* hw);

// NVM word 4, its blank values replaced by the media's default; always 0.
[[nodiscard]] std::int32_t lan1g_valid_led_default_fennick(lan1g_hw* hw, std::uint16_t* data);
