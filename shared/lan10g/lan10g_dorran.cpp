#include "lan10g_dorran.h"

#include "lan10g_common.h"
#include "lan10g_osdep.h"

std::int32_t lan10g_init_ops_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The generic MAC, EEPROM and PHY sets and this generation's own slots
  // join with their code; its parameters stand already.
  lan10g_set_mac_sizes(hw, {.rar_count = 16, .rx_buffer_kb = 512, .tx_queue_count = 32, .rx_queue_count = 64});
  return LAN10G_SUCCESS;
}
