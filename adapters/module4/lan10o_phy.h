// The PHY of a lan10o port: which kind it is and where it answers, as the
// EEPROM's section 2 records them.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

constexpr std::uint32_t LAN10O_PHY_TYPE_MAX = 10;

// Reads the PHY type and address bytes of the adapter's function, once (a
// type already known is kept); the earliest failing read is answered.
[[nodiscard]] HWL_STATUS _HwlLan10oIdentifyPhy(HwlAdapter* adapter);
