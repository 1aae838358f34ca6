// What lan40g_i_open.cpp offers: the device test, the MAC type word and the
// steps of the open that others repeat (windows, PF number, feature masks
// and defaults, giving back what the open took).
#pragma once

#include <cstdint>

#include "lan40g_context.h"

bool _HwlLan40gIsAdapterSupported(const PCI_DEVICE* image);
std::uint32_t _HwlLan40gGetMacTypeFromIds(const PCI_DEVICE* image);
bool _HwlLan40gSetAdapterMacType(HwlAdapter* adapter);
void _HwlLan40gMapRegisterSet(HwlAdapter* adapter, const HWL_DEVICE* device);
void _HwlLan40gMapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device);
std::uint32_t _HwlLan40gGetPfNumber(HwlAdapter* adapter);
HWL_STATUS _HwlLan40gUpdateSupportedFeatures(HwlAdapter* adapter);
void _HwlLan40gInitFeatureDefaults(HwlAdapter* adapter);
// Unmaps the windows a failed open or a release leaves and frees the context.
void _HwlLan40gFreeAdapterResources(HwlAdapter* adapter);
