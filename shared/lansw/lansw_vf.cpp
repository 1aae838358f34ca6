// The virtual function's MAC operations. A VF has no set-up of its own: its
// init_hw is its stop.
#include "lansw_osdep.h"

std::int32_t lansw_init_ops_vf(lansw_hw* hw) {
  const std::int32_t status = lansw_init_ops_generic(hw);
  hw->mac.init_hw = lansw_stop_hw_vf;
  hw->mac.start_hw = lansw_start_hw_vf;
  hw->mac.stop_hw = lansw_stop_hw_vf;
  hw->msix_vectors = lansw_get_pcie_msix_count_generic(hw);
  return status;
}

std::int32_t lansw_start_hw_vf(lansw_hw*) {
  LANSW_TRACE_ENTER();
  return 0;
}

std::int32_t lansw_stop_hw_vf(lansw_hw*) {
  LANSW_TRACE_ENTER();
  lansw_count_down(LANSW_STEPS);
  return 0;
}
