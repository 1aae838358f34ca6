// The dorran generation's MAC resets (with the variant for revision-0
// silicon) and its analog register window.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// The analog window: register in bits 8-15 (and up), the byte in bits 0-7,
// bit 16 asks for a read.
constexpr std::uint32_t LAN10G_ATLASCTL = 0x04800;
constexpr std::uint32_t LAN10G_ATLASCTL_READ = 0x00010000;
// Analog register 0x24 bit 4 asks for the trim of registers 0x0B-0x0D,
// which keep their bits 0-3.
constexpr std::uint32_t LAN10G_ANALOG_TRIM_CONTROL = 0x24;
constexpr std::uint8_t LAN10G_ANALOG_TRIM_NEEDED = 0x10;
constexpr std::uint32_t LAN10G_ANALOG_TRIMMED_FIRST = 0x0B;
constexpr std::uint32_t LAN10G_ANALOG_TRIMMED_LAST = 0x0D;
constexpr std::uint8_t LAN10G_ANALOG_TRIM_KEPT = 0x0F;
// Receive queue control: bits 6, 9, 18 and 21 cleared after a reset.
constexpr std::uint32_t LAN10G_RDRXCTL_DORRAN = 0x110B0;
constexpr std::uint32_t LAN10G_RDRXCTL_DORRAN_CLEARED = 0x00240240;
// Revision-0 silicon resets its MAC this many times over.
constexpr std::uint32_t LAN10G_DORRAN_REV0_RESET_ROUNDS = 10;

// Both answer the stop's failure, else LAN10G_ERR_RESET_FAILED when any
// reset did not complete (the reset goes on to the end), else 0.
[[nodiscard]] std::int32_t lan10g_reset_hw_dorran(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_reset_hw_rev_0_dorran(lan10g_hw* hw);

[[nodiscard]] std::int32_t lan10g_read_analog_reg8_dorran(lan10g_hw* hw, std::uint32_t reg, std::uint8_t* value);
[[nodiscard]] std::int32_t lan10g_write_analog_reg8_dorran(lan10g_hw* hw, std::uint32_t reg, std::uint8_t value);
