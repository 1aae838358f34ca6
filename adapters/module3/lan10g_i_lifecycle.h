// What lan10g_i_lifecycle.cpp offers the rest of the module and its tests: start, stop,
// reset, PHY reset and release.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gReleaseAdapter(HwlAdapter* adapter);
// Every transmit buffer unowned and no descriptor holding one (a reset's step).
void _HwlLan10gReleaseTransmitBuffers(HwlAdapter* adapter);
HWL_STATUS HwlLan10gStartAdapter(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gStopAdapter(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gResetAdapter(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gResetVirtualFunctionId(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gResetPhy(HwlAdapter* adapter);
std::int32_t _HwlLan10gGetModuleNumber(HwlAdapter* adapter);

