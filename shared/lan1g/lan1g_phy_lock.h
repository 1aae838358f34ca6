// The PHY lock around one access of the unlocked PHY register forms. Internal
// to the PHY register paths.
#pragma once

#include <cstdint>

#include "lan1g_defines.h"
#include "lan1g_hw.h"

// What an unlocked form does when the record has no acquire slot.
enum class lan1g_no_phy_lock {
  answer_success,  // the older families: nothing to talk to, 0 and no access
  access_anyway,   // the later families assume a lock; without one the access runs bare
};

// Runs `access` (returning a status) under the PHY lock unless the caller
// holds it already. A failing acquire is returned unchanged; once the lock
// was taken it is released whatever the access answered.
template <typename Access>
[[nodiscard]] std::int32_t lan1g_under_phy_lock(lan1g_hw* hw, bool locked, lan1g_no_phy_lock without_slot,
                                                Access access) {
  bool taken = false;
  if (!locked) {
    if (hw->phy.ops.acquire == nullptr) {
      if (without_slot == lan1g_no_phy_lock::answer_success) return LAN1G_SUCCESS;
    } else {
      const std::int32_t status = hw->phy.ops.acquire(hw);
      if (status != LAN1G_SUCCESS) return status;
      taken = true;
    }
  }
  const std::int32_t status = access();
  if (taken && hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
  return status;
}
