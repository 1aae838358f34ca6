// The physical function's MAC operations.
#include "lansw_osdep.h"

std::int32_t lansw_init_ops_pf(lansw_hw* hw) {
  const std::int32_t status = lansw_init_ops_generic(hw);
  hw->mac.init_hw = lansw_init_hw_pf;
  hw->mac.start_hw = lansw_start_hw_pf;
  hw->mac.stop_hw = lansw_stop_hw_pf;
  hw->msix_vectors = lansw_get_pcie_msix_count_generic(hw);
  return status;
}

std::int32_t lansw_init_hw_pf(lansw_hw*) {
  LANSW_TRACE_ENTER();
  lansw_count_down(LANSW_STEPS);
  return 0;
}

std::int32_t lansw_start_hw_pf(lansw_hw*) {
  LANSW_TRACE_ENTER();
  return 0;
}

std::int32_t lansw_stop_hw_pf(lansw_hw*) {
  LANSW_TRACE_ENTER();
  lansw_count_down(LANSW_STEPS);
  return 0;
}
