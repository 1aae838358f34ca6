#include "lan40g_nvm.h"

std::int32_t lan40g_init_nvm(lan40g_hw*) { return LAN40G_SUCCESS; }
std::int32_t lan40g_acquire_nvm(lan40g_hw*, std::uint16_t) { return LAN40G_SUCCESS; }
void lan40g_release_nvm(lan40g_hw*) {}
std::int32_t lan40g_read_nvm_srctl(lan40g_hw*, std::uint16_t, std::uint16_t*) { return LAN40G_ERR_TIMEOUT; }
std::int32_t lan40g_poll_sr_srctl_done_bit(lan40g_hw*) { return LAN40G_ERR_TIMEOUT; }
std::int32_t lan40g_read_nvm_word(lan40g_hw*, std::uint16_t, std::uint16_t*) { return LAN40G_ERR_TIMEOUT; }
