// The host memory cache's backing store, objects and context packing.
#include "lan40g_hmc.h"

#include "lan40g_osdep.h"

std::int32_t lan40g_add_sd_table_entry(lan40g_hw *, lan40g_hmc_info *,
                                       std::uint32_t, std::uint32_t,
                                       std::uint64_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_add_pd_table_entry(lan40g_hw *, lan40g_hmc_info *,
                                       std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_remove_pd_bp(lan40g_hw *, lan40g_hmc_info *, std::uint32_t,
                                 bool) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_invalidate_direct_sd(lan40g_hmc_info *, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_clear_direct_sd_entry(lan40g_hw *, lan40g_hmc_info *,
                                          std::uint32_t, bool) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_invalidate_paged_sd(lan40g_hmc_info *, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_clear_paged_sd_entry(lan40g_hw *, lan40g_hmc_info *,
                                         std::uint32_t, bool) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_remove_paged_sd(lan40g_hw *, lan40g_hmc_info *,
                                    std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_remove_direct_sd(lan40g_hw *, lan40g_hmc_info *,
                                     std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_create_lan_hmc_object(lan40g_hw *,
                                          lan40g_hmc_lan_create_info *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_delete_lan_hmc_object(lan40g_hw *,
                                          lan40g_hmc_lan_delete_info *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_hmc_get_object_va(lan40g_hmc_info *, HWL_DEVICE_ADDRESS *,
                                      std::uint32_t, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_set_hmc_context(HWL_DEVICE_ADDRESS,
                                    const lan40g_ctx_field *, const void *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_get_hmc_context(HWL_DEVICE_ADDRESS,
                                    const lan40g_ctx_field *, void *) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
std::int32_t lan40g_clear_hmc_context(HWL_DEVICE_ADDRESS, std::uint32_t) {
  return LAN40G_ERR_NOT_IMPLEMENTED;
}
