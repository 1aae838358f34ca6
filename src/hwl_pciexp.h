// The PCI Express services' internals: the configuration store and the
// start-up clearing of it.
#pragma once

#include <cstdint>

#include "hwl.h"

// The configuration store: 32 entries of a location and its 4096 bytes, taken
// by storing and reused for the same function.
[[nodiscard]] HWL_STATUS _HwlStoreConfigSpace(const HWL_DEVICE_LOCATION* location);
// 0xC86A2001 when the function has no stored entry.
[[nodiscard]] HWL_STATUS _HwlRestoreConfigSpace(const HWL_DEVICE_LOCATION* location);
// The index of the function's entry (`*is_new` 0), else of the first free
// one (`*is_new` 1), else -1.
std::int32_t HwlFindStorageForConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint8_t* is_new);

// Empties the configuration store and the power-cycle list (start-up).
void HwlClearPciExpConfigStore();
