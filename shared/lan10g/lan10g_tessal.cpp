#include "lan10g_tessal.h"

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"

std::int32_t lan10g_init_ops_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The generic MAC, EEPROM and PHY sets and this generation's own slots
  // join with their code; its parameters stand already.
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_tessal)) hw->mac.reduced_platform = 1;
  hw->mac.rar_highest_used = 1;
  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 384, .tx_queue_count = 128, .rx_queue_count = 128});
  lan10g_read_fw_mng_present(hw);
  return LAN10G_SUCCESS;
}
