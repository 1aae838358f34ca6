#include "lan10g_vf.h"

#include "lan10g_osdep.h"

std::int32_t lan10g_init_ops_vf(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // No generic set: the virtual functions' own slots join with their code,
  // and every other slot stays empty.
  hw->mac.tx_queue_count = 1;
  hw->mac.rx_queue_count = 1;
  hw->mac.reduced_platform = 1;
  return LAN10G_SUCCESS;
}
