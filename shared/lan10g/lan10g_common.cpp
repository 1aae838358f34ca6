#include "lan10g_common.h"

#include <algorithm>
#include <iterator>

#include "lan10g_api.h"
#include "lan10g_device_ids.h"
#include "lan10g_eeprom.h"
#include "lan10g_nvm.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"
#include "lan10g_velnik_link.h"

namespace {

constexpr std::uint16_t kMsixTableSizeMask = 0x7FF;

struct MsixSource {
  lan10g_mac_type type;
  std::uint32_t control_word;
  std::uint16_t max_vectors;
};

constexpr MsixSource kMsixSources[] = {
    {.type = lan10g_mac_dorran, .control_word = LAN10G_PCI_MSIX_CONTROL_DORRAN, .max_vectors = 19},
    {.type = lan10g_mac_velnik, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
    {.type = lan10g_mac_tessal, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
    {.type = lan10g_mac_orvik, .control_word = LAN10G_PCI_MSIX_CONTROL, .max_vectors = 64},
};

}  // namespace

std::uint16_t lan10g_get_pcie_msix_count_generic(lan10g_hw* hw) {
  for (const MsixSource& source : kMsixSources) {
    if (source.type != hw->mac.type) continue;
    LAN10G_TRACE_ENTER();
    const std::uint16_t word = lan10g_read_pci_cfg_word(hw, source.control_word);
    const std::uint16_t vectors = static_cast<std::uint16_t>((word & kMsixTableSizeMask) + 1);
    return std::min(vectors, source.max_vectors);
  }
  return 1;  // a virtual function has one vector
}

void lan10g_set_mac_sizes(lan10g_hw* hw, const lan10g_mac_sizes& sizes) {
  hw->mac.mc_table_size = LAN10G_MC_TABLE_WORDS;
  hw->mac.vlan_table_size = LAN10G_VLAN_TABLE_WORDS;
  hw->mac.rar_count = sizes.rar_count;
  hw->mac.rx_buffer_kb = sizes.rx_buffer_kb;
  hw->mac.tx_queue_count = sizes.tx_queue_count;
  hw->mac.rx_queue_count = sizes.rx_queue_count;
  hw->mac.msix_vector_count = lan10g_get_pcie_msix_count_generic(hw);
}

void lan10g_read_fw_mng_present(lan10g_hw* hw) {
  hw->mac.fw_mng_present = (lan10g_read_reg(hw, LAN10G_FWSM) & LAN10G_FWSM_MODE_MASK) != 0 ? 1 : 0;
}

// ---- common MAC operations ----
std::int32_t lan10g_init_ops_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // EEPROM access: whether an EEPROM is present picks the read slots;
  // writes always go by bit-bang.
  const bool eeprom_present = (lan10g_read_reg(hw, LAN10G_EEC) & LAN10G_EEC_PRESENT) != 0;
  lan10g_eeprom_ops& eeprom = hw->eeprom.ops;
  eeprom.init_eeprom_params = lan10g_init_eeprom_params_generic;
  eeprom.read_eeprom = eeprom_present ? lan10g_read_eerd_generic : lan10g_read_eeprom_bit_bang_generic;
  eeprom.read_eeprom_buffer =
      eeprom_present ? lan10g_read_eerd_buffer_generic : lan10g_read_eeprom_buffer_bit_bang_generic;
  eeprom.write_eeprom = lan10g_write_eeprom_generic;
  eeprom.write_eeprom_buffer = lan10g_write_eeprom_buffer_bit_bang_generic;

  // NVM contents: checksum, protected blocks, storage address, names, boot.
  eeprom.validate_eeprom_checksum = lan10g_validate_eeprom_checksum_generic;
  eeprom.update_eeprom_checksum = lan10g_update_eeprom_checksum_generic;
  eeprom.calc_eeprom_checksum = lan10g_calc_eeprom_checksum_generic;
  eeprom.get_protected_block_size = lan10g_get_protected_block_size_generic;
  eeprom.read_protected_blocks = lan10g_read_protected_blocks_generic;
  eeprom.write_protected_blocks = lan10g_write_protected_blocks_generic;
  hw->mac.ops.get_san_mac_addr = lan10g_get_san_mac_addr_generic;
  hw->mac.ops.set_san_mac_addr = lan10g_set_san_mac_addr_generic;
  hw->mac.ops.get_wwn_prefix = lan10g_get_wwn_prefix_generic;
  hw->mac.ops.get_fcoe_boot_status = lan10g_get_fcoe_boot_status_generic;

  lan10g_mac_ops& mac = hw->mac.ops;
  mac.init_hw = lan10g_init_hw_generic;
  mac.start_hw = lan10g_start_hw_generic;
  mac.clear_hw_cntrs = lan10g_clear_hw_cntrs_generic;
  mac.enable_rx_dma = lan10g_enable_rx_dma_generic;
  mac.get_mac_addr = lan10g_get_mac_addr_generic;
  mac.stop_adapter = lan10g_stop_adapter_generic;
  mac.get_bus_info = lan10g_get_bus_info_generic;
  mac.set_lan_id = lan10g_set_lan_id_multi_port_pcie;
  mac.acquire_swfw_sync = lan10g_acquire_swfw_sync;
  mac.release_swfw_sync = lan10g_release_swfw_sync;
  mac.led_on = lan10g_led_on_generic;
  mac.led_off = lan10g_led_off_generic;
  mac.blink_led_start = lan10g_blink_led_start_generic;
  mac.blink_led_stop = lan10g_blink_led_stop_generic;
  mac.set_rar = lan10g_set_rar_generic;
  mac.clear_rar = lan10g_clear_rar_generic;
  mac.init_rx_addrs = lan10g_init_rx_addrs_generic;
  mac.update_uc_addr_list = lan10g_update_uc_addr_list_generic;
  mac.update_mc_addr_list = lan10g_update_mc_addr_list_generic;
  mac.enable_mc = lan10g_enable_mc_generic;
  mac.disable_mc = lan10g_disable_mc_generic;
  mac.fc_enable = lan10g_fc_enable_generic;
  // The generation's filler supplies these.
  mac.reset_hw = nullptr;
  mac.get_media_type = nullptr;
  mac.get_supported_physical_layer = nullptr;
  mac.insert_mac_addr = nullptr;
  mac.set_vmdq = nullptr;
  mac.clear_vmdq = nullptr;
  mac.clear_vfta = nullptr;
  mac.set_vfta = nullptr;
  mac.set_vlvf = nullptr;
  mac.init_uta_tables = nullptr;
  mac.setup_link = nullptr;
  mac.check_link = nullptr;
  mac.get_link_capabilities = nullptr;
  mac.dmac_config = nullptr;
  mac.dmac_update_tcs = nullptr;
  mac.dmac_config_tcs = nullptr;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_hw_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_reset_hw(hw);
  if (status != LAN10G_SUCCESS) return status;
  return lan10g_start_hw(hw);
}

std::int32_t lan10g_start_hw_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  hw->phy.media = lan10g_get_media_type(hw);
  // A table or counter left as it was does not stop the start.
  (void)lan10g_clear_vfta(hw);
  (void)lan10g_clear_hw_cntrs(hw);
  lan10g_write_reg(hw, LAN10G_CTRL_EXT, lan10g_read_reg(hw, LAN10G_CTRL_EXT) | LAN10G_CTRL_EXT_NO_SNOOP_DISABLE);
  lan10g_write_flush(hw);
  const std::int32_t status = lan10g_setup_fc(hw);
  if (status != LAN10G_SUCCESS) return status;
  hw->is_stopped = 0;
  return LAN10G_SUCCESS;
}

namespace {

void ClearBits(lan10g_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) & ~bits);
}
void SetBits(lan10g_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) | bits);
}

}  // namespace

std::int32_t lan10g_start_hw_gen2(lan10g_hw* hw) {
  for (std::uint32_t q = 0; q < hw->mac.tx_queue_count; ++q) {
    lan10g_write_reg(hw, LAN10G_RTTDQSEL, q);
    lan10g_write_reg(hw, LAN10G_RTTBCNRC, 0);
  }
  lan10g_write_flush(hw);
  for (std::uint32_t q = 0; q < hw->mac.tx_queue_count; ++q) {
    ClearBits(hw, LAN10G_DCA_TXCTRL(q), LAN10G_DCA_TXCTRL_DESC_WRO);
  }
  for (std::uint32_t q = 0; q < hw->mac.rx_queue_count; ++q) {
    ClearBits(hw, LAN10G_DCA_RXCTRL(q), LAN10G_DCA_RXCTRL_DATA_HEAD_WRO);
  }
  return LAN10G_SUCCESS;
}

void lan10g_enable_relaxed_ordering_gen2(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t q = 0; q < hw->mac.tx_queue_count; ++q) {
    SetBits(hw, LAN10G_DCA_TXCTRL(q), LAN10G_DCA_TXCTRL_DESC_WRO);
  }
  for (std::uint32_t q = 0; q < hw->mac.rx_queue_count; ++q) {
    SetBits(hw, LAN10G_DCA_RXCTRL(q), LAN10G_DCA_RXCTRL_DATA_HEAD_WRO);
  }
}

namespace {

// Which MAC generations read a statistics register.
enum class CounterOf : std::uint8_t {
  kAll,
  kFirst,     // the first generation only
  kNotLater,  // the first generation (and an untyped MAC)
  kLater,     // the second generation and later
};

struct CounterRow {
  std::uint32_t base;
  std::uint32_t stride = 0;  // from one repetition of its block to the next
  CounterOf of = CounterOf::kAll;
};

// Rows read in order, the whole list `repeat` times.
struct CounterBlock {
  const CounterRow* rows;
  std::size_t count;
  std::uint32_t repeat;
};

constexpr CounterRow kTotals[] = {{.base = 0x04000}, {.base = 0x04004}, {.base = 0x04008}, {.base = 0x04010}};
constexpr CounterRow kMissed[] = {{.base = 0x03FA0, .stride = 4}};
constexpr CounterRow kErrors[] = {
    {.base = 0x04034},
    {.base = 0x04038},
    {.base = 0x04040},
    {.base = 0x03F60},
    {.base = 0x03F68},
    {.base = 0x041A4, .of = CounterOf::kLater},
    {.base = 0x041A8, .of = CounterOf::kLater},
    {.base = 0x0CF60, .of = CounterOf::kNotLater},
    {.base = 0x0CF68, .of = CounterOf::kNotLater},
};
constexpr CounterRow kPausePerClass[] = {
    {.base = 0x03F00, .stride = 4},
    {.base = 0x03F20, .stride = 4},
    {.base = 0x04140, .stride = 4, .of = CounterOf::kLater},
    {.base = 0x04160, .stride = 4, .of = CounterOf::kLater},
    {.base = 0x0CF00, .stride = 4, .of = CounterOf::kNotLater},
    {.base = 0x0CF20, .stride = 4, .of = CounterOf::kNotLater},
};
constexpr CounterRow kPriorityXonToXoff[] = {{.base = 0x03240, .stride = 4, .of = CounterOf::kLater}};
constexpr CounterRow kFrames[] = {
    {.base = 0x0405C}, {.base = 0x04060}, {.base = 0x04064}, {.base = 0x04068}, {.base = 0x0406C},
    {.base = 0x04070}, {.base = 0x04074}, {.base = 0x04078}, {.base = 0x0407C}, {.base = 0x04080},
    {.base = 0x04088}, {.base = 0x0408C}, {.base = 0x04090}, {.base = 0x04094},
};
constexpr CounterRow kNoBuffer[] = {{.base = 0x03FC0, .stride = 4}};
constexpr CounterRow kSizes[] = {
    {.base = 0x040A4}, {.base = 0x040A8}, {.base = 0x040AC}, {.base = 0x040B0}, {.base = 0x040B4},
    {.base = 0x040B8}, {.base = 0x0CF90}, {.base = 0x040C0}, {.base = 0x040C4}, {.base = 0x040D0},
    {.base = 0x040D4}, {.base = 0x040D8}, {.base = 0x040DC}, {.base = 0x040E0}, {.base = 0x040E4},
    {.base = 0x040E8}, {.base = 0x040EC}, {.base = 0x040F0}, {.base = 0x040F4}, {.base = 0x04120},
};
constexpr CounterRow kPerQueue[] = {
    {.base = 0x01030, .stride = 0x40},
    {.base = 0x06030, .stride = 0x40},
    {.base = 0x01034, .stride = 0x40, .of = CounterOf::kLater},
    {.base = 0x01038, .stride = 0x40, .of = CounterOf::kLater},
    {.base = 0x08700, .stride = 8, .of = CounterOf::kLater},
    {.base = 0x08704, .stride = 8, .of = CounterOf::kLater},
    {.base = 0x01430, .stride = 0x40, .of = CounterOf::kLater},
    {.base = 0x01034, .stride = 0x40, .of = CounterOf::kNotLater},
    {.base = 0x06034, .stride = 0x40, .of = CounterOf::kNotLater},
};

template <std::size_t N>
constexpr CounterBlock Block(const CounterRow (&rows)[N], std::uint32_t repeat) {
  return {.rows = rows, .count = N, .repeat = repeat};
}

constexpr CounterBlock kCounterBlocks[] = {
    Block(kTotals, 1),
    Block(kMissed, 8),
    Block(kErrors, 1),
    Block(kPausePerClass, 8),
    Block(kPriorityXonToXoff, 8),
    Block(kFrames, 1),
    Block(kNoBuffer, 8),
    Block(kSizes, 1),
    Block(kPerQueue, 16),
};

bool CountedOn(CounterOf of, lan10g_mac_type type) {
  switch (of) {
    case CounterOf::kAll:
      return true;
    case CounterOf::kFirst:
      return type == lan10g_mac_dorran;
    case CounterOf::kNotLater:
      return type < lan10g_mac_velnik;
    case CounterOf::kLater:
      return type >= lan10g_mac_velnik;
  }
  return false;
}

// The PHY registers of MDIO device 3 that count on the copper generations.
constexpr std::uint32_t kPhyCounterDevice = 3;
constexpr std::uint32_t kPhyCounters[] = {0xE810, 0xE811, 0xE820, 0xE821};

}  // namespace

std::int32_t lan10g_clear_hw_cntrs_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  // The statistics registers clear when read.
  for (const CounterBlock& block : kCounterBlocks) {
    for (std::uint32_t k = 0; k < block.repeat; ++k) {
      for (std::size_t r = 0; r < block.count; ++r) {
        const CounterRow& row = block.rows[r];
        if (CountedOn(row.of, hw->mac.type)) (void)lan10g_read_reg(hw, row.base + row.stride * k);
      }
    }
  }
  const bool copper_generation = hw->mac.type == lan10g_mac_orvik || hw->mac.type == lan10g_mac_tessal;
  if (copper_generation && hw->mac.reduced_platform == 0) {
    // The reads below go on whatever the identification found.
    if (hw->phy.id == 0) (void)lan10g_identify_phy(hw);
    if (hw->phy.ops.read_phy_reg != nullptr) {
      for (const std::uint32_t reg : kPhyCounters) {
        std::uint16_t value = 0;
        (void)hw->phy.ops.read_phy_reg(hw, reg, kPhyCounterDevice, &value);  // the value is the count cleared
      }
    }
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t low = lan10g_read_reg(hw, LAN10G_RAL(0));
  const std::uint32_t high = lan10g_read_reg(hw, LAN10G_RAH(0));
  for (int i = 0; i < 4; ++i) addr[i] = static_cast<std::uint8_t>(low >> (8 * i));
  for (int i = 0; i < 2; ++i) addr[4 + i] = static_cast<std::uint8_t>(high >> (8 * i));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_bus_info_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_decode_pcie_link_status(hw, lan10g_read_pci_cfg_word(hw, LAN10G_PCI_LINK_STATUS));
  return LAN10G_SUCCESS;
}

namespace {

struct LinkCode {
  std::uint16_t code;
  std::uint32_t value;
};
constexpr std::uint16_t kLinkWidthMask = 0x03F0;
constexpr LinkCode kLinkWidths[] = {{0x10, 1}, {0x20, 2}, {0x40, 4}, {0x80, 8}};
constexpr std::uint16_t kLinkSpeedMask = 0x000F;
constexpr LinkCode kLinkSpeeds[] = {{1, 2500}, {2, 5000}, {3, 8000}};

// The value of a code, 0 for a code not in the table.
template <std::size_t N>
std::uint32_t Decode(const LinkCode (&codes)[N], std::uint16_t code) {
  for (const LinkCode& entry : codes) {
    if (entry.code == code) return entry.value;
  }
  return 0;
}

}  // namespace

void lan10g_decode_pcie_link_status(lan10g_hw* hw, std::uint16_t link_status) {
  hw->bus.type = LAN10G_BUS_TYPE_PCI_EXPRESS;
  hw->bus.width = Decode(kLinkWidths, static_cast<std::uint16_t>(link_status & kLinkWidthMask));
  hw->bus.speed = Decode(kLinkSpeeds, static_cast<std::uint16_t>(link_status & kLinkSpeedMask));
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
}

void lan10g_set_lan_id_multi_port_pcie(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t status = lan10g_read_reg(hw, LAN10G_STATUS);
  hw->bus.function = static_cast<std::uint16_t>((status & LAN10G_STATUS_LAN_ID) >> 2);
  hw->bus.port_index = hw->bus.function;
  if ((lan10g_read_reg(hw, LAN10G_FACTPS) & LAN10G_FACTPS_LAN_SWAP) != 0) hw->bus.function ^= 1;
}

std::int32_t lan10g_stop_adapter_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  hw->is_stopped = 1;
  lan10g_write_reg(hw, LAN10G_RXCTRL, 0);
  lan10g_write_reg(hw, LAN10G_EIMC, 0xFFFFFFFF);
  (void)lan10g_read_reg(hw, LAN10G_EICR);  // pending causes go
  for (std::uint32_t q = 0; q < hw->mac.tx_queue_count; ++q) {
    lan10g_write_reg(hw, LAN10G_TXDCTL(q), LAN10G_TXDCTL_SWFLUSH);
  }
  for (std::uint32_t q = 0; q < hw->mac.rx_queue_count; ++q) {
    const std::uint32_t rxdctl = lan10g_read_reg(hw, LAN10G_RXDCTL(q));
    lan10g_write_reg(hw, LAN10G_RXDCTL(q), (rxdctl & ~LAN10G_RXDCTL_ENABLE) | LAN10G_RXDCTL_SWFLUSH);
  }
  lan10g_write_flush(hw);
  lan10g_msec_delay(2);
  return lan10g_disable_pcie_master(hw);
}

std::int32_t lan10g_disable_pcie_master(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE);
  if ((lan10g_read_reg(hw, LAN10G_STATUS) & LAN10G_STATUS_GIO_ENABLED) == 0) return LAN10G_SUCCESS;
  for (std::uint32_t i = 0; i < lan10g_polls.master_disable; ++i) {
    lan10g_usec_delay(100);
    if ((lan10g_read_reg(hw, LAN10G_STATUS) & LAN10G_STATUS_GIO_ENABLED) == 0) return LAN10G_SUCCESS;
  }
  LAN10G_DIAG("%s: GIO Master Disable bit didn't clear - requesting resets\n");
  hw->mac.reset_flags |= LAN10G_RESET_TWICE;
  const std::uint32_t polls = lan10g_pcie_timeout_poll_time(hw);
  for (std::uint32_t i = 0; i < polls; ++i) {
    lan10g_usec_delay(100);
    if ((lan10g_read_pci_cfg_word(hw, LAN10G_PCI_DEVICE_STATUS) & LAN10G_PCI_DEVICE_STATUS_PENDING) == 0) {
      return LAN10G_SUCCESS;
    }
  }
  LAN10G_DIAG("%s: PCIe transaction pending bit also did not clear.\n");
  return LAN10G_ERR_MASTER_REQUESTS_PENDING;
}

namespace {

struct CompletionTimeout {
  std::uint16_t range;
  std::uint32_t polls;  // of 100 us
};
constexpr CompletionTimeout kCompletionTimeouts[] = {
    {6, 1300}, {9, 5200}, {10, 20000}, {13, 80000}, {14, 34000},
};
constexpr std::uint32_t kDefaultCompletionTimeout = 800;  // range 0 and every range not above

}  // namespace

std::uint32_t lan10g_pcie_timeout_poll_time(lan10g_hw* hw) {
  const std::uint16_t range =
      lan10g_read_pci_cfg_word(hw, LAN10G_PCI_DEVICE_CONTROL2) & LAN10G_PCI_COMPLETION_TIMEOUT_MASK;
  std::uint32_t polls = kDefaultCompletionTimeout;
  for (const CompletionTimeout& entry : kCompletionTimeouts) {
    if (entry.range == range) polls = entry.polls;
  }
  return polls * 11 / 10;
}

namespace {

// The LED control register with LED `index`'s byte set to `mode`, its other
// bits (blink among them) cleared when `clear` says so.
std::uint32_t LedMode(std::uint32_t ledctl, std::uint32_t index, std::uint32_t clear, std::uint32_t mode) {
  const std::uint32_t shift = 8 * index;
  return (ledctl & ~(clear << shift)) | (mode << shift);
}

// The AUTOC write of LED blinking and of the flow-control set-up. The second
// generation, with its link firmware enabled, holds the MAC register
// resource around it; after the write comes a flush (blink start) or, on
// the second generation, a restart of its link pipeline. 0, or -16 when the
// resource is refused (nothing written).
enum class AfterAutoc { kFlush, kRestartPipeline };
std::int32_t WriteAutoc(lan10g_hw* hw, std::uint32_t autoc, AfterAutoc after) {
  const bool velnik = hw->mac.type == lan10g_mac_velnik;
  const bool firmware = velnik && lan10g_verify_lesm_fw_enabled_velnik(hw) != 0;
  if (firmware && lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR) != LAN10G_SUCCESS) {
    return LAN10G_ERR_SWFW_SYNC;
  }
  lan10g_write_reg(hw, LAN10G_AUTOC, autoc);
  if (after == AfterAutoc::kFlush) lan10g_write_flush(hw);
  // The link comes when the partner answers: a restart that saw none yet is
  // not the caller's failure.
  if (after == AfterAutoc::kRestartPipeline && velnik) (void)lan10g_reset_pipeline_velnik(hw);
  if (firmware) lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_MAC_CSR);
  return LAN10G_SUCCESS;
}

}  // namespace

namespace {

std::int32_t SetLedMode(lan10g_hw* hw, std::uint32_t index, std::uint32_t mode) {
  if (index >= LAN10G_LED_COUNT) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t ledctl = lan10g_read_reg(hw, LAN10G_LEDCTL);
  lan10g_write_reg(hw, LAN10G_LEDCTL, LedMode(ledctl, index, LAN10G_LED_MODE_MASK, mode));
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_led_on_generic(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  return SetLedMode(hw, index, LAN10G_LED_ON);
}

std::int32_t lan10g_led_off_generic(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  return SetLedMode(hw, index, LAN10G_LED_OFF);
}

std::int32_t lan10g_blink_led_start_generic(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  if (index >= LAN10G_LED_COUNT) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  const std::uint32_t ledctl = lan10g_read_reg(hw, LAN10G_LEDCTL);
  std::uint32_t speed = 0;
  bool link_up = false;
  (void)lan10g_check_link(hw, &speed, &link_up, false);  // a link not reported counts as down
  if (!link_up) {
    // The link must be up to blink: force it, and restart negotiation.
    const std::int32_t status =
        WriteAutoc(hw, autoc | LAN10G_AUTOC_FORCE_LINK_UP | LAN10G_AUTOC_AN_RESTART, AfterAutoc::kFlush);
    if (status != LAN10G_SUCCESS) return status;
    lan10g_msec_delay(10);
  }
  lan10g_write_reg(hw, LAN10G_LEDCTL, LedMode(ledctl, index, LAN10G_LED_MODE_MASK, LAN10G_LED_BLINK));
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_blink_led_stop_generic(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  if (index >= LAN10G_LED_COUNT) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t autoc = lan10g_read_reg(hw, LAN10G_AUTOC);
  const std::uint32_t ledctl = lan10g_read_reg(hw, LAN10G_LEDCTL);
  const std::int32_t status =
      WriteAutoc(hw, (autoc & ~LAN10G_AUTOC_FORCE_LINK_UP) | LAN10G_AUTOC_AN_RESTART, AfterAutoc::kRestartPipeline);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_write_reg(hw, LAN10G_LEDCTL,
                   LedMode(ledctl, index, LAN10G_LED_MODE_MASK | LAN10G_LED_BLINK, LAN10G_LED_LINK_ACTIVE));
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_disable_sec_rx_path_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  SetBits(hw, LAN10G_SECRXCTRL, LAN10G_SECRXCTRL_RX_DISABLE);
  for (std::uint32_t i = 0; i < lan10g_polls.sec_rx_ready; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_SECRXSTAT) & LAN10G_SECRXSTAT_READY) != 0) return LAN10G_SUCCESS;
    lan10g_usec_delay(1000);
  }
  // Reception goes on regardless; the caller is told only through the trace.
  LAN10G_DIAG("%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n");
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_enable_sec_rx_path_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  ClearBits(hw, LAN10G_SECRXCTRL, LAN10G_SECRXCTRL_RX_DISABLE);
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_enable_rx_dma_generic(lan10g_hw* hw, std::uint32_t regval) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_RXCTRL, regval);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_get_device_caps_generic(lan10g_hw* hw, std::uint16_t* caps) {
  LAN10G_TRACE_ENTER();
  if (caps == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  // Callers test bits of the word: an unread one grants nothing, whatever
  // the caller's variable held before.
  std::uint16_t word = 0;
  const std::int32_t status = lan10g_read_eeprom(hw, LAN10G_DEVICE_CAPS_WORD, &word);
  *caps = status == LAN10G_SUCCESS ? word : 0;
  return status;
}

void lan10g_setup_packet_buffers_generic(lan10g_hw* hw, std::uint32_t num_pb, std::uint32_t headroom_kb,
                                         std::uint32_t strategy) {
  if (num_pb == 0) num_pb = 1;
  // The registers hold eight classes, and the headroom comes out of the
  // buffer: a request beyond either is refused whole.
  if (num_pb > LAN10G_TRAFFIC_CLASSES || headroom_kb > hw->mac.rx_buffer_kb) return;
  std::uint32_t size_kb = hw->mac.rx_buffer_kb - headroom_kb;
  std::uint32_t i = 0;
  if (strategy == LAN10G_PB_STRATEGY_WEIGHTED) {
    const std::uint32_t larger = num_pb / 2;
    const std::uint32_t larger_kb = (size_kb * 5) / (num_pb * 4);
    for (; i < larger; ++i) lan10g_write_reg(hw, LAN10G_RXPBSIZE(i), larger_kb << 10);
    size_kb -= larger_kb * larger;
  }
  if (strategy == LAN10G_PB_STRATEGY_EQUAL || strategy == LAN10G_PB_STRATEGY_WEIGHTED) {
    const std::uint32_t each_kb = size_kb / (num_pb - i);
    for (; i < num_pb; ++i) lan10g_write_reg(hw, LAN10G_RXPBSIZE(i), each_kb << 10);
  }
  const std::uint32_t tx_bytes = LAN10G_TX_PACKET_BUFFER_BYTES / num_pb;
  const std::uint32_t tx_threshold_kb = (tx_bytes >> 10) - 10;
  for (i = 0; i < num_pb; ++i) {
    lan10g_write_reg(hw, LAN10G_TXPBSIZE(i), tx_bytes);
    lan10g_write_reg(hw, LAN10G_TXPBTHRESH(i), tx_threshold_kb);
  }
  for (; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    lan10g_write_reg(hw, LAN10G_RXPBSIZE(i), 0);
    lan10g_write_reg(hw, LAN10G_TXPBSIZE(i), 0);
    lan10g_write_reg(hw, LAN10G_TXPBTHRESH(i), 0);
  }
}

void lan10g_clear_tx_pending(lan10g_hw* hw) {
  // Only after a bus-master disable that did not complete.
  if ((hw->mac.reset_flags & LAN10G_RESET_TWICE) == 0) return;
  const std::uint32_t hlreg0 = lan10g_read_reg(hw, LAN10G_HLREG0);
  const std::uint32_t gcr_ext = lan10g_read_reg(hw, LAN10G_GCR_EXT);
  // In loopback the pending transmit buffers drain without reaching the wire.
  lan10g_write_reg(hw, LAN10G_HLREG0, hlreg0 | LAN10G_HLREG0_LOOPBACK);
  lan10g_write_reg(hw, LAN10G_GCR_EXT, gcr_ext | LAN10G_GCR_EXT_BUFFERS_CLEAR);
  lan10g_write_flush(hw);
  lan10g_usec_delay(20);
  lan10g_write_reg(hw, LAN10G_GCR_EXT, gcr_ext);
  lan10g_write_reg(hw, LAN10G_HLREG0, hlreg0);
}

// ---- MAC reset steps the generations share ----
bool lan10g_issue_mac_reset(lan10g_hw* hw, std::uint32_t reset) {
  constexpr std::uint32_t kResetBits = LAN10G_CTRL_RST | LAN10G_CTRL_LNK_RST;
  lan10g_write_reg(hw, LAN10G_CTRL, lan10g_read_reg(hw, LAN10G_CTRL) | reset);
  lan10g_write_flush(hw);
  for (std::uint32_t i = 0; i < lan10g_polls.mac_reset; ++i) {
    lan10g_usec_delay(1);
    if ((lan10g_read_reg(hw, LAN10G_CTRL) & kResetBits) == 0) return true;
  }
  return false;
}

void lan10g_reset_mac_addrs(lan10g_hw* hw) {
  (void)lan10g_get_mac_addr(hw, hw->mac.permanent_addr);  // the generic read cannot fail
  hw->mac.rar_count = 128;
  (void)lan10g_init_rx_addrs(hw);  // cannot fail

  // A valid storage address takes the last receive-address entry.
  (void)lan10g_get_san_mac_addr(hw, hw->mac.storage_addr);  // an unusable one is not valid
  if (lan10g_validate_mac_addr(hw->mac.storage_addr) == LAN10G_SUCCESS) {
    const std::uint32_t index = hw->mac.rar_count - 1;
    (void)lan10g_set_rar(hw, index, hw->mac.storage_addr, 0, LAN10G_RAH_AV);  // in range, pool 0
    hw->mac.san_rar_index = static_cast<std::uint8_t>(index);
    --hw->mac.rar_count;
  }
  (void)lan10g_get_wwn_prefix(hw, &hw->mac.node_name_prefix, &hw->mac.port_name_prefix);  // absent ones read 0xFFFF
}

void lan10g_get_rx_up2tc_map_generic(lan10g_hw* hw, std::uint8_t* map) {
  const std::uint32_t up2tc = lan10g_read_reg(hw, LAN10G_RTRUP2TC);
  for (std::uint32_t i = 0; i < 8; ++i) map[i] = static_cast<std::uint8_t>((up2tc >> (3 * i)) & 0x7);
}

namespace {

constexpr std::uint32_t kLinksSpeeds[] = {0, LAN10G_SPEED_100_FULL, LAN10G_SPEED_1GB_FULL, LAN10G_SPEED_10GB_FULL};

}  // namespace

std::int32_t lan10g_check_mac_link_generic(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                           bool wait_to_complete) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t links_first = lan10g_read_reg(hw, LAN10G_LINKS);
  std::uint32_t links = lan10g_read_reg(hw, LAN10G_LINKS);
  if (links_first != links) LAN10G_DIAG("%s: LINKS changed from %08X to %08X\n", links_first, links);
  if (wait_to_complete) {
    *link_up = false;
    for (std::uint32_t i = 0; i < lan10g_polls.link_up; ++i) {
      if ((links & LAN10G_LINKS_UP) != 0) {
        *link_up = true;
        break;
      }
      lan10g_msec_delay(100);
      links = lan10g_read_reg(hw, LAN10G_LINKS);
    }
  } else {
    *link_up = (links & LAN10G_LINKS_UP) != 0;
  }
  *speed = kLinksSpeeds[(links >> LAN10G_LINKS_SPEED_SHIFT) & 0x3];
  return LAN10G_SUCCESS;
}

// ---- flow control ----
namespace {

// A PHY register through the PHY table; a slot the generation left empty is
// not called and the value stays 0.
std::uint16_t ReadPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device) {
  std::uint16_t value = 0;
  // A failed read leaves what the read left: the abilities are taken as read.
  if (hw->phy.ops.read_phy_reg != nullptr) (void)hw->phy.ops.read_phy_reg(hw, reg, device, &value);
  return value;
}

bool IsFiber(lan10g_media media) { return media == lan10g_media_fiber || media == lan10g_media_fiber_multispeed; }

// The link now, without waiting; a link nobody reports is down.
void LinkNow(lan10g_hw* hw, std::uint32_t* speed, bool* link_up) {
  *speed = 0;
  *link_up = false;
  (void)lan10g_check_link(hw, speed, link_up, false);  // its status says no more than link_up
}

}  // namespace

std::int32_t lan10g_setup_fc(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->fc.ieee_strict != 0 && hw->fc.mode_wanted == lan10g_fc_rx_pause) {
    LAN10G_DIAG("%s: lan10g_fc_rx_pause not valid in strict IEEE mode\n");
    return LAN10G_ERR_INVALID_LINK_SETTINGS;
  }
  if (hw->fc.mode_wanted == lan10g_fc_default) hw->fc.mode_wanted = lan10g_fc_full;

  const lan10g_media media = hw->phy.media;
  std::uint32_t reg = 0;
  std::uint32_t reg_bp = 0;
  std::uint16_t reg_cu = 0;
  if (IsFiber(media) || media == lan10g_media_backplane) {
    reg = lan10g_read_reg(hw, LAN10G_PCS1GANA);
    reg_bp = lan10g_read_reg(hw, LAN10G_AUTOC);
  } else if (media == lan10g_media_copper) {
    reg_cu = ReadPhy(hw, LAN10G_MDIO_AUTO_NEG_ADVT, LAN10G_MDIO_AUTO_NEG_DEV);
  }

  constexpr std::uint32_t kPcsBoth = LAN10G_PCS1GANA_SYM_PAUSE | LAN10G_PCS1GANA_ASM_PAUSE;
  constexpr std::uint32_t kAutocBoth = LAN10G_AUTOC_SYM_PAUSE | LAN10G_AUTOC_ASM_PAUSE;
  constexpr std::uint16_t kCopperBoth = LAN10G_TAF_SYM_PAUSE | LAN10G_TAF_ASM_PAUSE;
  switch (hw->fc.mode_wanted) {
    case lan10g_fc_none:
      reg &= ~kPcsBoth;
      if (media == lan10g_media_backplane) reg_bp &= ~kAutocBoth;
      if (media == lan10g_media_copper) reg_cu &= static_cast<std::uint16_t>(~kCopperBoth);
      break;
    case lan10g_fc_tx_pause:
      reg = (reg | LAN10G_PCS1GANA_ASM_PAUSE) & ~LAN10G_PCS1GANA_SYM_PAUSE;
      if (media == lan10g_media_backplane) reg_bp = (reg_bp | LAN10G_AUTOC_ASM_PAUSE) & ~LAN10G_AUTOC_SYM_PAUSE;
      if (media == lan10g_media_copper) {
        reg_cu = static_cast<std::uint16_t>((reg_cu | LAN10G_TAF_ASM_PAUSE) & ~LAN10G_TAF_SYM_PAUSE);
      }
      break;
    case lan10g_fc_rx_pause:  // asymmetric receive pause is not advertised: both bits
    case lan10g_fc_full:
      reg |= kPcsBoth;
      if (media == lan10g_media_backplane) reg_bp |= kAutocBoth;
      if (media == lan10g_media_copper) reg_cu |= kCopperBoth;
      break;
    default:
      LAN10G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN10G_ERR_CONFIG;
  }

  if (hw->mac.type != lan10g_mac_tessal && hw->mac.type != lan10g_mac_orvik) {
    lan10g_write_reg(hw, LAN10G_PCS1GANA, reg);
    std::uint32_t pcs1glctl = lan10g_read_reg(hw, LAN10G_PCS1GLCTL);
    if (hw->fc.ieee_strict != 0) pcs1glctl &= ~LAN10G_PCS1GLCTL_AN_TIMEOUT_ENABLE;
    lan10g_write_reg(hw, LAN10G_PCS1GLCTL, pcs1glctl);
    LAN10G_DIAG("%s: Set up FC; PCS1GLCTL = 0x%08X\n", pcs1glctl);
  }

  if (media == lan10g_media_backplane) {
    reg_bp |= LAN10G_AUTOC_AN_RESTART;
    // The pipeline restarts with the mode software last wrote: this one, or
    // the restart would put the old pause advertisement back.
    if (hw->mac.type == lan10g_mac_velnik) hw->mac.last_autoc = reg_bp & ~LAN10G_AUTOC_AN_RESTART;
    const std::int32_t status = WriteAutoc(hw, reg_bp, AfterAutoc::kRestartPipeline);
    if (status != LAN10G_SUCCESS) return status;
  } else if (media == lan10g_media_copper && lan10g_device_supports_autoneg_fc(hw)) {
    if (hw->phy.ops.write_phy_reg != nullptr) {
      // A failed write leaves the PHY's advertisement; negotiation tells.
      (void)hw->phy.ops.write_phy_reg(hw, LAN10G_MDIO_AUTO_NEG_ADVT, LAN10G_MDIO_AUTO_NEG_DEV, reg_cu);
    }
  }
  LAN10G_DIAG("%s: Set up FC; LAN10G_AUTOC = 0x%08X\n", reg_bp);
  return LAN10G_SUCCESS;
}

bool lan10g_device_supports_autoneg_fc(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  bool supported = false;
  switch (hw->phy.media) {
    case lan10g_media_fiber:
    case lan10g_media_fiber_multispeed: {
      std::uint32_t speed = 0;
      bool link_up = false;
      LinkNow(hw, &speed, &link_up);
      // Pause is negotiated on fiber only at 1 Gb/s.
      supported = !link_up || speed == LAN10G_SPEED_1GB_FULL;
      break;
    }
    case lan10g_media_backplane:
      supported = true;
      break;
    case lan10g_media_copper:
      supported = lan10g_device_id_has(hw->device_id, LAN10G_ID_AUTONEG_FC_COPPER);
      break;
    default:
      break;
  }
  if (!supported) LAN10G_DIAG("%s: Device %x does not support flow control autoneg", hw->device_id);
  return supported;
}

std::int32_t lan10g_fc_enable_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->fc.pause_quanta == 0) return LAN10G_ERR_INVALID_LINK_SETTINGS;

  // Resolve first: the marks must hold for the mode that will be programmed.
  lan10g_fc_autoneg(hw);
  const bool sends_pause = (hw->fc.mode_in_force & lan10g_fc_tx_pause) != 0;
  if (!lan10g_fc_water_marks_valid(hw)) {
    LAN10G_DIAG("%s: Invalid water mark configuration\n");
    return LAN10G_ERR_INVALID_LINK_SETTINGS;
  }

  std::uint32_t mflcn = lan10g_read_reg(hw, LAN10G_MFLCN) & ~LAN10G_MFLCN_CLEARED;
  std::uint32_t fccfg = lan10g_read_reg(hw, LAN10G_FCCFG) & ~LAN10G_FCCFG_CLEARED;
  switch (hw->fc.mode_in_force) {
    case lan10g_fc_none:
      break;
    case lan10g_fc_rx_pause:
      mflcn |= LAN10G_MFLCN_RFCE;
      break;
    case lan10g_fc_tx_pause:
      fccfg |= LAN10G_FCCFG_TFCE_802_3X;
      break;
    case lan10g_fc_full:
      mflcn |= LAN10G_MFLCN_RFCE;
      fccfg |= LAN10G_FCCFG_TFCE_802_3X;
      break;
    default:
      LAN10G_DIAG("%s: Flow control param set incorrectly\n");
      return LAN10G_ERR_CONFIG;
  }
  lan10g_write_reg(hw, LAN10G_MFLCN, mflcn | LAN10G_MFLCN_PMCF);
  lan10g_write_reg(hw, LAN10G_FCCFG, fccfg);

  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    if (sends_pause && hw->fc.xoff_kb[i] != 0) {
      lan10g_write_reg(hw, LAN10G_FCRTL(i), (hw->fc.xon_kb[i] << 10) | LAN10G_FCRT_ENABLE);
      lan10g_write_reg(hw, LAN10G_FCRTH(i), (hw->fc.xoff_kb[i] << 10) | LAN10G_FCRT_ENABLE);
    } else {
      // No pause from this class: the high mark sits just under its buffer.
      lan10g_write_reg(hw, LAN10G_FCRTL(i), 0);
      lan10g_write_reg(hw, LAN10G_FCRTH(i), lan10g_read_reg(hw, LAN10G_RXPBSIZE(i)) - 32);
    }
  }
  lan10g_fc_write_pause_times(hw);
  return LAN10G_SUCCESS;
}

bool lan10g_fc_water_marks_valid(const lan10g_hw* hw) {
  if ((hw->fc.mode_in_force & lan10g_fc_tx_pause) == 0) return true;
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    if (hw->fc.xoff_kb[i] == 0) continue;
    if (hw->fc.xon_kb[i] == 0 || hw->fc.xon_kb[i] >= hw->fc.xoff_kb[i]) return false;
  }
  return true;
}

void lan10g_fc_write_pause_times(lan10g_hw* hw) {
  const std::uint32_t timer = hw->fc.pause_quanta * 0x00010001u;  // the time for both classes of a register
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES / 2; ++i) lan10g_write_reg(hw, LAN10G_FCTTV(i), timer);
  lan10g_write_reg(hw, LAN10G_FCRTV, hw->fc.pause_quanta / 2u);
}

void lan10g_fc_autoneg(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = LAN10G_ERR_FC_NOT_NEGOTIATED;
  std::uint32_t speed = 0;
  bool link_up = false;
  if (hw->fc.fc_autoneg_off != 0) {
    LAN10G_DIAG("%s: Flow control autoneg is disabled");
  } else {
    LinkNow(hw, &speed, &link_up);
    if (!link_up) {
      LAN10G_DIAG("%s: The link is down");
    } else if (IsFiber(hw->phy.media)) {
      if (speed == LAN10G_SPEED_1GB_FULL) status = lan10g_fc_autoneg_fiber(hw);
    } else if (hw->phy.media == lan10g_media_backplane) {
      status = lan10g_fc_autoneg_backplane(hw);
    } else if (hw->phy.media == lan10g_media_copper) {
      if (lan10g_device_supports_autoneg_fc(hw)) status = lan10g_fc_autoneg_copper(hw);
    }
  }
  if (status == LAN10G_SUCCESS) {
    hw->fc.fc_from_autoneg = 1;
  } else {
    hw->fc.fc_from_autoneg = 0;
    hw->fc.mode_in_force = hw->fc.mode_wanted;
  }
}

std::int32_t lan10g_fc_autoneg_fiber(lan10g_hw* hw) {
  const std::uint32_t pcs_status = lan10g_read_reg(hw, LAN10G_PCS1GLSTA);
  if ((pcs_status & LAN10G_PCS1GLSTA_AN_COMPLETE) == 0 || (pcs_status & LAN10G_PCS1GLSTA_AN_TIMED_OUT) != 0) {
    LAN10G_DIAG("%s: Auto-Negotiation did not complete or timed out");
    return LAN10G_ERR_FC_NOT_NEGOTIATED;
  }
  const std::uint32_t local = lan10g_read_reg(hw, LAN10G_PCS1GANA);
  const std::uint32_t partner = lan10g_read_reg(hw, LAN10G_PCS1GANLP);
  return lan10g_negotiate_fc(hw, local, partner, LAN10G_PCS1GANA_SYM_PAUSE, LAN10G_PCS1GANA_ASM_PAUSE,
                             LAN10G_PCS1GANA_SYM_PAUSE, LAN10G_PCS1GANA_ASM_PAUSE);
}

std::int32_t lan10g_fc_autoneg_backplane(lan10g_hw* hw) {
  if ((lan10g_read_reg(hw, LAN10G_LINKS) & LAN10G_LINKS_KX_AN_COMPLETE) == 0) {
    LAN10G_DIAG("%s: Auto-Negotiation did not complete");
    return LAN10G_ERR_FC_NOT_NEGOTIATED;
  }
  if (hw->mac.type == lan10g_mac_velnik && (lan10g_read_reg(hw, LAN10G_LINKS2) & LAN10G_LINKS2_AN_SUPPORTED) == 0) {
    LAN10G_DIAG("%s: Link partner is not AN enabled");
    return LAN10G_ERR_FC_NOT_NEGOTIATED;
  }
  const std::uint32_t local = lan10g_read_reg(hw, LAN10G_AUTOC);
  const std::uint32_t partner = lan10g_read_reg(hw, LAN10G_ANLP1);
  return lan10g_negotiate_fc(hw, local, partner, LAN10G_AUTOC_SYM_PAUSE, LAN10G_AUTOC_ASM_PAUSE,
                             LAN10G_ANLP1_SYM_PAUSE, LAN10G_ANLP1_ASM_PAUSE);
}

std::int32_t lan10g_fc_autoneg_copper(lan10g_hw* hw) {
  const std::uint16_t local = ReadPhy(hw, LAN10G_MDIO_AUTO_NEG_ADVT, LAN10G_MDIO_AUTO_NEG_DEV);
  const std::uint16_t partner = ReadPhy(hw, LAN10G_MDIO_AUTO_NEG_LP, LAN10G_MDIO_AUTO_NEG_DEV);
  return lan10g_negotiate_fc(hw, local, partner, LAN10G_TAF_SYM_PAUSE, LAN10G_TAF_ASM_PAUSE, LAN10G_TAF_SYM_PAUSE,
                             LAN10G_TAF_ASM_PAUSE);
}

std::int32_t lan10g_negotiate_fc(lan10g_hw* hw, std::uint32_t adv_reg, std::uint32_t lp_reg, std::uint32_t adv_sym,
                                 std::uint32_t adv_asm, std::uint32_t lp_sym, std::uint32_t lp_asm) {
  if (adv_reg == 0 || lp_reg == 0) {
    LAN10G_DIAG("%s: Local or link partner's advertised flow control settings are NULL. Local: %x, link partner: %x\n",
                adv_reg, lp_reg);
    return LAN10G_ERR_FC_NOT_NEGOTIATED;
  }
  const bool local_sym = (adv_reg & adv_sym) != 0;
  const bool local_asm = (adv_reg & adv_asm) != 0;
  const bool partner_sym = (lp_reg & lp_sym) != 0;
  const bool partner_asm = (lp_reg & lp_asm) != 0;
  if (local_sym && partner_sym) {
    // Both pause: full unless the user asked for receive pause only.
    if (hw->fc.mode_wanted == lan10g_fc_full) {
      hw->fc.mode_in_force = lan10g_fc_full;
      LAN10G_DIAG("%s: Flow Control = FULL.\n");
    } else {
      hw->fc.mode_in_force = lan10g_fc_rx_pause;
      LAN10G_DIAG("%s: Flow Control=RX PAUSE frames only\n");
    }
  } else if (!local_sym && local_asm && partner_sym && partner_asm) {
    hw->fc.mode_in_force = lan10g_fc_tx_pause;
    LAN10G_DIAG("%s: Flow Control = TX PAUSE frames only.\n");
  } else if (local_sym && local_asm && !partner_sym && partner_asm) {
    hw->fc.mode_in_force = lan10g_fc_rx_pause;
    LAN10G_DIAG("%s: Flow Control = RX PAUSE frames only.\n");
  } else {
    hw->fc.mode_in_force = lan10g_fc_none;
    LAN10G_DIAG("%s: Flow Control = NONE.\n");
  }
  return LAN10G_SUCCESS;
}

// ---- semaphores ----

namespace {
constexpr std::uint32_t kSemaphorePollUs = 50;
constexpr std::uint32_t kSwfwRetryMs = 5;
}  // namespace

std::int32_t lan10g_acquire_swfw_sync(lan10g_hw* hw, std::uint16_t mask) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t bits = std::uint32_t{mask} | std::uint32_t{mask} << LAN10G_SWFW_FW_SHIFT;
  for (std::uint32_t attempt = 0; attempt < lan10g_polls.swfw_sync; ++attempt) {
    if (lan10g_get_eeprom_semaphore(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
    const std::uint32_t swfw = lan10g_read_reg(hw, LAN10G_SW_FW_SYNC);
    if ((swfw & bits) == 0) {
      lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, swfw | mask);
      lan10g_release_eeprom_semaphore(hw);
      return LAN10G_SUCCESS;
    }
    // Someone holds it: let them at the register while we wait.
    lan10g_release_eeprom_semaphore(hw);
    lan10g_msec_delay(kSwfwRetryMs);
  }
  LAN10G_DIAG("%s: Driver can't access resource, SW_FW_SYNC timeout.\n");
  return LAN10G_ERR_SWFW_SYNC;
}

void lan10g_release_swfw_sync(lan10g_hw* hw, std::uint16_t mask) {
  LAN10G_TRACE_ENTER();
  // Given back even without the semaphore: a resource left held is lost to all.
  (void)lan10g_get_eeprom_semaphore(hw);
  lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, lan10g_read_reg(hw, LAN10G_SW_FW_SYNC) & ~std::uint32_t{mask});
  lan10g_release_eeprom_semaphore(hw);
}

std::int32_t lan10g_get_eeprom_semaphore(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = LAN10G_ERR_EEPROM;
  if (hw->mac.no_semaphores == 1) return LAN10G_SUCCESS;
  // The read that finds SMBI clear takes it.
  for (std::uint32_t i = 0; i < lan10g_polls.smbi; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_SWSM) & LAN10G_SWSM_SMBI) == 0) {
      status = LAN10G_SUCCESS;
      break;
    }
    lan10g_usec_delay(kSemaphorePollUs);
  }
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: Driver can't access the Eeprom - SMBI Semaphore not granted.\n");
    // An instance that went away may have left it set: clear it, look once more.
    lan10g_release_eeprom_semaphore(hw);
    lan10g_usec_delay(kSemaphorePollUs);
    if ((lan10g_read_reg(hw, LAN10G_SWSM) & LAN10G_SWSM_SMBI) == 0) status = LAN10G_SUCCESS;
  }
  if (status != LAN10G_SUCCESS) {
    LAN10G_DIAG("%s: Software semaphore SMBI between device drivers not granted.\n");
    return LAN10G_ERR_EEPROM;
  }
  for (std::uint32_t i = 0; i < lan10g_polls.swesmbi; ++i) {
    lan10g_write_reg(hw, LAN10G_SWSM, lan10g_read_reg(hw, LAN10G_SWSM) | LAN10G_SWSM_SWESMBI);
    if ((lan10g_read_reg(hw, LAN10G_SWSM) & LAN10G_SWSM_SWESMBI) != 0) return LAN10G_SUCCESS;
    lan10g_usec_delay(kSemaphorePollUs);
  }
  LAN10G_DIAG("%s: SWESMBI Software EEPROM semaphore not granted.\n");
  lan10g_release_eeprom_semaphore(hw);
  return LAN10G_ERR_EEPROM;
}

void lan10g_release_eeprom_semaphore(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->mac.no_semaphores != 0) return;
  lan10g_write_reg(hw, LAN10G_SWSM, lan10g_read_reg(hw, LAN10G_SWSM) & ~(LAN10G_SWSM_SMBI | LAN10G_SWSM_SWESMBI));
  lan10g_write_flush(hw);
}

// ---- receive address and VLAN filters ----
namespace {

std::uint32_t AddressLow(const std::uint8_t* addr) {
  return std::uint32_t{addr[0]} | std::uint32_t{addr[1]} << 8 | std::uint32_t{addr[2]} << 16 |
         std::uint32_t{addr[3]} << 24;
}
std::uint32_t AddressHigh(const std::uint8_t* addr) { return std::uint32_t{addr[4]} | std::uint32_t{addr[5]} << 8; }

// The pool's bit within its register of a low/high pair.
std::uint32_t PoolBit(std::uint32_t pool) { return 1u << (pool % 32); }

}  // namespace

void lan10g_init_filter_ops_generic(lan10g_hw* hw) {
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.set_vmdq = lan10g_set_vmdq_generic;
  mac.set_vmdq_san_mac = lan10g_set_vmdq_san_mac_generic;
  mac.clear_vmdq = lan10g_clear_vmdq_generic;
  mac.insert_mac_addr = lan10g_insert_mac_addr_generic;
  mac.set_vfta = lan10g_set_vfta_generic;
  mac.set_vlvf = lan10g_set_vlvf_generic;
  mac.clear_vfta = lan10g_clear_vfta_generic;
  mac.init_uta_tables = lan10g_init_uta_tables_generic;
  mac.set_mac_anti_spoofing = lan10g_set_mac_anti_spoofing_generic;
  mac.set_vlan_anti_spoofing = lan10g_set_vlan_anti_spoofing_generic;
}

std::int32_t lan10g_validate_mac_addr(const std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  if ((addr[0] & 0x01) != 0) {
    LAN10G_DIAG("%s: MAC address is multicast\n");
    return LAN10G_ERR_INVALID_MAC_ADDR;
  }
  if ((addr[0] | addr[1] | addr[2] | addr[3] | addr[4] | addr[5]) == 0) {
    LAN10G_DIAG("%s: MAC address is all zeros\n");
    return LAN10G_ERR_INVALID_MAC_ADDR;
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_rar_generic(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr, std::uint32_t vmdq,
                                    std::uint32_t enable_addr) {
  LAN10G_TRACE_ENTER();
  if (index >= hw->mac.rar_count) {
    LAN10G_DIAG("%s: RAR index %d is out of range.\n", static_cast<int>(index));
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  // A refused pool leaves the entry as it was rather than valid in no pool.
  const std::int32_t pool_status = lan10g_set_vmdq(hw, index, vmdq);
  if (pool_status < 0) return pool_status;
  const std::uint32_t low = AddressLow(addr);
  std::uint32_t high = (lan10g_read_reg(hw, LAN10G_RAH(index)) & LAN10G_RAH_KEPT) | AddressHigh(addr);
  if (enable_addr != 0) high |= LAN10G_RAH_AV;
  lan10g_write_reg(hw, LAN10G_RAL(index), low);
  lan10g_write_reg(hw, LAN10G_RAH(index), high);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clear_rar_generic(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  if (index >= hw->mac.rar_count) {
    LAN10G_DIAG("%s: RAR index %d is out of range.\n", static_cast<int>(index));
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  const std::uint32_t high = lan10g_read_reg(hw, LAN10G_RAH(index)) & LAN10G_RAH_KEPT;
  lan10g_write_reg(hw, LAN10G_RAL(index), 0);
  lan10g_write_reg(hw, LAN10G_RAH(index), high);
  // The entry is gone whatever its pool bits said.
  (void)lan10g_clear_vmdq(hw, index, LAN10G_CLEAR_VMDQ_ALL);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_rx_addrs_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (lan10g_validate_mac_addr(hw->mac.current_addr) != LAN10G_SUCCESS) {
    // No address of the caller's: entry 0 keeps the one the device has.
    (void)lan10g_get_mac_addr(hw, hw->mac.current_addr);
    const std::uint8_t* addr = hw->mac.current_addr;
    LAN10G_DIAG("%s:  Keeping Current RAR0 Addr =%.2X %.2X %.2X ", addr[0], addr[1], addr[2]);
    LAN10G_DIAG("%s: %.2X %.2X %.2X\n", addr[3], addr[4], addr[5]);
  } else {
    LAN10G_DIAG("%s: Overriding MAC Address in RAR[0]\n");
    const std::uint8_t* addr = hw->mac.current_addr;
    LAN10G_DIAG("%s:  New MAC Addr =%.2X %.2X %.2X ", addr[0], addr[1], addr[2]);
    LAN10G_DIAG("%s: %.2X %.2X %.2X\n", addr[3], addr[4], addr[5]);
    // Entry 0 always exists, and pool 0 is always valid.
    (void)lan10g_set_rar(hw, 0, hw->mac.current_addr, 0, LAN10G_RAH_AV);
    (void)lan10g_clear_vmdq(hw, 0, LAN10G_CLEAR_VMDQ_ALL);
  }
  hw->addr_filter.uc_overflow_promisc = 0;
  hw->addr_filter.uc_rar_used = 1;

  LAN10G_DIAG("%s: Clearing RAR[1-%d]\n", static_cast<int>(hw->mac.rar_count - 1));
  for (std::uint32_t i = 1; i < hw->mac.rar_count; ++i) {
    lan10g_write_reg(hw, LAN10G_RAL(i), 0);
    lan10g_write_reg(hw, LAN10G_RAH(i), 0);
  }

  hw->addr_filter.mc_table_used = 0;
  lan10g_write_reg(hw, LAN10G_MCSTCTRL, hw->mac.mc_hash_select);
  LAN10G_DIAG("%s:  Clearing MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mc_table_size; ++i) lan10g_write_reg(hw, LAN10G_MTA(i), 0);

  // Clearing the table cannot fail; an empty slot has no table to clear.
  (void)lan10g_init_uta_tables(hw);
  return LAN10G_SUCCESS;
}

void lan10g_add_uc_addr(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t vmdq) {
  LAN10G_TRACE_ENTER();
  LAN10G_DIAG("%s:  UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", addr[0], addr[1], addr[2], addr[3], addr[4], addr[5]);
  const std::uint32_t rar = hw->addr_filter.uc_rar_used;
  if (rar < hw->mac.rar_count) {
    // An address whose pool is refused takes no entry.
    if (lan10g_set_rar(hw, rar, addr, vmdq, LAN10G_RAH_AV) >= 0) {
      LAN10G_DIAG("%s: Added a secondary address to RAR[%d]\n", static_cast<int>(rar));
      ++hw->addr_filter.uc_rar_used;
    }
  } else {
    ++hw->addr_filter.uc_overflow_promisc;
  }
  LAN10G_DIAG("%s: lan10g_add_uc_addr Complete\n");
}

std::int32_t lan10g_update_uc_addr_list_generic(lan10g_hw* hw, std::uint8_t* addr_list, std::uint32_t addr_count,
                                                lan10g_addr_iterator next) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t old_overflow = hw->addr_filter.uc_overflow_promisc;
  // Entry 0 is the station's. A context whose entries were never set up
  // counts none in use, and no count reaches past the table.
  std::uint32_t in_use = hw->addr_filter.uc_rar_used > 0 ? hw->addr_filter.uc_rar_used - 1 : 0;
  if (hw->mac.rar_count == 0) {
    in_use = 0;
  } else if (in_use > hw->mac.rar_count - 1) {
    in_use = hw->mac.rar_count - 1;
  }
  hw->addr_filter.uc_rar_used = 1;
  hw->addr_filter.uc_overflow_promisc = 0;

  LAN10G_DIAG("%s: Clearing RAR[1-%d]\n", static_cast<int>(in_use + 1));
  for (std::uint32_t i = 1; i <= in_use; ++i) {
    lan10g_write_reg(hw, LAN10G_RAL(i), 0);
    lan10g_write_reg(hw, LAN10G_RAH(i), 0);
  }

  for (std::uint32_t i = 0; i < addr_count; ++i) {
    LAN10G_DIAG("%s:  Adding the secondary addresses:\n");
    std::uint32_t vmdq = 0;
    std::uint8_t* addr = next(hw, &addr_list, &vmdq);
    lan10g_add_uc_addr(hw, addr, vmdq);
  }

  const std::uint32_t overflow = hw->addr_filter.uc_overflow_promisc;
  if (overflow != 0 && old_overflow == 0 && hw->addr_filter.user_promisc == 0) {
    LAN10G_DIAG("%s:  Entering address overflow promisc mode\n");
    lan10g_write_reg(hw, LAN10G_FCTRL, lan10g_read_reg(hw, LAN10G_FCTRL) | LAN10G_FCTRL_UPE);
  }
  if (overflow == 0 && old_overflow != 0 && hw->addr_filter.user_promisc == 0) {
    LAN10G_DIAG("%s:  Leaving address overflow promisc mode\n");
    lan10g_write_reg(hw, LAN10G_FCTRL, lan10g_read_reg(hw, LAN10G_FCTRL) & ~LAN10G_FCTRL_UPE);
  }
  LAN10G_DIAG("%s: lan10g_update_uc_addr_list_generic Complete\n");
  return LAN10G_SUCCESS;
}

std::uint32_t lan10g_mta_vector(lan10g_hw* hw, const std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t byte4 = addr[4];
  const std::uint32_t byte5 = addr[5];
  std::uint32_t vector = 0;
  switch (hw->mac.mc_hash_select) {
    case 0:
      vector = (byte4 >> 4) | (byte5 << 4);
      break;
    case 1:
      vector = (byte4 >> 3) | (byte5 << 5);
      break;
    case 2:
      vector = (byte4 >> 2) | (byte5 << 6);
      break;
    case 3:
      vector = byte4 | (byte5 << 8);
      break;
    default:
      LAN10G_DIAG("%s: MC filter type param set incorrectly\n");
      break;
  }
  return vector & 0xFFF;
}

void lan10g_set_mta(lan10g_hw* hw, const std::uint8_t* addr) {
  LAN10G_TRACE_ENTER();
  ++hw->addr_filter.mc_table_used;
  const std::uint32_t vector = lan10g_mta_vector(hw, addr);
  LAN10G_DIAG("%s:  bit-vector = 0x%03X\n", vector);
  hw->mac.mc_table_shadow[(vector >> 5) & 0x7F] |= 1u << (vector & 0x1F);
}

std::int32_t lan10g_update_mc_addr_list_generic(lan10g_hw* hw, std::uint8_t* mc_addr_list, std::uint32_t mc_addr_count,
                                                lan10g_addr_iterator next, bool clear) {
  LAN10G_TRACE_ENTER();
  hw->addr_filter.mc_addr_count = mc_addr_count;
  hw->addr_filter.mc_table_used = 0;
  if (clear) {
    LAN10G_DIAG("%s:  Clearing MTA\n");
    std::fill(std::begin(hw->mac.mc_table_shadow), std::end(hw->mac.mc_table_shadow), 0u);
  }
  for (std::uint32_t i = 0; i < mc_addr_count; ++i) {
    LAN10G_DIAG("%s:  Adding the multicast addresses:\n");
    std::uint32_t vmdq = 0;
    lan10g_set_mta(hw, next(hw, &mc_addr_list, &vmdq));
  }
  const std::uint32_t words = std::min(hw->mac.mc_table_size, LAN10G_MC_TABLE_WORDS);
  for (std::uint32_t i = 0; i < words; ++i) lan10g_write_reg(hw, LAN10G_MTA(i), hw->mac.mc_table_shadow[i]);
  if (hw->addr_filter.mc_table_used > 0) {
    lan10g_write_reg(hw, LAN10G_MCSTCTRL, hw->mac.mc_hash_select | LAN10G_MCSTCTRL_MFE);
  }
  LAN10G_DIAG("%s: lan10g_update_mc_addr_list_generic Complete\n");
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_enable_mc_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->addr_filter.mc_table_used > 0) {
    lan10g_write_reg(hw, LAN10G_MCSTCTRL, hw->mac.mc_hash_select | LAN10G_MCSTCTRL_MFE);
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_disable_mc_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->addr_filter.mc_table_used > 0) lan10g_write_reg(hw, LAN10G_MCSTCTRL, hw->mac.mc_hash_select);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_insert_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t vmdq) {
  LAN10G_TRACE_ENTER();
  constexpr std::uint32_t kNoEmpty = 0xFFFFFFFF;
  const std::uint32_t addr_low = AddressLow(addr);
  const std::uint32_t addr_high = AddressHigh(addr);
  std::uint32_t first_empty = kNoEmpty;
  std::uint32_t rar = 0;
  for (; rar < hw->mac.rar_highest_used; ++rar) {
    const std::uint32_t high = lan10g_read_reg(hw, LAN10G_RAH(rar));
    if ((high & LAN10G_RAH_AV) == 0 && first_empty == kNoEmpty) {
      first_empty = rar;
    } else if ((high & 0xFFFF) == addr_high && lan10g_read_reg(hw, LAN10G_RAL(rar)) == addr_low) {
      break;
    }
  }

  std::int32_t status = LAN10G_SUCCESS;
  if (rar < hw->mac.rar_highest_used) {
    status = lan10g_set_vmdq(hw, rar, vmdq);
  } else if (first_empty != kNoEmpty) {
    rar = first_empty;
    status = lan10g_set_rar(hw, rar, addr, vmdq, LAN10G_RAH_AV);
  } else if (hw->mac.rar_highest_used < hw->mac.rar_count) {
    status = lan10g_set_rar(hw, rar, addr, vmdq, LAN10G_RAH_AV);
    if (status >= 0) ++hw->mac.rar_highest_used;
  } else {
    return LAN10G_ERR_INVALID_MAC_ADDR;  // the table is full
  }
  // A refused pool is the caller's error, not an entry.
  if (status < 0) return status;

  // Entry 0 is the station's: pool 0 stays clear on it.
  if (rar == 0) (void)lan10g_clear_vmdq(hw, 0, 0);
  return static_cast<std::int32_t>(rar);
}

std::int32_t lan10g_set_vmdq_generic(lan10g_hw* hw, std::uint32_t rar, std::uint32_t vmdq) {
  LAN10G_TRACE_ENTER();
  if (rar >= hw->mac.rar_count) {
    LAN10G_DIAG("%s: RAR index %d is out of range.\n", static_cast<int>(rar));
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  if (vmdq > LAN10G_MAX_POOL) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t reg = vmdq < 32 ? LAN10G_MPSAR_LO(rar) : LAN10G_MPSAR_HI(rar);
  lan10g_write_reg(hw, reg, lan10g_read_reg(hw, reg) | PoolBit(vmdq));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clear_vmdq_generic(lan10g_hw* hw, std::uint32_t rar, std::uint32_t vmdq) {
  LAN10G_TRACE_ENTER();
  if (rar >= hw->mac.rar_count) {
    LAN10G_DIAG("%s: RAR index %d is out of range.\n", static_cast<int>(rar));
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  if (vmdq > LAN10G_MAX_POOL && vmdq != LAN10G_CLEAR_VMDQ_ALL) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint32_t low = lan10g_read_reg(hw, LAN10G_MPSAR_LO(rar));
  std::uint32_t high = lan10g_read_reg(hw, LAN10G_MPSAR_HI(rar));
  if (low == 0 && high == 0) return LAN10G_SUCCESS;

  if (vmdq == LAN10G_CLEAR_VMDQ_ALL) {
    if (low != 0) {
      lan10g_write_reg(hw, LAN10G_MPSAR_LO(rar), 0);
      low = 0;
    }
    if (high != 0) {
      lan10g_write_reg(hw, LAN10G_MPSAR_HI(rar), 0);
      high = 0;
    }
  } else if (vmdq < 32) {
    low &= ~PoolBit(vmdq);
    lan10g_write_reg(hw, LAN10G_MPSAR_LO(rar), low);
  } else {
    high &= ~PoolBit(vmdq);
    lan10g_write_reg(hw, LAN10G_MPSAR_HI(rar), high);
  }
  // An entry in no pool receives for no one; entry 0 keeps the station's
  // address.
  if (low == 0 && high == 0 && rar != 0) (void)lan10g_clear_rar(hw, rar);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_vmdq_san_mac_generic(lan10g_hw* hw, std::uint32_t vmdq) {
  LAN10G_TRACE_ENTER();
  if (vmdq > LAN10G_MAX_POOL) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t rar = hw->mac.san_rar_index;
  lan10g_write_reg(hw, LAN10G_MPSAR_LO(rar), vmdq < 32 ? PoolBit(vmdq) : 0);
  lan10g_write_reg(hw, LAN10G_MPSAR_HI(rar), vmdq < 32 ? 0 : PoolBit(vmdq));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_uta_tables_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  LAN10G_DIAG("%s:  Clearing UTA\n");
  for (std::uint32_t i = 0; i < LAN10G_UTA_WORDS; ++i) lan10g_write_reg(hw, LAN10G_UTA(i), 0);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_find_vlvf_slot(lan10g_hw* hw, std::uint32_t vlan) {
  if (vlan > LAN10G_MAX_VLAN) return LAN10G_ERR_PARAM;
  if (vlan == 0) return 0;
  std::int32_t first_empty = 0;  // entry 0 is VLAN 0's: 0 means none found
  for (std::uint32_t i = 1; i < LAN10G_VLVF_ENTRIES; ++i) {
    const std::uint32_t entry = lan10g_read_reg(hw, LAN10G_VLVF(i));
    if (entry == 0) {
      if (first_empty == 0) first_empty = static_cast<std::int32_t>(i);
    } else if ((entry & LAN10G_VLVF_VLANID_MASK) == vlan) {
      return static_cast<std::int32_t>(i);
    }
  }
  if (first_empty == 0) {
    LAN10G_DIAG("%s: No space in VLVF.\n");
    return LAN10G_ERR_NO_SPACE;
  }
  return first_empty;
}

std::int32_t lan10g_set_vfta_generic(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t vind, bool vlan_on) {
  LAN10G_TRACE_ENTER();
  if (vlan > LAN10G_MAX_VLAN) return LAN10G_ERR_PARAM;
  const std::uint32_t reg = LAN10G_VFTA((vlan >> 5) & 0x7F);
  const std::uint32_t bit = 1u << (vlan & 0x1F);
  std::uint32_t bits = lan10g_read_reg(hw, reg);
  bool changed = false;
  if (vlan_on && (bits & bit) == 0) {
    bits |= bit;
    changed = true;
  } else if (!vlan_on && (bits & bit) != 0) {
    bits &= ~bit;
    changed = true;
  }
  const std::int32_t status = lan10g_set_vlvf_generic(hw, vlan, vind, vlan_on, &changed);
  if (status != LAN10G_SUCCESS) return status;
  if (changed) lan10g_write_reg(hw, reg, bits);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_set_vlvf_generic(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t vind, bool vlan_on,
                                     bool* vfta_changed) {
  LAN10G_TRACE_ENTER();
  if (vlan > LAN10G_MAX_VLAN) return LAN10G_ERR_PARAM;
  if ((lan10g_read_reg(hw, LAN10G_VT_CTL) & LAN10G_VT_CTL_VT_ENABLE) == 0) return LAN10G_SUCCESS;
  if (vind > LAN10G_MAX_POOL) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::int32_t slot = lan10g_find_vlvf_slot(hw, vlan);
  if (slot < 0) return slot;
  const std::uint32_t entry = static_cast<std::uint32_t>(slot);

  const std::uint32_t own = vind < 32 ? LAN10G_VLVB_LO(entry) : LAN10G_VLVB_HI(entry);
  const std::uint32_t other = vind < 32 ? LAN10G_VLVB_HI(entry) : LAN10G_VLVB_LO(entry);
  std::uint32_t bits = lan10g_read_reg(hw, own);
  if (vlan_on) {
    bits |= PoolBit(vind);
    lan10g_write_reg(hw, own, bits);
  } else {
    bits &= ~PoolBit(vind);
    lan10g_write_reg(hw, own, bits);
    bits |= lan10g_read_reg(hw, other);
  }

  if (bits != 0) {
    lan10g_write_reg(hw, LAN10G_VLVF(entry), LAN10G_VLVF_VIEN | vlan);
    // Another pool still uses the VLAN: its filter bit stays.
    if (!vlan_on && vfta_changed != nullptr) *vfta_changed = false;
  } else {
    lan10g_write_reg(hw, LAN10G_VLVF(entry), 0);
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_clear_vfta_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < hw->mac.vlan_table_size; ++i) lan10g_write_reg(hw, LAN10G_VFTA(i), 0);
  for (std::uint32_t i = 0; i < LAN10G_VLVF_ENTRIES; ++i) {
    lan10g_write_reg(hw, LAN10G_VLVF(i), 0);
    lan10g_write_reg(hw, LAN10G_VLVB_LO(i), 0);
    lan10g_write_reg(hw, LAN10G_VLVB_HI(i), 0);
  }
  return LAN10G_SUCCESS;
}

void lan10g_set_mac_anti_spoofing_generic(lan10g_hw* hw, bool enable, std::uint32_t pf) {
  // The first generation has no anti-spoofing; no register holds a pool
  // above 63.
  if (hw->mac.type == lan10g_mac_dorran || pf > LAN10G_MAX_POOL) return;
  const std::uint32_t value = enable ? 0xFF : 0;
  const std::uint32_t pf_reg = pf / 8;
  // The pools from the PF's on are its own and are not protected.
  for (std::uint32_t j = 0; j < pf_reg; ++j) lan10g_write_reg(hw, LAN10G_PFVFSPOOF(j), value);
  lan10g_write_reg(hw, LAN10G_PFVFSPOOF(pf_reg), value & ((1u << (pf % 8)) - 1));
  for (std::uint32_t j = pf_reg + 1; j < LAN10G_PFVFSPOOF_REGS; ++j) lan10g_write_reg(hw, LAN10G_PFVFSPOOF(j), 0);
}

void lan10g_set_vlan_anti_spoofing_generic(lan10g_hw* hw, bool enable, std::uint32_t vf) {
  if (hw->mac.type == lan10g_mac_dorran || vf > LAN10G_MAX_POOL) return;
  const std::uint32_t reg = LAN10G_PFVFSPOOF(vf / 8);
  const std::uint32_t bit = 1u << (vf % 8 + LAN10G_VLAN_AS_SHIFT);
  const std::uint32_t value = lan10g_read_reg(hw, reg);
  lan10g_write_reg(hw, reg, enable ? value | bit : value & ~bit);
}
