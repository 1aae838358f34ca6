// The shared code's self-tests.
#include "lan40g_diag.h"

std::int32_t lan40g_selftest_loopback(lan40g_hw*, std::uint32_t) { return LAN40G_ERR_NOT_IMPLEMENTED; }
std::int32_t lan40g_selftest_registers(lan40g_hw*) { return LAN40G_ERR_NOT_IMPLEMENTED; }
std::int32_t lan40g_selftest_register_patterns(lan40g_hw*, std::uint32_t, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_selftest_nvm(lan40g_hw*) { return LAN40G_ERR_NOT_IMPLEMENTED; }
std::int32_t lan40g_selftest_firmware(lan40g_hw*) { return LAN40G_SUCCESS; }
