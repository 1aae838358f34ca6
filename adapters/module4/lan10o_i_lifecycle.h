// The adapter lifecycle: start, stop, reset and release, the port reset, the
// register set-up of an initial reset and the station address.
#pragma once

#include "lan10o_context.h"

[[nodiscard]] HWL_STATUS HwlLan10oStartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oStopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oReleaseAdapter(HwlAdapter* adapter);
void _HwlLan10oResetPort(HwlAdapter* adapter);
void _HwlLan10oInitializeHardwareRegisters(HwlAdapter* adapter);
void _HwlLan10oSetupReceiveAddress(HwlAdapter* adapter);
