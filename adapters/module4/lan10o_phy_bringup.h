// The PHY steps the open and the reset run: the 10-gigabit PHYs' firmware
// start by register script and their heartbeat, the 1-gigabit PHY's set-up,
// and the PHY reset of an adapter reset. A port without an external PHY
// (type 1) needs nothing beyond identification.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// Identifies the PHY and brings it up (InitFlags bit 29 at open).
[[nodiscard]] HWL_STATUS _HwlLan10oInitializePhy(HwlAdapter* adapter);
// The PHY reset of an adapter reset, by PHY type.
[[nodiscard]] HWL_STATUS _HwlLan10oResetPhy(HwlAdapter* adapter);
// Two heartbeat reads 10 ms apart that differ: the PHY firmware runs.
bool _HwlLan10oCheckPhyFwHeartbeat(HwlAdapter* adapter);
// Starts the 10-gigabit PHY firmware (types 3, 4 and 8) and waits for its heartbeat.
[[nodiscard]] HWL_STATUS _HwlLan10o10gbPhyFw(HwlAdapter* adapter);
// Sets up the 1-gigabit PHY (type 2).
[[nodiscard]] HWL_STATUS _HwlLan10o1gbPhyFw(HwlAdapter* adapter);
// The 1-gigabit PHY's core reset: control bit 15, then until it clears.
[[nodiscard]] HWL_STATUS _HwlLan10oResetPhyCore(HwlAdapter* adapter);
// The 1-gigabit PHY's control: autonegotiation at 1 Gb/s full duplex (`autoneg`),
// the other mode is not built.
[[nodiscard]] HWL_STATUS _HwlLan10oSetPhyControl(HwlAdapter* adapter, bool autoneg);
