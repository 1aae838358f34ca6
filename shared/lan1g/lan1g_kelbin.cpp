// The oldest MAC (kelbin): its register layout and its chip file.
#include "lan1g_kelbin.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_mac_generic.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"

namespace {

struct KelbinOffset {
  std::uint32_t later;
  std::uint32_t kelbin;
};

// No kelbin offset is itself a key, so translating twice changes nothing.
constexpr KelbinOffset kKelbinOffsets[] = {
    {0x2160, 0x0168}, {0x2168, 0x0160}, {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x0110},
    {0x2804, 0x0114}, {0x2808, 0x0118}, {0x2810, 0x0120}, {0x2818, 0x0128}, {0x2820, 0x0108},
    {0x2900, 0x0138}, {0x2904, 0x013C}, {0x2908, 0x0140}, {0x2910, 0x0148}, {0x2918, 0x0150},
    {0x3410, 0x8010}, {0x3418, 0x8018}, {0x3800, 0x0420}, {0x3804, 0x0424}, {0x3808, 0x0428},
    {0x3810, 0x0430}, {0x3818, 0x0438}, {0x3820, 0x0440}, {0x5200, 0x0200}, {0x5400, 0x0040},
    {0x5600, 0x0600},
};
static_assert(sizeof(kKelbinOffsets) / sizeof(kKelbinOffsets[0]) == 26);
// Every register access of a kelbin passes here: the rows are kept in order
// so a lookup is a few compares, and most offsets fall outside them at once.
static_assert(std::ranges::is_sorted(kKelbinOffsets, {}, &KelbinOffset::later));

}  // namespace

std::uint32_t lan1g_translate_register_kelbin(std::uint32_t offset) {
  if (offset < std::ranges::begin(kKelbinOffsets)->later || offset > std::ranges::rbegin(kKelbinOffsets)->later) {
    return offset;
  }
  const auto* entry = std::ranges::lower_bound(kKelbinOffsets, offset, {}, &KelbinOffset::later);
  return entry->later == offset ? entry->kelbin : offset;
}

// ---- the chip file ---------------------------------------------------------------------
namespace {

constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kVlanEthertype = 0x00038;
constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;

constexpr std::uint32_t kCtrlBit2 = 0x00000004;
constexpr std::uint32_t kCtrlSwdpin0 = 0x00040000;  // the LED pin
constexpr std::uint32_t kCtrlSwdpio0 = 0x00400000;  // the LED pin as an output
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kTctlPadShortPackets = 0x00000008;
constexpr std::uint32_t kRctlReset = 0x00000001;
constexpr std::uint32_t kAddressValid = 0x80000000;


constexpr std::uint8_t kMwiRevision = 2;

// Revision 2 must not use memory-write-invalidate while the receive unit is
// reset.
bool NeedsMwiOff(const lan1g_hw* hw) { return hw->revision_id == kMwiRevision; }
bool MwiWasOn(const lan1g_hw* hw) { return (hw->bus.pci_cmd_word & LAN1G_PCI_COMMAND_MWI) != 0; }

}  // namespace

void lan1g_init_function_pointers_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.ops.init_params = lan1g_init_mac_params_kelbin;
  hw->nvm.ops.init_params = lan1g_init_nvm_params_kelbin;
  hw->phy.ops.init_params = lan1g_init_phy_params_kelbin;
}

std::int32_t lan1g_init_mac_params_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.media_type = lan1g_media_type_fiber;
  hw->mac.mta_reg_count = 128;
  hw->mac.rar_entry_count = 15;

  lan1g_mac_ops& mac = hw->mac.ops;
  mac.check_for_link = lan1g_check_for_fiber_link_generic;
  mac.clear_hw_cntrs = lan1g_clear_hw_cntrs_kelbin;
  mac.clear_vfta = lan1g_clear_vfta_generic;
  mac.get_bus_info = lan1g_get_bus_info_kelbin;
  mac.set_lan_id = lan1g_set_lan_id_multi_port_pci;
  mac.get_link_up_info = lan1g_get_speed_and_duplex_fiber_serdes_generic;
  mac.led_on = lan1g_led_on_kelbin;
  mac.led_off = lan1g_led_off_kelbin;
  mac.update_mc_addr_list = lan1g_update_mc_addr_list_generic;
  mac.reset_hw = lan1g_reset_hw_kelbin;
  mac.init_hw = lan1g_init_hw_kelbin;
  mac.setup_link = lan1g_setup_link_kelbin;
  mac.setup_media_link = lan1g_setup_fiber_serdes_link_generic;
  mac.write_vfta = lan1g_write_vfta_generic;
  mac.rar_set = lan1g_rar_set_kelbin;
  mac.read_mac_addr = lan1g_read_mac_addr_kelbin;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_nvm_params_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_nvm_info& nvm = hw->nvm;
  nvm.type = lan1g_nvm_eeprom_microwire;
  nvm.word_size = 64;
  nvm.delay_usec = 50;
  nvm.address_bits = 6;
  nvm.opcode_bits = 3;

  nvm.ops.read = lan1g_read_nvm_microwire;
  nvm.ops.write = lan1g_write_nvm_microwire;
  nvm.ops.release = lan1g_stop_nvm;
  nvm.ops.update_checksum = lan1g_update_nvm_checksum_generic;
  nvm.ops.validate_checksum = lan1g_validate_nvm_checksum_generic;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_phy_params_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->phy.type = lan1g_phy_none;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_bus_info_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->bus.type = lan1g_bus_type_pci;
  hw->bus.speed = lan1g_bus_speed_unknown;
  hw->bus.width = lan1g_bus_width_unknown;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_reset_hw_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (NeedsMwiOff(hw)) {
    LAN1G_DIAG("%s: Disabling MWI on Kelbin rev 2\n");
    // Memory-write-invalidate only tunes the bus; the reset goes on without the change.
    (void)lan1g_pci_clear_mwi(hw);
  }

  LAN1G_DIAG("%s: Masking off all interrupts\n");
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_write_reg(hw, kReceiveControl, 0);
  lan1g_write_reg(hw, kTransmitControl, kTctlPadShortPackets);
  lan1g_write_flush(hw);
  // Let pending transactions end before the reset.
  lan1g_msec_delay(10);

  const std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  LAN1G_DIAG("%s: Issuing a global reset to Kelbin/Plimsby MAC\n");
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl | kCtrlDeviceReset);
  lan1g_reload_nvm(hw);
  lan1g_msec_delay(2);

  // The reset left interrupts enabled and perhaps one pending.
  lan1g_write_reg(hw, kInterruptMaskClear, 0xFFFFFFFF);
  lan1g_read_reg(hw, kInterruptCause);

  if (NeedsMwiOff(hw) && MwiWasOn(hw)) (void)lan1g_pci_set_mwi(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_init_hw_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, kVlanEthertype, 0);
  lan1g_clear_vfta(hw);

  // Revision 2 holds the receive unit in reset while the addresses are set.
  if (NeedsMwiOff(hw)) {
    LAN1G_DIAG("%s: Disabling MWI on Kelbin rev 2.0\n");
    (void)lan1g_pci_clear_mwi(hw);
    lan1g_write_reg(hw, kReceiveControl, kRctlReset);
    lan1g_write_flush(hw);
    lan1g_msec_delay(5);
  }

  lan1g_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

  if (NeedsMwiOff(hw)) {
    lan1g_write_reg(hw, kReceiveControl, 0);
    lan1g_write_flush(hw);
    lan1g_msec_delay(1);
    if (MwiWasOn(hw)) (void)lan1g_pci_set_mwi(hw);
  }

  LAN1G_DIAG("%s: Zeroing the MTA\n");
  for (std::uint32_t i = 0; i < hw->mac.mta_reg_count; ++i) lan1g_write_reg_array(hw, LAN1G_MTA, i, 0);

  // Only a later chip file sets this byte; kelbin leaves it clear.
  if (reinterpret_cast<const std::uint8_t*>(&hw->chip_spec)[0] != 0) {
    lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlBit2);
  }

  const std::int32_t status = lan1g_setup_link_kelbin(hw);
  // Counters start from zero whether or not the link came up.
  lan1g_clear_hw_cntrs_kelbin(hw);
  return status;
}

std::int32_t lan1g_setup_link_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t status = lan1g_set_default_fc_generic(hw);
  if (status != LAN1G_SUCCESS) return status;

  // This controller never sends pause frames, whatever the NVM asks for.
  std::uint32_t mode = static_cast<std::uint32_t>(hw->fc.requested_mode);
  mode &= ~static_cast<std::uint32_t>(lan1g_fc_tx_pause);
  if (hw->mac.report_tx_early) mode &= ~static_cast<std::uint32_t>(lan1g_fc_rx_pause);
  hw->fc.requested_mode = static_cast<lan1g_fc_mode>(mode);
  hw->fc.current_mode = hw->fc.requested_mode;
  LAN1G_DIAG("%s: After fix-ups FlowControl is now = %x\n", static_cast<std::uint32_t>(hw->fc.current_mode));

  status = hw->mac.ops.setup_media_link != nullptr ? hw->mac.ops.setup_media_link(hw) : LAN1G_ERR_CONFIG;
  if (status != LAN1G_SUCCESS) return status;

  LAN1G_DIAG("%s: Initializing Flow Control address, type and timer regs\n");
  lan1g_write_reg(hw, LAN1G_FCAL, LAN1G_FLOW_CONTROL_ADDRESS_LOW);
  lan1g_write_reg(hw, LAN1G_FCAH, LAN1G_FLOW_CONTROL_ADDRESS_HIGH);
  lan1g_write_reg(hw, LAN1G_FCT, LAN1G_FLOW_CONTROL_TYPE);
  lan1g_write_reg(hw, LAN1G_FCTTV, hw->fc.pause_time);
  return lan1g_set_fc_watermarks_generic(hw);
}

std::int32_t lan1g_led_on_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_write_reg(hw, LAN1G_CTRL, lan1g_read_reg(hw, LAN1G_CTRL) | kCtrlSwdpin0 | kCtrlSwdpio0);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_led_off_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t ctrl = lan1g_read_reg(hw, LAN1G_CTRL);
  ctrl &= ~kCtrlSwdpin0;
  ctrl |= kCtrlSwdpio0;
  lan1g_write_reg(hw, LAN1G_CTRL, ctrl);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_rar_set_kelbin(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t low = static_cast<std::uint32_t>(address[0]) | static_cast<std::uint32_t>(address[1]) << 8 |
                            static_cast<std::uint32_t>(address[2]) << 16 |
                            static_cast<std::uint32_t>(address[3]) << 24;
  std::uint32_t high = static_cast<std::uint32_t>(address[4]) | static_cast<std::uint32_t>(address[5]) << 8;
  // An all-zero address is how an entry is cleared: it stays invalid.
  if (low != 0 || high != 0) high |= kAddressValid;
  lan1g_write_reg_array(hw, LAN1G_RAL0, index * 2, low);
  lan1g_write_reg_array(hw, LAN1G_RAL0, index * 2 + 1, high);
  return LAN1G_SUCCESS;
}

void lan1g_clear_hw_cntrs_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_clear_hw_cntrs_base_generic(hw);
  lan1g_clear_family_hw_cntrs(hw, LAN1G_FAMILY_STATS_KELBIN);
}

std::int32_t lan1g_read_mac_addr_kelbin(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  for (std::uint16_t i = 0; i < 3; ++i) {
    std::uint16_t word = 0;
    const std::int32_t status = lan1g_read_nvm(hw, i, 1, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    hw->mac.perm_addr[2 * i] = static_cast<std::uint8_t>(word);
    hw->mac.perm_addr[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.perm_addr[i];
  return LAN1G_SUCCESS;
}
