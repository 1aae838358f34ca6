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
void _HwlLan40gFreeQueueRecords(HwlAdapter* adapter);
// Unmaps the register, MSI-X and flash windows that are mapped.
void _HwlLan40gUnmapWindows(HwlAdapter* adapter);
// Gives back what a failed open or a release leaves: the queue records, the
// switch elements, the windows and the context.
void _HwlLan40gFreeAdapterResources(HwlAdapter* adapter);
