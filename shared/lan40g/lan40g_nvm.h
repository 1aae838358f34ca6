// The NVM as the shared code reaches it: ownership of the NVM resource from
// the firmware, and shadow-RAM words read through the SRCTL registers.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

constexpr std::uint32_t LAN40G_GLNVM_GENS = 0xB6100;   // bits 5-7: shadow RAM size code
constexpr std::uint32_t LAN40G_GLNVM_FLA = 0xB6108;    // bit 6: the NVM is valid
constexpr std::uint32_t LAN40G_GLNVM_SRCTL = 0xB6110;  // word address from bit 14, start bit 30, done bit 31
constexpr std::uint32_t LAN40G_GLNVM_SRDATA = 0xB6114; // bits 16-31: the word read
constexpr std::uint32_t LAN40G_GLVFGEN_TIMER = 0x881BC; // free-running; 2 us a tick
constexpr std::uint32_t LAN40G_GLNVM_FLA_VALID = 0x40;
constexpr std::uint32_t LAN40G_SRCTL_START = 0x40000000;
constexpr std::uint32_t LAN40G_SRCTL_DONE = 0x80000000;
constexpr std::uint32_t LAN40G_SRCTL_ADDRESS_SHIFT = 14;
constexpr std::uint32_t LAN40G_SRCTL_ADDRESS_MASK = 0x7FFF;  // 15 bits: words past 32767 are out of its reach
constexpr std::uint32_t LAN40G_SRCTL_WRITE = 0x20000000;
constexpr std::uint32_t LAN40G_NVM_TIMEOUT_MS = 18000;
constexpr std::uint16_t LAN40G_SR_NVM_VERSION = 0x18;
constexpr std::uint16_t LAN40G_SR_SKIPPED_AREA_POINTER = 0x2F;  // the 1024 words the checksum skips
constexpr std::uint16_t LAN40G_SR_SW_CHECKSUM_WORD = 0x3F;
constexpr std::uint16_t LAN40G_SR_CHECKSUM_BASE = 0xBABA;
constexpr std::uint32_t LAN40G_SR_SKIPPED_AREA_WORDS = 1024;
constexpr std::uint32_t LAN40G_SR_SECTOR_WORDS = 2048;  // one write stays inside one 4 KB sector

// Milliseconds as ticks of the time base.
constexpr std::uint64_t lan40g_ms_to_ticks(std::uint64_t ms) { return ms * 1000 / 2; }

[[nodiscard]] std::int32_t lan40g_init_nvm(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_acquire_nvm(lan40g_hw* hw, std::uint16_t access);
void lan40g_release_nvm(lan40g_hw* hw);
// Words the SRCTL address field cannot name (past 32767 of a 65536-word
// shadow RAM) are refused like words past the size.
[[nodiscard]] std::int32_t lan40g_read_nvm_srctl(lan40g_hw* hw, std::uint32_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan40g_poll_sr_srctl_done_bit(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_read_nvm_word(lan40g_hw* hw, std::uint32_t offset, std::uint16_t* data);
// `*words` in: the words to read; out: the words read. Stops with -37 once
// the ownership has expired.
[[nodiscard]] std::int32_t lan40g_read_nvm_buffer(lan40g_hw* hw, std::uint32_t offset, std::uint32_t* words,
                                                  std::uint16_t* data);

// Writers own the NVM for writing (access type 2) before they call these;
// none of them waits for the firmware's completion event. A write is
// refused (-1) when its last word lies past the shadow RAM, when it is 2048
// words or more, or when its first and last words lie in different 2048-word
// sectors; no data: -5.
[[nodiscard]] std::int32_t lan40g_write_nvm_aq(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                               std::uint16_t words, void* data, bool last);
[[nodiscard]] std::int32_t lan40g_write_nvm_word(lan40g_hw* hw, std::uint32_t offset, void* data);
[[nodiscard]] std::int32_t lan40g_write_nvm_buffer(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                                   std::uint16_t words, void* data);

// The software checksum of shadow-RAM word 0x3F.
[[nodiscard]] std::int32_t lan40g_calc_nvm_checksum(lan40g_hw* hw, std::uint16_t* checksum);
// `checksum` optional.
[[nodiscard]] std::int32_t lan40g_validate_nvm_checksum(lan40g_hw* hw, std::uint16_t* checksum);
[[nodiscard]] std::int32_t lan40g_update_nvm_checksum(lan40g_hw* hw);
