// The switch host-interface module: its device test and its open, which the
// library never reaches (the module's validity word is not the library's),
// and operation bodies that no filler stores.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"
#include "lansw_hw.h"

// LANSW_MAC_PF or LANSW_MAC_VF for the IDs of a configuration image
// (vendor, device, revision, subsystem vendor, subsystem), else 0.
std::uint32_t _HwlLanswGetMacTypeFromIds(const PCI_DEVICE* image);
// The registry's device test on a configuration image.
bool _HwlLanswIsAdapterSupported(const PCI_DEVICE* image);
// Answers 0 and touches nothing.
[[nodiscard]] HWL_STATUS _HwlLanswInitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device,
                                                    HwlAdapter** handle, std::uint32_t init_flags);

// Bodies the module has but stores nowhere (nothing reaches them).
HWL_DEVICE_ADDRESS _HwlLanswGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::int32_t _HwlLanswGetModuleNumber(HwlAdapter* adapter);
std::uint32_t _HwlLanswGetPhysicalLayer(HwlAdapter* adapter);
// Bit 17 of the supported-feature mask; false for an invalid handle.
bool _HwlLanswIsFeatureBit17Supported(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLanswClearWord(HwlAdapter* adapter, std::uint32_t* word);
std::uint32_t _HwlLanswAnswer8000(HwlAdapter* adapter);
std::int32_t _HwlLanswAnswerMinusOne(HwlAdapter* adapter);
bool _HwlLanswAnswerFalse(HwlAdapter* adapter);
void _HwlLanswDoNothing(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLanswAnswerZero(HwlAdapter* adapter);
