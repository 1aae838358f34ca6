// The PHY kinds the 100-megabit controllers carry: one row each
// (sim/devices/blocks/phy/phy_kind.h), named as a description names them
// (`phy.kind`). Both are 10/100 parts without pages; registers 16-31 are
// the plain store but for the status fields below.
#pragma once

#include <array>
#include <string_view>

#include "sim/devices/blocks/phy/phy_kind.h"

namespace sim::fe100_phy {

extern const PhyKind kStandard;   // status 16 bits 0-1: speed/duplex (0 10 half .. 3 100 full)
extern const PhyKind kAlternate;  // status 17: bit 10 link, bit 13 full duplex, bit 14 100 Mb/s

extern const std::array<const PhyKind*, 2> kKinds;
// The kind of that name, or null.
const PhyKind* Find(std::string_view name);

}  // namespace sim::fe100_phy
