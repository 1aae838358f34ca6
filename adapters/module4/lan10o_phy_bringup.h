// The PHY steps the open and the reset run. Boards whose port has no external
// PHY (type 1) need nothing beyond identification.
#pragma once

#include "lan10o_context.h"

// Identifies the PHY and brings it up (InitFlags bit 29 at open).
[[nodiscard]] HWL_STATUS _HwlLan10oInitializePhy(HwlAdapter* adapter);
// The PHY reset of an adapter reset.
[[nodiscard]] HWL_STATUS _HwlLan10oResetPhy(HwlAdapter* adapter);
