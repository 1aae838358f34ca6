// The NVM table's generic defaults and null operations.
#include "lan1g_api.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"

void lan1g_init_nvm_ops_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_ops& nvm = hw->nvm.ops;
  nvm.init_params = lan1g_null_ops_generic;
  nvm.acquire = lan1g_null_ops_generic;
  nvm.read = lan1g_null_read_nvm;
  nvm.release = lan1g_null_nvm_generic;
  nvm.update_checksum = lan1g_null_update_nvm_checksum;
  nvm.valid_led_default = lan1g_null_led_default;
  nvm.validate_checksum = lan1g_null_ops_generic;
  nvm.write = lan1g_null_write_nvm;
  nvm.reload = lan1g_reload_nvm_generic;
  nvm.get_protected_block_size = lan1g_get_protected_block_size_generic;
  nvm.read_protected_blocks = lan1g_read_protected_blocks_generic;
  nvm.write_protected_blocks = lan1g_write_protected_blocks_generic;
}

std::int32_t lan1g_null_read_nvm(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

void lan1g_null_nvm_generic(lan1g_hw*) { LAN1G_TRACE_ENTER(); }

std::int32_t lan1g_null_led_default(lan1g_hw*, std::uint16_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_SUCCESS;
}

// Success would claim words the part never got.
std::int32_t lan1g_null_write_nvm(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_NOT_IMPLEMENTED;
}

std::int32_t lan1g_null_update_nvm_checksum(lan1g_hw*) {
  LAN1G_TRACE_ENTER();
  return LAN1G_NOT_IMPLEMENTED;
}
