// The clause-45 PHY kinds the 10-gigabit controllers carry: one row each
// (sim/devices/blocks/phy/phy45.h), named as a description names them
// (`phy.kind`).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "sim/devices/blocks/phy/phy45.h"

namespace sim::lan10g_phy {

// The third generation's integrated copper PHY identifies as this.
inline constexpr std::uint32_t kIntegratedId = 0x7A1C5400;

extern const Phy45Kind kTnx;         // 10GBASE-T, 0x00A19410: over-temperature 1.0x9005 bit 3, link 30.1 bits 3-4,
                                     // firmware 30.0xB, 1 Gb/s advertised in 7.0x17 bit 14
extern const Phy45Kind kIntegrated;  // 10GBASE-T: temperature 30.0xC820, limits 30.0xC421/0xC423, counters
                                     // 3.0xE810-0xE821, 1 Gb/s advertised in 7.0xC400 bit 15, firmware-load
                                     // controls 1.0xC474 (0x00F1) and 1.0xC442 (0)
extern const Phy45Kind kNl;          // 0x03429050, SFP+ boards: I2C window 1.0xC30A-0xC30C, link 1.0xC79F bit 0
                                     // (latched low), fault 1.0xC00C bit 0
extern const Phy45Kind kOptical;     // an optical transceiver, 0x0043A400
extern const Phy45Kind kUnknown;     // copper abilities in 1.0xB bits 2 and 5, an identifier nobody lists
extern const Phy45Kind kReady;       // 0x7A1C0B00, the first generation's copper part: software trusts the link
                                     // once 7.1 shows it up (bit 2) and negotiated (bit 5)

// Every kind, in the order a description's error lists them.
extern const std::array<const Phy45Kind*, 6> kKinds;
// The kind of that name, or null.
const Phy45Kind* Find(std::string_view name);

}  // namespace sim::lan10g_phy
