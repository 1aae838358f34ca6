#include "lan10g_orvik.h"

#include <algorithm>

#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_osdep.h"
#include "lan10g_tessal.h"
#include "lan10g_tessal_nvm.h"

std::int32_t lan10g_init_ops_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_init_ops_tessal(hw);
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_orvik)) hw->mac.reduced_platform = 1;
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.dmac_config = lan10g_dmac_config_orvik;
  mac.dmac_config_tcs = lan10g_dmac_config_tcs_orvik;
  mac.dmac_update_tcs = lan10g_dmac_update_tcs_orvik;
  mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  hw->eeprom.ops.init_eeprom_params = lan10g_init_eeprom_params_orvik;
  return status;
}

namespace {

void ClearBits(lan10g_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) & ~bits);
}

// The buffer each class keeps back from coalescing at a link rate, in KB.
struct Reserve {
  std::uint32_t link_rate;
  std::uint32_t kb;
};
constexpr Reserve kReserves[] = {
    {.link_rate = LAN10G_SPEED_100_FULL, .kb = 1},
    {.link_rate = LAN10G_SPEED_1GB_FULL, .kb = 9},
};
constexpr std::uint32_t kReserveOtherwise = 81;

std::uint32_t ReserveKb(std::uint32_t link_rate) {
  for (const Reserve& reserve : kReserves) {
    if (reserve.link_rate == link_rate) return reserve.kb;
  }
  return kReserveOtherwise;
}

constexpr std::uint32_t kRxPbSizeShift = 10;  // KB in bits 10-19
constexpr std::uint32_t kRxPbSizeKbMask = 0x3FF;

}  // namespace

std::int32_t lan10g_dmac_config_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const lan10g_dma_coalescing& dmac = hw->mac.dma_coalescing;
  ClearBits(hw, LAN10G_DMACR, LAN10G_DMACR_ENABLE);
  if (dmac.watchdog_us == 0) return LAN10G_SUCCESS;  // coalescing stays off

  (void)lan10g_dmac_config_tcs_orvik(hw);  // cannot fail
  ClearBits(hw, LAN10G_DMCTLX, LAN10G_DMCTLX_CLEARED);
  std::uint32_t dmacr = lan10g_read_reg(hw, LAN10G_DMACR) & LAN10G_DMACR_KEPT;
  dmacr |= static_cast<std::uint32_t>(dmac.watchdog_us >> 5);
  // Only classes 0-7 have a bit; a larger class would reach the kept bits.
  if (dmac.fcoe_on != 0 && dmac.fcoe_class < LAN10G_DMACR_FCOE_CLASSES) {
    dmacr |= 1u << (LAN10G_DMACR_FCOE_SHIFT + dmac.fcoe_class);
  }
  lan10g_write_reg(hw, LAN10G_DMACR, dmacr | LAN10G_DMACR_ON);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_dmac_config_tcs_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const lan10g_dma_coalescing& dmac = hw->mac.dma_coalescing;
  const std::uint32_t reserve = ReserveKb(dmac.link_rate);
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    std::uint32_t threshold = lan10g_read_reg(hw, LAN10G_DMCTH(i)) & ~LAN10G_DMCTH_THRESHOLD;
    if (i < dmac.class_count) {
      const std::uint32_t pb_kb = (lan10g_read_reg(hw, LAN10G_RXPBSIZE(i)) >> kRxPbSizeShift) & kRxPbSizeKbMask;
      // A buffer larger than the field holds gets the field's largest
      // threshold rather than spilling into the bits above it.
      if (pb_kb > reserve) threshold |= std::min(pb_kb - reserve, LAN10G_DMCTH_THRESHOLD);
    }
    lan10g_write_reg(hw, LAN10G_DMCTH(i), threshold);
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_dmac_update_tcs_orvik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  ClearBits(hw, LAN10G_DMACR, LAN10G_DMACR_ENABLE);
  (void)lan10g_dmac_config_tcs_orvik(hw);  // cannot fail
  lan10g_write_reg(hw, LAN10G_DMACR, lan10g_read_reg(hw, LAN10G_DMACR) | LAN10G_DMACR_ENABLE);
  return LAN10G_SUCCESS;
}
