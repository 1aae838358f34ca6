// The LAN area of the host memory cache and its queue contexts.
#include "lan40g_lan_hmc.h"

#include "lan40g_osdep.h"

const lan40g_ctx_field lan40g_hmc_txq_ce_info[] = {{0, 0, 0, 0}};
const lan40g_ctx_field lan40g_hmc_rxq_ce_info[] = {{0, 0, 0, 0}};

std::int32_t lan40g_init_lan_hmc(lan40g_hw *, std::uint32_t, std::uint32_t,
                                 std::uint32_t, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_configure_lan_hmc(lan40g_hw *, std::int32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_shutdown_lan_hmc(lan40g_hw *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_clear_lan_tx_queue_context(lan40g_hw *, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_set_lan_tx_queue_context(lan40g_hw *, std::uint32_t,
                                             const lan40g_hmc_obj_txq *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_get_lan_tx_queue_context(lan40g_hw *, std::uint32_t,
                                             lan40g_hmc_obj_txq *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_clear_lan_rx_queue_context(lan40g_hw *, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_set_lan_rx_queue_context(lan40g_hw *, std::uint32_t,
                                             const lan40g_hmc_obj_rxq *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_get_lan_rx_queue_context(lan40g_hw *, std::uint32_t,
                                             lan40g_hmc_obj_rxq *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
