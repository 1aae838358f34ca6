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
constexpr std::uint32_t LAN40G_NVM_TIMEOUT_MS = 18000;
constexpr std::uint16_t LAN40G_SR_NVM_VERSION = 0x18;

// Milliseconds as ticks of the time base.
constexpr std::uint64_t lan40g_ms_to_ticks(std::uint64_t ms) { return ms * 1000 / 2; }

[[nodiscard]] std::int32_t lan40g_init_nvm(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_acquire_nvm(lan40g_hw* hw, std::uint16_t access);
void lan40g_release_nvm(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_read_nvm_srctl(lan40g_hw* hw, std::uint16_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan40g_poll_sr_srctl_done_bit(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_read_nvm_word(lan40g_hw* hw, std::uint16_t offset, std::uint16_t* data);
