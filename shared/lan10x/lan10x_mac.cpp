#include <cstring>

#include "lan10x_hw.h"
#include "lan10x_osdep.h"

namespace {

void set_bits(lan10x_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10x_write_reg(hw, reg, lan10x_read_reg(hw, reg) | bits);
}
void clear_bits(lan10x_hw* hw, std::uint32_t reg, std::uint32_t bits) {
  lan10x_write_reg(hw, reg, lan10x_read_reg(hw, reg) & ~bits);
}

void clear_rar_1_2(lan10x_hw* hw) {
  for (std::uint32_t i = 1; i < LAN10X_RAR_ENTRIES; ++i) {
    lan10x_write_reg(hw, LAN10X_RAL0 + 8 * i, 0);
    lan10x_write_reg(hw, LAN10X_RAL0 + 8 * i + 4, 0);
  }
}

void zero_mta(lan10x_hw* hw) {
  for (std::uint32_t i = 0; i < LAN10X_MTA_WORDS; ++i) lan10x_write_reg(hw, LAN10X_MTA + 4 * i, 0);
}

bool link_aligned(lan10x_hw* hw) {
  return (lan10x_read_reg(hw, LAN10X_STATUS) & LAN10X_STATUS_LINK_UP) != 0 &&
         (lan10x_read_reg(hw, LAN10X_XPCSS) & LAN10X_XPCSS_ALIGNED) != 0;
}

// Up to 10 waits of 10 us for the busy bit; notes a command that never ends.
void wait_mdio(lan10x_hw* hw) {
  for (int step = 0; step < 10; ++step) {
    HwlDelayMicroseconds(10);
    if ((lan10x_read_reg(hw, LAN10X_MDIO_CMD) & LAN10X_MDIO_BUSY) == 0) return;
  }
  hw->mdio_timed_out = 1;
}

std::uint32_t mdio_command(std::uint32_t reg, std::uint32_t phy_address, std::uint32_t device_type) {
  return (reg & 0xFFFF) | ((device_type & 0x1F) << 16) | ((phy_address & 0x1F) << 21);
}

}  // namespace

std::uint32_t lan10x_mac_reset(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  lan10x_write_reg(hw, LAN10X_CTRL0, LAN10X_CTRL0_RESET_VALUE);
  HwlDelayMilliseconds(1);
  const std::uint32_t control = lan10x_read_reg(hw, LAN10X_CTRL0);
  if (hw->phy_type == lan10x_phy_morvit_b) lan10x_optics_reset(hw);
  return control;
}

void lan10x_optics_reset(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  lan10x_write_phy_reg(hw, 0, 0, 1, 0x8000);
  (void)lan10x_read_phy_reg(hw, 0, 0, 1);
}

std::uint32_t lan10x_adapter_stop(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  if (hw->adapter_stopped) {
    LAN10X_DIAG("%s: Exiting because the adapter is already stopped!!!\n");
    return 0;
  }
  hw->adapter_stopped = 1;
  LAN10X_DIAG("%s: Masking off all interrupts\n");
  lan10x_write_reg(hw, LAN10X_IMS, 0xFFFFFFFF);
  clear_bits(hw, LAN10X_RCTL, 1u << 1);
  clear_bits(hw, LAN10X_TCTL, 1u << 1);
  HwlDelayMilliseconds(10);
  LAN10X_DIAG("%s: Issuing a global reset to MAC\n");
  const std::uint32_t control = lan10x_mac_reset(hw);
  LAN10X_DIAG("%s: Masking off all interrupts\n");
  lan10x_write_reg(hw, LAN10X_IMS, 0xFFFFFFFF);
  (void)lan10x_read_reg(hw, LAN10X_ICR);
  return control & LAN10X_CTRL0_RESET;
}

bool lan10x_init_hw(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  LAN10X_DIAG("%s: Issuing a global reset to MAC\n");
  (void)lan10x_mac_reset(hw);
  LAN10X_DIAG("%s: Issuing an EE reset to MAC\n");
  lan10x_write_reg(hw, LAN10X_CTRL1, LAN10X_CTRL1_EE_RELOAD);
  HwlDelayMilliseconds(10);
  if (!lan10x_get_eeprom_data(hw)) return false;
  hw->device_id = lan10x_get_ee_device_id(hw);
  hw->phy_type = lan10x_identify_phy(hw);
  lan10x_init_rx_addrs(hw);
  if (!mac_addr_valid(hw->mac_addr)) {
    LAN10X_DIAG("%s: MAC address invalid after lan10x_init_rx_addrs\n");
    return false;
  }
  hw->adapter_stopped = 0;
  lan10x_get_bus_info(hw);
  LAN10X_DIAG("%s: Zeroing the MTA\n");
  zero_mta(hw);
  lan10x_clear_vfta(hw);
  lan10x_clear_hw_cntrs(hw);
  const bool result = lan10x_setup_fc(hw);
  lan10x_check_for_link(hw);
  return result;
}

std::uint32_t lan10x_identify_phy(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  switch (hw->device_id) {
    case LAN10X_DEV_ID_OPTICS_A:
      LAN10X_DIAG("%s: Identified Morvit-B optics\n");
      return lan10x_phy_morvit_b;
    case LAN10X_DEV_ID_OPTICS_B:
      if (lan10x_identify_xpak_vendor(hw) == 0) {
        LAN10X_DIAG("%s: Identified Morvit-A optics\n");
        return lan10x_phy_morvit_a;
      }
      LAN10X_DIAG("%s: Identified G6005 optics\n");
      return lan10x_phy_g6005;
    case LAN10X_DEV_ID_OPTICS_C:
      LAN10X_DIAG("%s: Identified G6104 optics\n");
      return lan10x_phy_g6104;
    default:
      LAN10X_DIAG("%s: Unknown physical layer module\n");
      return lan10x_phy_unknown;
  }
}

std::uint32_t lan10x_identify_xpak_vendor(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  static constexpr char kOwnVendor[] = "ARVAN";
  bool own = true;
  for (std::uint32_t i = 0; i < 5; ++i) {
    // Every register is read, whatever the earlier ones held.
    if (lan10x_read_phy_reg(hw, 0x803A + i, 0, 1) != static_cast<std::uint8_t>(kOwnVendor[i])) own = false;
  }
  return own ? 0 : 1;
}

bool mac_addr_valid(const std::uint8_t* address) {
  LAN10X_TRACE_ENTER();
  if (address[0] & 1) {
    LAN10X_DIAG("%s: MAC address is multicast\n");
    return false;
  }
  static constexpr std::uint8_t kZero[6] = {};
  if (std::memcmp(address, kZero, 6) == 0) {
    LAN10X_DIAG("%s: MAC address is all zeros\n");
    return false;
  }
  return true;
}

void lan10x_init_rx_addrs(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  const std::uint8_t* a = hw->mac_addr;
  if (mac_addr_valid(a)) {
    LAN10X_DIAG("%s: Overriding MAC Address in RAR[0]\n");
    LAN10X_DIAG("%s:  New MAC Addr =%.2X %.2X %.2X ", a[0], a[1], a[2]);
    LAN10X_DIAG("%s: %.2X %.2X %.2X\n", a[3], a[4], a[5]);
    lan10x_rar_set(hw, a, 0);
  } else {
    lan10x_get_ee_mac_addr(hw, hw->mac_addr);
    LAN10X_DIAG("%s:  Keeping Permanent MAC Addr =%.2X %.2X %.2X ", a[0], a[1], a[2]);
    LAN10X_DIAG("%s: %.2X %.2X %.2X\n", a[3], a[4], a[5]);
  }
  LAN10X_DIAG("%s: Clearing RAR[1-15]\n");
  clear_rar_1_2(hw);
}

void lan10x_rar_set(lan10x_hw* hw, const std::uint8_t* address, std::uint32_t index) {
  const std::uint32_t low = address[0] | (address[1] << 8) | (address[2] << 16) | (std::uint32_t{address[3]} << 24);
  const std::uint32_t high = address[4] | (address[5] << 8) | 0x80000000u;
  lan10x_write_reg(hw, LAN10X_RAL0 + 8 * index, low);
  lan10x_write_reg(hw, LAN10X_RAL0 + 8 * index + 4, high);
}

void lan10x_mc_addr_list_update(lan10x_hw* hw, const std::uint8_t* list, std::uint32_t count, std::uint32_t gap) {
  LAN10X_TRACE_ENTER();
  hw->num_mc_addrs = count;
  LAN10X_DIAG("%s:  Clearing RAR[1-15]\n");
  clear_rar_1_2(hw);
  LAN10X_DIAG("%s:  Clearing MTA\n");
  zero_mta(hw);
  std::uint32_t rar = 1;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::uint8_t* a = list + static_cast<std::size_t>(j) * (6 + gap);
    LAN10X_DIAG("%s:  Adding the multicast addresses:\n");
    LAN10X_DIAG("%s:  MC Addr #%d =%.2X %.2X %.2X %.2X %.2X %.2X\n", static_cast<int>(j), a[0], a[1], a[2], a[3], a[4],
                a[5]);
    if (rar < LAN10X_RAR_ENTRIES) {
      lan10x_rar_set(hw, a, rar++);
      LAN10X_DIAG("%s: Added a multicast address to RAR[%d]\n", static_cast<int>(j));
    } else {
      const std::uint32_t hash = lan10x_hash_mc_addr(hw, a);
      LAN10X_DIAG("%s:  Hash value = 0x%03X\n", hash);
      lan10x_mta_set(hw, hash);
    }
  }
  LAN10X_DIAG("%s: MC Update Complete\n");
}

std::uint32_t lan10x_hash_mc_addr(lan10x_hw* hw, const std::uint8_t* address) {
  const std::uint32_t b4 = address[4];
  const std::uint32_t b5 = address[5];
  std::uint32_t hash;
  switch (hw->mc_filter_type) {
    case 0:
      hash = (b4 >> 4) | (b5 << 4);
      break;
    case 1:
      hash = (b4 >> 3) | (b5 << 5);
      break;
    case 2:
      hash = (b4 >> 2) | (b5 << 6);
      break;
    case 3:
      hash = b4 | (b5 << 8);
      break;
    default:
      LAN10X_DIAG("%s: MC filter type param set incorrectly\n");
      return 0;
  }
  return hash & 0xFFF;
}

void lan10x_mta_set(lan10x_hw* hw, std::uint32_t hash) {
  const std::uint32_t reg = LAN10X_MTA + 4 * ((hash >> 5) & 0x7F);
  set_bits(hw, reg, 1u << (hash & 0x1F));
}

void lan10x_write_vfta(lan10x_hw* hw, std::uint32_t index, std::uint32_t value) {
  // The table has 128 words: an index past it would land on the transmit
  // registers that follow.
  if (index >= LAN10X_VFTA_WORDS) return;
  lan10x_write_reg(hw, LAN10X_VFTA + 4 * index, value);
}

void lan10x_clear_vfta(lan10x_hw* hw) {
  for (std::uint32_t i = 0; i < LAN10X_VFTA_WORDS; ++i) lan10x_write_reg(hw, LAN10X_VFTA + 4 * i, 0);
}

bool lan10x_setup_fc(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  std::uint32_t control = lan10x_read_reg(hw, LAN10X_CTRL0) & ~(LAN10X_CTRL0_RX_PAUSE | LAN10X_CTRL0_TX_PAUSE);
  std::uint16_t pause = 0;
  switch (hw->fc_type) {
    case lan10x_fc_none:
      control |= LAN10X_CTRL0_FC_OFF;
      break;
    case lan10x_fc_rx_pause:
      control |= LAN10X_CTRL0_RX_PAUSE;
      break;
    case lan10x_fc_tx_pause:
      control |= LAN10X_CTRL0_TX_PAUSE;
      pause = hw->fc_pause_time;
      break;
    case lan10x_fc_full:
      control |= LAN10X_CTRL0_RX_PAUSE | LAN10X_CTRL0_TX_PAUSE;
      pause = hw->fc_pause_time;
      break;
    default:
      LAN10X_DIAG("%s: Flow control param set incorrectly\n");
      break;
  }
  lan10x_write_reg(hw, LAN10X_CTRL0, control);
  if (pause != 0) lan10x_write_reg(hw, LAN10X_PAP, pause);
  if (hw->fc_type == lan10x_fc_tx_pause || hw->fc_type == lan10x_fc_full) {
    lan10x_write_reg(hw, LAN10X_FCRTH, hw->fc_high_water | (hw->fc_send_xon ? 0x80000000u : 0));
    lan10x_write_reg(hw, LAN10X_FCRTL, hw->fc_low_water);
  } else {
    lan10x_write_reg(hw, LAN10X_FCRTH, 0);
    lan10x_write_reg(hw, LAN10X_FCRTL, 0);
  }
  return true;
}

std::uint16_t lan10x_read_phy_reg(lan10x_hw* hw, std::uint32_t reg, std::uint32_t phy_address,
                                  std::uint32_t device_type) {
  hw->mdio_timed_out = 0;
  const std::uint32_t command = mdio_command(reg, phy_address, device_type);
  lan10x_write_reg(hw, LAN10X_MDIO_CMD, command | 0x40000000u);
  wait_mdio(hw);
  lan10x_write_reg(hw, LAN10X_MDIO_CMD, command | 0x48000000u);
  wait_mdio(hw);
  return static_cast<std::uint16_t>(lan10x_read_reg(hw, LAN10X_MDIO_DATA) >> 16);
}

void lan10x_write_phy_reg(lan10x_hw* hw, std::uint32_t reg, std::uint32_t phy_address, std::uint32_t device_type,
                          std::uint16_t value) {
  hw->mdio_timed_out = 0;
  const std::uint32_t command = mdio_command(reg, phy_address, device_type);
  lan10x_write_reg(hw, LAN10X_MDIO_DATA, value);
  lan10x_write_reg(hw, LAN10X_MDIO_CMD, command | 0x40000000u);
  wait_mdio(hw);
  lan10x_write_reg(hw, LAN10X_MDIO_CMD, command | 0x44000000u);
  wait_mdio(hw);
}

void lan10x_check_for_link(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  const std::uint32_t xpcss = lan10x_read_reg(hw, LAN10X_XPCSS);
  const std::uint32_t status = lan10x_read_reg(hw, LAN10X_STATUS);
  const bool up = (status & LAN10X_STATUS_LINK_UP) != 0;
  if ((xpcss & LAN10X_XPCSS_ALIGNED) != 0 && up) {
    hw->link_up = 1;
    return;
  }
  if (up) LAN10X_DIAG("%s: XPCSS Not Aligned while Status:LU is set.\n");
  hw->link_up = lan10x_link_reset(hw) ? 1 : 0;
}

bool lan10x_link_reset(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  for (int pass = 0; pass < 8; ++pass) {
    set_bits(hw, LAN10X_CTRL0, LAN10X_CTRL0_LINK_RESET);
    for (int check = 0; check < 8; ++check) {
      HwlDelayMicroseconds(13);
      if (link_aligned(hw)) return true;
    }
  }
  return false;
}

bool lan10x_check_for_bad_link(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  if (hw->phy_type != lan10x_phy_morvit_b) return false;
  const std::uint32_t rfc = lan10x_read_reg(hw, LAN10X_RFC);
  const std::uint32_t lfc = lan10x_read_reg(hw, LAN10X_LFC);
  bool bad = false;
  if (std::uint64_t{lfc} > std::uint64_t{hw->last_lfc} + 250 ||
      std::uint64_t{rfc} > std::uint64_t{hw->last_rfc} + 250) {
    LAN10X_DIAG("%s: BAD LINK! too many LFC/RFC since last check\n");
    bad = true;
  }
  hw->last_lfc = lfc;
  hw->last_rfc = rfc;
  return bad;
}

void lan10x_get_bus_info(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  const std::uint32_t status = lan10x_read_reg(hw, LAN10X_STATUS);
  if (status & LAN10X_STATUS_PCIX) {
    hw->bus_type = 2;
    hw->bus_speed = 2 + ((status >> 14) & 3);
  } else {
    hw->bus_type = 1;
    hw->bus_speed = (status & (1u << 11)) ? 2 : 1;
  }
  hw->bus_width = (status & (1u << 12)) ? 2 : 1;
}

void lan10x_clear_hw_cntrs(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  if (hw->adapter_stopped) {
    LAN10X_DIAG("%s: Exiting because the adapter is stopped!!!\n");
    return;
  }
  struct Run {
    std::uint32_t first, count, step;
  };
  static constexpr Run kRuns[] = {{0x2000, 19, 4}, {0x2050, 7, 8}, {0x2100, 19, 4}, {0x2150, 1, 4}, {0x2170, 14, 8}};
  for (const Run& run : kRuns) {
    for (std::uint32_t i = 0; i < run.count; ++i) (void)lan10x_read_reg(hw, run.first + i * run.step);
  }
}

void lan10x_led_on(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  clear_bits(hw, LAN10X_CTRL0, LAN10X_CTRL0_LED_OFF);
}

void lan10x_led_off(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  set_bits(hw, LAN10X_CTRL0, LAN10X_CTRL0_LED_OFF);
}

bool lan10x_set_loopback_mode(lan10x_hw* hw, std::uint32_t mode) {
  LAN10X_TRACE_ENTER();
  switch (mode) {
    case lan10x_lbm_none:
      LAN10X_DIAG("%s: Removing loopback mode.\n");
      clear_bits(hw, LAN10X_CTRL0, LAN10X_CTRL0_MAC_LOOPBACK);
      return true;
    case lan10x_lbm_mac:
      LAN10X_DIAG("%s: Setting mac loopback mode.\n");
      return lan10x_set_mac_loopback(hw);
    case lan10x_lbm_invalid:
      LAN10X_DIAG("%s: Loopback mode \"lan10x_lbm_invalid\" specified - not setting loopback.\n");
      return false;
    default:
      LAN10X_DIAG("%s: Invalid loopback mode 0x%x specified.\n", mode);
      return false;
  }
}

bool lan10x_set_mac_loopback(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  set_bits(hw, LAN10X_MAC_LOOPBACK, 1u << 10);
  set_bits(hw, LAN10X_CTRL0, LAN10X_CTRL0_MAC_LOOPBACK);
  return true;
}
