#include "lan10g_dorran.h"

#include <algorithm>

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_dorran_filters.h"
#include "lan10g_dorran_link.h"
#include "lan10g_dorran_module.h"
#include "lan10g_dorran_reset.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_sfp.h"

std::int32_t lan10g_init_ops_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // A PHY set that cannot fail; the MAC filler's status is the filler's.
  (void)lan10g_init_phy_ops_generic(hw);
  const std::int32_t status = lan10g_init_ops_generic(hw);
  hw->phy.ops.init_phy_ops = lan10g_init_phy_ops_dorran;

  lan10g_mac_ops& mac = hw->mac.ops;
  mac.start_hw = lan10g_start_hw_dorran;
  mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_dorran;
  mac.get_media_type = lan10g_get_media_type_dorran;
  mac.get_supported_physical_layer = lan10g_get_supported_physical_layer_dorran;
  mac.reset_hw = hw->revision_id == 0 ? lan10g_reset_hw_rev_0_dorran : lan10g_reset_hw_dorran;
  mac.read_analog_reg8 = lan10g_read_analog_reg8_dorran;
  mac.write_analog_reg8 = lan10g_write_analog_reg8_dorran;
  mac.set_lan_id = lan10g_set_lan_id_multi_port_pcie_dorran;
  mac.set_vmdq = lan10g_set_vmdq_dorran;
  mac.clear_vmdq = lan10g_clear_vmdq_dorran;
  mac.set_vfta = lan10g_set_vfta_dorran;
  mac.clear_vfta = lan10g_clear_vfta_dorran;
  mac.set_vlvf = nullptr;
  mac.fc_enable = lan10g_fc_enable_dorran;
  mac.check_link = lan10g_check_mac_link_dorran;
  mac.setup_link = lan10g_setup_mac_link_dorran;
  mac.flap_tx_laser = nullptr;
  mac.get_link_capabilities = lan10g_get_link_capabilities_dorran;
  mac.setup_packet_buffers = lan10g_setup_packet_buffers_dorran;
  mac.set_fw_drv_ver = nullptr;
  mac.get_rx_up2tc_map = nullptr;

  lan10g_set_mac_sizes(hw, {.rar_count = 16, .rx_buffer_kb = 512, .tx_queue_count = 32, .rx_queue_count = 64});
  // The module's bytes come through the nl PHY's window.
  hw->phy.ops.read_i2c_eeprom = lan10g_read_i2c_eeprom_dorran;
  hw->phy.ops.read_i2c_sff8472 = lan10g_read_i2c_sff8472_dorran;
  return status;
}

std::int32_t lan10g_init_phy_ops_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = lan10g_identify_phy(hw);
  if (lan10g_get_media_type(hw) == lan10g_media_copper) {
    hw->mac.ops.setup_link = lan10g_setup_copper_link_dorran;
    hw->mac.ops.get_link_capabilities = lan10g_get_copper_link_capabilities_generic;
  }
  lan10g_phy_ops& phy = hw->phy.ops;
  switch (hw->phy.type) {
    case lan10g_phy_tn:
      lan10g_use_tnx_phy_ops(&phy);
      break;
    case lan10g_phy_nl: {
      phy.reset_phy = lan10g_reset_phy_nl;
      status = phy.reset_phy(hw);
      if (status != LAN10G_SUCCESS) break;
      // The module behind the PHY must be one the NVM has a script for.
      std::uint16_t list_offset = 0;
      std::uint16_t data_offset = 0;
      if (hw->phy.module_kind == lan10g_module_unknown ||
          lan10g_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset) != LAN10G_SUCCESS) {
        status = LAN10G_ERR_SFP_NOT_SUPPORTED;
      }
      break;
    }
    default:
      break;
  }
  return status;
}

// ---- start and relaxed ordering ----
namespace {

void ClearBits(lan10g_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) & ~bits);
}
void SetBits(lan10g_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) | bits);
}

std::uint32_t TxOrderingQueues(lan10g_hw* hw) {
  return std::min(hw->mac.tx_queue_count, LAN10G_DORRAN_RELAXED_ORDERING_QUEUES);
}
std::uint32_t RxOrderingQueues(lan10g_hw* hw) {
  return std::min(hw->mac.rx_queue_count, LAN10G_DORRAN_RELAXED_ORDERING_QUEUES);
}

}  // namespace

std::int32_t lan10g_start_hw_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_start_hw_generic(hw);
  for (std::uint32_t q = 0; q < TxOrderingQueues(hw); ++q) {
    ClearBits(hw, LAN10G_DCA_TXCTRL_DORRAN(q), LAN10G_DCA_TXCTRL_DESC_WRO);
  }
  for (std::uint32_t q = 0; q < RxOrderingQueues(hw); ++q) {
    ClearBits(hw, LAN10G_DCA_RXCTRL(q), LAN10G_DCA_RXCTRL_DATA_HEAD_WRO);
  }
  if (status == LAN10G_SUCCESS) lan10g_set_pcie_completion_timeout_dorran(hw);
  return status;
}

void lan10g_enable_relaxed_ordering_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t q = 0; q < TxOrderingQueues(hw); ++q) {
    SetBits(hw, LAN10G_DCA_TXCTRL_DORRAN(q), LAN10G_DCA_TXCTRL_DESC_WRO);
  }
  for (std::uint32_t q = 0; q < RxOrderingQueues(hw); ++q) {
    SetBits(hw, LAN10G_DCA_RXCTRL(q), LAN10G_DCA_RXCTRL_DATA_HEAD_WRO);
  }
}

void lan10g_set_pcie_completion_timeout_dorran(lan10g_hw* hw) {
  std::uint32_t gcr = lan10g_read_reg(hw, LAN10G_GCR);
  // A range already chosen is kept.
  if ((gcr & LAN10G_GCR_CMPL_TMOUT_MASK) == 0) {
    if ((gcr & LAN10G_GCR_CAP_VER2) != 0) {
      // The second capability version takes the range in configuration space.
      const std::uint16_t control2 = lan10g_read_pci_cfg_word(hw, LAN10G_PCI_DEVICE_CONTROL2);
      lan10g_write_pci_cfg_word(hw, LAN10G_PCI_DEVICE_CONTROL2,
                                static_cast<std::uint16_t>(control2 | LAN10G_PCI_COMPLETION_TIMEOUT_65MS));
    } else {
      gcr |= LAN10G_GCR_CMPL_TMOUT_10MS;
    }
  }
  lan10g_write_reg(hw, LAN10G_GCR, gcr & ~LAN10G_GCR_CMPL_TMOUT_RESEND);
}

// ---- media and physical layers ----
namespace {

// A dorran ID's entry, or null.
const lan10g_device_id_entry* DorranId(lan10g_hw* hw) {
  const lan10g_device_id_entry* entry = lan10g_find_device_id(hw->device_id);
  return entry != nullptr && entry->type == lan10g_mac_dorran ? entry : nullptr;
}

bool CopperPhy(lan10g_hw* hw) { return hw->phy.type == lan10g_phy_tn || hw->phy.type == lan10g_phy_cu_unknown; }

// The layers of the MAC's link mode.
std::uint32_t ModeLayers(std::uint32_t autoc) {
  switch (autoc & LAN10G_AUTOC_LMS_MASK) {
    case LAN10G_AUTOC_LMS_1G_LINK_NO_AN:
    case LAN10G_AUTOC_LMS_1G_AN:
      return (autoc & LAN10G_AUTOC_1G_PMA_PMD) != 0 ? LAN10G_PHYSICAL_LAYER_1000BASE_KX : LAN10G_PHYSICAL_LAYER_1000BASE_BX;
    case LAN10G_AUTOC_LMS_10G_LINK_NO_AN:
      switch (autoc & LAN10G_AUTOC_10G_PMA_PMD_MASK) {
        case LAN10G_AUTOC_10G_CX4:
          return LAN10G_PHYSICAL_LAYER_10GBASE_CX4;
        case LAN10G_AUTOC_10G_KX4:
          return LAN10G_PHYSICAL_LAYER_10GBASE_KX4;
        default:
          return 0;
      }
    case LAN10G_AUTOC_LMS_KX4_KX_KR:
    case LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN: {
      std::uint32_t layers = 0;
      if ((autoc & LAN10G_AUTOC_KX_SUPP) != 0) layers |= LAN10G_PHYSICAL_LAYER_1000BASE_KX;
      if ((autoc & LAN10G_AUTOC_KX4_SUPP) != 0) layers |= LAN10G_PHYSICAL_LAYER_10GBASE_KX4;
      return layers;
    }
    default:
      return 0;
  }
}

// The layer of the module behind the nl PHY, by its kind.
struct ModuleLayer {
  std::int32_t kind;
  std::uint32_t layer;
};
constexpr ModuleLayer kModuleLayers[] = {
    {.kind = lan10g_module_da_cu, .layer = LAN10G_PHYSICAL_LAYER_SFP_PLUS_CU},
    {.kind = lan10g_module_sr, .layer = LAN10G_PHYSICAL_LAYER_10GBASE_SR},
    {.kind = lan10g_module_lr, .layer = LAN10G_PHYSICAL_LAYER_10GBASE_LR},
};

std::uint32_t ModuleLayerOf(std::int32_t kind) {
  for (const ModuleLayer& row : kModuleLayers) {
    if (row.kind == kind) return row.layer;
  }
  return 0;
}

}  // namespace

lan10g_media lan10g_get_media_type_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (CopperPhy(hw)) return lan10g_media_copper;
  const lan10g_device_id_entry* entry = DorranId(hw);
  return entry != nullptr ? entry->media : lan10g_media_unknown;
}

std::uint32_t lan10g_get_supported_physical_layer_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  (void)lan10g_identify_phy(hw);  // an unidentified PHY has no type the rules below know
  if (CopperPhy(hw)) return lan10g_get_copper_physical_layers(hw);
  std::uint32_t layers = ModeLayers(autoc);
  if (hw->phy.type == lan10g_phy_nl) {
    // The module decides; a module not identified has no layer.
    if (hw->phy.ops.identify_module != nullptr) (void)hw->phy.ops.identify_module(hw);
    layers = ModuleLayerOf(hw->phy.module_kind);
  }
  const lan10g_device_id_entry* entry = DorranId(hw);
  if (entry != nullptr && entry->physical_layer != 0) layers = entry->physical_layer;
  return layers;
}

// ---- LAN ID and packet buffers ----
namespace {

constexpr std::uint16_t kLanIdKeepZero = 0x2;
constexpr std::uint16_t kLanIdKeepZeroMask = 0xB;  // bits 0, 1 and 3

}  // namespace

void lan10g_set_lan_id_multi_port_pcie_dorran(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_set_lan_id_multi_port_pcie(hw);
  std::uint16_t pointer = 0;
  if (lan10g_read_eeprom(hw, LAN10G_DORRAN_LAN_ID_POINTER, &pointer) != LAN10G_SUCCESS) return;
  if (pointer == 0 || pointer == 0xFFFF) return;
  // A pointer near the end of the words must not wrap to the start.
  std::uint16_t word = 0;
  if (lan10g_read_eeprom_at(hw, std::uint32_t{pointer} + LAN10G_DORRAN_LAN_ID_WORD, &word) != LAN10G_SUCCESS) return;
  if ((word & kLanIdKeepZeroMask) == kLanIdKeepZero) hw->bus.function = 0;
}

void lan10g_setup_packet_buffers_dorran(lan10g_hw* hw, std::uint32_t num_pb, std::uint32_t, std::uint32_t strategy) {
  if (num_pb == 0) return;
  constexpr std::uint32_t kHalf = LAN10G_TRAFFIC_CLASSES / 2;
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    std::uint32_t size = LAN10G_DORRAN_RX_PB_EQUAL;
    if (strategy == LAN10G_PB_STRATEGY_WEIGHTED) size = i < kHalf ? LAN10G_DORRAN_RX_PB_LARGE : LAN10G_DORRAN_RX_PB_SMALL;
    lan10g_write_reg(hw, LAN10G_RXPBSIZE(i), size);
  }
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) lan10g_write_reg(hw, LAN10G_TXPBSIZE(i), LAN10G_DORRAN_TX_PB);
}
