#include "lan10g_velnik.h"

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"

std::int32_t lan10g_init_ops_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The generic MAC, EEPROM and PHY sets, this generation's own slots, its
  // link operations and the firmware's link ownership join with their code;
  // its parameters stand already.
  hw->mac.rar_highest_used = 1;
  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 512, .tx_queue_count = 128, .rx_queue_count = 128});
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_velnik)) hw->mac.reduced_platform = 1;
  lan10g_read_fw_mng_present(hw);
  return LAN10G_SUCCESS;
}
