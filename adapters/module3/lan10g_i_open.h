// What lan10g_i_open.cpp offers the rest of the module and its tests: the device test, the
// MAC type word and the steps of the open.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

bool _HwlLan10gIsDeviceSupported(const PCI_DEVICE* image);
std::uint32_t _HwlLan10gGetMacTypeFromPci(const PCI_DEVICE* image);
std::uint32_t _HwlLan10gGetMacTypeFromSharedCode(lan10g_hw* hw);
// The adapter's MAC type word from its IDs, stored in it; false when it is
// 0 (refused, or no scratch context could be had).
bool _HwlLan10gSetMacType(HwlAdapter* adapter);
// One of the four virtual-function device IDs (velnik's and tessal's).
bool _HwlLan10gIsVirtualFunctionDeviceId(std::uint16_t device_id);

// ---- open ----
HWL_STATUS _HwlLan10gLocateFlash(HwlAdapter* adapter, const HWL_DEVICE* device);
void _HwlLan10gInitLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
HWL_STATUS _HwlLan10gUpdateSupportedFeatures(HwlAdapter* adapter);
void _HwlLan10gSetDriverLoaded(HwlAdapter* adapter, bool on);
// The queue-record arrays, freed and cleared (the context stays).
void _HwlLan10gFreeQueueRecords(HwlAdapter* adapter);
// What a failed open or a release gives back of the windows, the queue
// arrays and the context; the adapter is left with none of them.
void _HwlLan10gFreeAdapterResources(HwlAdapter* adapter);

