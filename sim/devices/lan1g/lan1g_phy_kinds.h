// The PHY kinds the gigabit controllers carry: one row each
// (sim/devices/blocks/phy/phy_kind.h), named as a description names them
// (`phy.kind`).
#pragma once

#include <array>
#include <string_view>

#include "sim/devices/blocks/phy/phy_kind.h"

namespace sim::lan1g_phy {

extern const PhyKind kM88;      // page select 22 (all registers paged); status 17
extern const PhyKind kQuarn;    // 0-15 direct; 31 holds a whole offset, 16-30 mean ((31 & ~0x1F) | r); status 17/19;
                                // script register 0x2F5B, DSP 0x1171-0x1871, gains 0x1172-0x1872, fuses 0x20D0/0x20D1
extern const PhyKind kQuarn2;   // as quarn, plus the channel gain registers
extern const PhyKind kQuarn3;   // as quarn
extern const PhyKind kGrunde;   // address 1: 31 = page << 5; address 2: 22 = page; 0-15 direct; wake-up pages 769/800
extern const PhyKind kGrunde2;  // address 1, 22 = page
extern const PhyKind kDresk;    // 31 = page << 5 at addresses 1 and 2; debug window 16/17 at address 2
extern const PhyKind kKestow;   // as dresk, debug window 29/30; status 17 as m88
extern const PhyKind kWimbrel;  // page select 22 (all registers paged); status 17 as m88
extern const PhyKind kVexa;     // no pages; status 16/17/28
extern const PhyKind kHarbold;  // no pages; status 26, cable 31
extern const PhyKind kThessby;  // page select 22 (all registers paged), 29 for registers 30-31; status 17 as m88, cable (5, 26)
extern const PhyKind kTrevant;  // the server family's internal PHY: as harbold
extern const PhyKind kLindle;   // 31 = page << 5 at addresses 1 and 2, no debug window
extern const PhyKind kAmbry;    // as lindle

// Every kind, in the order a description's error lists them.
extern const std::array<const PhyKind*, 15> kKinds;
// The kind of that name, or null.
const PhyKind* Find(std::string_view name);

}  // namespace sim::lan1g_phy
