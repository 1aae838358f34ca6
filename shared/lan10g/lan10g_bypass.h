// The bypass controller's serial link: 32-bit words exchanged over three of
// the MAC's software-definable pins, the check of a reply against the
// command written, verified settings and the controller's EEPROM bytes.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// Command and reply words: the page in bits 30-31, the write bit 29.
constexpr std::uint32_t LAN10G_BYPASS_PAGE_MASK = 0xC0000000;
constexpr std::uint32_t LAN10G_BYPASS_WRITE = 0x20000000;
constexpr std::uint32_t LAN10G_BYPASS_PAGE_EEPROM = 0x80000000;  // page 2
// Page 0 (control): the bits a reply must echo, and its status bits.
constexpr std::uint32_t LAN10G_BYPASS_PAGE0_ECHO = 0x00073FF0;
constexpr std::uint32_t LAN10G_BYPASS_PAGE0_STATUS = 0x0000000C;
// Page 1: the bits a reply must echo.
constexpr std::uint32_t LAN10G_BYPASS_PAGE1_ECHO = 0x03FFFFFF;

// The pins of one MAC type: each pin's level bit (its direction bit is
// that bit shifted up by 8; 1 = driven by the MAC).
struct lan10g_bypass_pins {
  lan10g_mac_type type;
  std::uint32_t clock;
  std::uint32_t data_out;  // to the controller
  std::uint32_t data_in;   // from the controller
};
// The pins of `type`, or none when it has no bypass link.
const lan10g_bypass_pins* lan10g_bypass_pins_of(std::int32_t type);

[[nodiscard]] std::int32_t lan10g_bypass_rw_generic(lan10g_hw* hw, std::uint32_t command, std::uint32_t* status);
// 1 when the reply answers the command written, else 0.
std::uint8_t lan10g_bypass_valid_rd_generic(std::uint32_t in_reg, std::uint32_t out_reg);
[[nodiscard]] std::int32_t lan10g_bypass_set_generic(lan10g_hw* hw, std::uint32_t command, std::uint32_t event,
                                                     std::uint32_t action);
[[nodiscard]] std::int32_t lan10g_bypass_rd_eep_generic(lan10g_hw* hw, std::uint32_t address, std::uint8_t* value);

// Fills the four bypass slots of the MAC table.
void lan10g_init_bypass_ops(lan10g_hw* hw);
