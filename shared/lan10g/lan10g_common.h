// The MAC operations every 10-gigabit generation shares.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// PCI configuration words of the MSI-X message control: the first
// generation's and the later ones'.
constexpr std::uint32_t LAN10G_PCI_MSIX_CONTROL_DORRAN = 0x62;
constexpr std::uint32_t LAN10G_PCI_MSIX_CONTROL = 0x72;
// Firmware status; bits 1-3 not all zero: manageability firmware present.
constexpr std::uint32_t LAN10G_FWSM = 0x10148;
constexpr std::uint32_t LAN10G_FWSM_MODE_MASK = 0x0E;

// The MSI-X vectors the function offers, cut to its generation's maximum;
// 1, without reading, for the virtual functions.
std::uint16_t lan10g_get_pcie_msix_count_generic(lan10g_hw* hw);

// What a generation's filler sets besides its slots.
struct lan10g_mac_sizes {
  std::uint32_t rar_count;
  std::uint32_t rx_buffer_kb;
  std::uint32_t tx_queue_count;
  std::uint32_t rx_queue_count;
};
// The sizes, the 128-register multicast and VLAN tables and the MSI-X count.
void lan10g_set_mac_sizes(lan10g_hw* hw, const lan10g_mac_sizes& sizes);
// Whether manageability firmware runs, from the firmware status register.
void lan10g_read_fw_mng_present(lan10g_hw* hw);

// ---- common MAC operations ----
// MAC registers (byte offsets).
constexpr std::uint32_t LAN10G_CTRL = 0x00000;
constexpr std::uint32_t LAN10G_CTRL_GIO_DISABLE = 0x00000004;
constexpr std::uint32_t LAN10G_STATUS_LAN_ID = 0x0000000C;  // bits 2-3
constexpr std::uint32_t LAN10G_STATUS_GIO_ENABLED = 0x00080000;
constexpr std::uint32_t LAN10G_CTRL_EXT = 0x00018;
constexpr std::uint32_t LAN10G_CTRL_EXT_NO_SNOOP_DISABLE = 0x00010000;
constexpr std::uint32_t LAN10G_LEDCTL = 0x00200;
constexpr std::uint32_t LAN10G_EICR = 0x00800;
constexpr std::uint32_t LAN10G_EIMC = 0x00888;
constexpr std::uint32_t LAN10G_RXCTRL = 0x03000;
constexpr std::uint32_t LAN10G_RTRUP2TC = 0x03020;
constexpr std::uint32_t LAN10G_RTTDQSEL = 0x04904;
constexpr std::uint32_t LAN10G_RTTBCNRC = 0x04984;
constexpr std::uint32_t LAN10G_HLREG0 = 0x04240;
constexpr std::uint32_t LAN10G_HLREG0_LOOPBACK = 0x00008000;
constexpr std::uint32_t LAN10G_GCR_EXT = 0x11050;
constexpr std::uint32_t LAN10G_GCR_EXT_BUFFERS_CLEAR = 0x40000000;
constexpr std::uint32_t LAN10G_AUTOC = 0x042A0;
constexpr std::uint32_t LAN10G_AUTOC_FORCE_LINK_UP = 0x00000001;
constexpr std::uint32_t LAN10G_AUTOC_AN_RESTART = 0x00001000;
// Link control: mode select in bits 13-15, the 10 Gb/s backplane lanes in
// bits 7-8, the 1 Gb/s medium kind in bit 9, the abilities offered in bits
// 16, 30 and 31.
constexpr std::uint32_t LAN10G_AUTOC_LMS_MASK = 0x0000E000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_1G_LINK_NO_AN = 0x00000000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_10G_LINK_NO_AN = 0x00002000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_1G_AN = 0x00004000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_10G_SERIAL = 0x00006000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_KX4_KX_KR = 0x00008000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_SGMII_1G_100M = 0x0000A000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_KX4_KX_KR_1G_AN = 0x0000C000;
constexpr std::uint32_t LAN10G_AUTOC_LMS_KX4_KX_KR_SGMII = 0x0000E000;
constexpr std::uint32_t LAN10G_AUTOC_10G_PMA_PMD_MASK = 0x00000180;
constexpr std::uint32_t LAN10G_AUTOC_10G_KX4 = 0x00000080;
constexpr std::uint32_t LAN10G_AUTOC_10G_CX4 = 0x00000100;
constexpr std::uint32_t LAN10G_AUTOC_1G_PMA_PMD = 0x00000200;
constexpr std::uint32_t LAN10G_AUTOC_KX4_SUPP = 0x80000000;
constexpr std::uint32_t LAN10G_AUTOC_KX_SUPP = 0x40000000;
constexpr std::uint32_t LAN10G_AUTOC_KR_SUPP = 0x00010000;
constexpr std::uint32_t LAN10G_LINKS = 0x042A4;
constexpr std::uint32_t LAN10G_LINKS_UP = 0x40000000;
constexpr std::uint32_t LAN10G_LINKS_SPEED_SHIFT = 28;  // two bits
constexpr std::uint32_t LAN10G_SECRXCTRL = 0x08D00;
constexpr std::uint32_t LAN10G_SECRXCTRL_RX_DISABLE = 0x00000002;
constexpr std::uint32_t LAN10G_SECRXSTAT = 0x08D04;
constexpr std::uint32_t LAN10G_SECRXSTAT_READY = 0x00000001;
constexpr std::uint32_t LAN10G_FACTPS = 0x10150;
constexpr std::uint32_t LAN10G_FACTPS_LAN_SWAP = 0x40000000;
constexpr std::uint32_t LAN10G_EEC = 0x10010;
constexpr std::uint32_t LAN10G_EEC_PRESENT = 0x00000100;
// Per queue and per traffic class.
constexpr std::uint32_t LAN10G_RXDCTL_ENABLE = 0x02000000;
constexpr std::uint32_t LAN10G_RXDCTL_SWFLUSH = 0x04000000;
constexpr std::uint32_t LAN10G_TXDCTL_SWFLUSH = 0x04000000;
constexpr std::uint32_t LAN10G_DCA_TXCTRL_DESC_WRO = 0x00000800;
constexpr std::uint32_t LAN10G_DCA_RXCTRL_DATA_HEAD_WRO = 0x0000A000;  // bits 13 and 15
// A queue's block of registers: receive queues 0-63 at 0x1000 + 0x40 q, the
// rest at 0xD000 + 0x40 (q - 64); transmit queues at 0x6000 + 0x40 q.
constexpr std::uint32_t LAN10G_RX_QUEUE(std::uint32_t q) { return q < 64 ? 0x01000 + 0x40 * q : 0x0D000 + 0x40 * (q - 64); }
constexpr std::uint32_t LAN10G_TX_QUEUE(std::uint32_t q) { return 0x06000 + 0x40 * q; }
constexpr std::uint32_t LAN10G_RXDCTL(std::uint32_t q) { return LAN10G_RX_QUEUE(q) + 0x28; }
constexpr std::uint32_t LAN10G_TXDCTL(std::uint32_t q) { return LAN10G_TX_QUEUE(q) + 0x28; }
constexpr std::uint32_t LAN10G_DCA_TXCTRL(std::uint32_t q) { return LAN10G_TX_QUEUE(q) + 0x0C; }
constexpr std::uint32_t LAN10G_DCA_RXCTRL(std::uint32_t q) { return q < 16 ? 0x02200 + 4 * q : LAN10G_RX_QUEUE(q) + 0x0C; }
constexpr std::uint32_t LAN10G_RXPBSIZE(std::uint32_t i) { return 0x03C00 + 4 * i; }
constexpr std::uint32_t LAN10G_TXPBSIZE(std::uint32_t i) { return 0x0CC00 + 4 * i; }
constexpr std::uint32_t LAN10G_TXPBTHRESH(std::uint32_t i) { return 0x04950 + 4 * i; }
// Configuration words.
constexpr std::uint32_t LAN10G_PCI_DEVICE_STATUS = 0xAA;
constexpr std::uint16_t LAN10G_PCI_DEVICE_STATUS_PENDING = 0x0020;
constexpr std::uint32_t LAN10G_PCI_LINK_STATUS = 0xB2;
constexpr std::uint32_t LAN10G_PCI_DEVICE_CONTROL2 = 0xC8;
constexpr std::uint16_t LAN10G_PCI_COMPLETION_TIMEOUT_MASK = 0x000F;
// Arguments of the packet-buffer split.
constexpr std::uint32_t LAN10G_PB_STRATEGY_EQUAL = 0;
constexpr std::uint32_t LAN10G_PB_STRATEGY_WEIGHTED = 1;
// The bytes of the transmit packet buffer, shared by the classes.
constexpr std::uint32_t LAN10G_TX_PACKET_BUFFER_BYTES = 0x28000;
// The LED control register holds one byte for each of four LEDs.
constexpr std::uint32_t LAN10G_LED_COUNT = 4;
constexpr std::uint32_t LAN10G_LED_MODE_MASK = 0x0F;
constexpr std::uint32_t LAN10G_LED_BLINK = 0x80;
constexpr std::uint32_t LAN10G_LED_ON = 0x0E;
constexpr std::uint32_t LAN10G_LED_OFF = 0x0F;
constexpr std::uint32_t LAN10G_LED_LINK_ACTIVE = 0x04;
// The NVM word of the device capabilities.
constexpr std::uint16_t LAN10G_DEVICE_CAPS_WORD = 0x2C;

// The generic MAC and EEPROM slots; the generations' fillers call it first
// and then replace single slots.
[[nodiscard]] std::int32_t lan10g_init_ops_generic(lan10g_hw* hw);

[[nodiscard]] std::int32_t lan10g_init_hw_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_start_hw_generic(lan10g_hw* hw);
// The second step of the later generations' start: rate scheduler off and
// relaxed ordering off on every queue.
[[nodiscard]] std::int32_t lan10g_start_hw_gen2(lan10g_hw* hw);
void lan10g_enable_relaxed_ordering_gen2(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_clear_hw_cntrs_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr);
[[nodiscard]] std::int32_t lan10g_get_bus_info_generic(lan10g_hw* hw);
void lan10g_decode_pcie_link_status(lan10g_hw* hw, std::uint16_t link_status);
void lan10g_set_lan_id_multi_port_pcie(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_stop_adapter_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_disable_pcie_master(lan10g_hw* hw);
// How many 100 us polls the pending transactions get, from the completion
// time-out range the function is set to, with a tenth to spare.
std::uint32_t lan10g_pcie_timeout_poll_time(lan10g_hw* hw);
// LED indexes from 4 up have no LED: LAN10G_ERR_INVALID_ARGUMENT, nothing written.
[[nodiscard]] std::int32_t lan10g_led_on_generic(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_led_off_generic(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_blink_led_start_generic(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_blink_led_stop_generic(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_disable_sec_rx_path_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_enable_sec_rx_path_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_enable_rx_dma_generic(lan10g_hw* hw, std::uint32_t regval);
[[nodiscard]] std::int32_t lan10g_get_device_caps_generic(lan10g_hw* hw, std::uint16_t* caps);
// More than eight classes, or a headroom larger than the buffer, writes nothing.
void lan10g_setup_packet_buffers_generic(lan10g_hw* hw, std::uint32_t num_pb, std::uint32_t headroom_kb,
                                         std::uint32_t strategy);
void lan10g_clear_tx_pending(lan10g_hw* hw);
// ---- MAC reset steps the generations share ----
// Device control: reset (self-clearing) and link reset.
constexpr std::uint32_t LAN10G_CTRL_RST = 0x04000000;
constexpr std::uint32_t LAN10G_CTRL_LNK_RST = 0x00000008;
// ORs `reset` (one of the two) into the device control register and polls
// until both bits are clear: false when they stay set.
[[nodiscard]] bool lan10g_issue_mac_reset(lan10g_hw* hw, std::uint32_t reset);
// After a MAC reset: the permanent address, 128 receive-address entries
// cleared, a valid storage address in the last one, the WWN prefixes.
void lan10g_reset_mac_addrs(lan10g_hw* hw);
void lan10g_get_rx_up2tc_map_generic(lan10g_hw* hw, std::uint8_t* map);
[[nodiscard]] std::int32_t lan10g_check_mac_link_generic(lan10g_hw* hw, std::uint32_t* speed, bool* link_up,
                                                         bool wait_to_complete);

// ---- flow control ----
constexpr std::uint32_t LAN10G_PCS1GLCTL = 0x04208;
constexpr std::uint32_t LAN10G_PCS1GLCTL_AN_TIMEOUT_ENABLE = 0x00040000;
constexpr std::uint32_t LAN10G_PCS1GLSTA = 0x0420C;
constexpr std::uint32_t LAN10G_PCS1GLSTA_AN_COMPLETE = 0x00010000;
constexpr std::uint32_t LAN10G_PCS1GLSTA_AN_TIMED_OUT = 0x00040000;
constexpr std::uint32_t LAN10G_PCS1GANA = 0x04218;
constexpr std::uint32_t LAN10G_PCS1GANLP = 0x0421C;
constexpr std::uint32_t LAN10G_PCS1GANA_SYM_PAUSE = 0x080;
constexpr std::uint32_t LAN10G_PCS1GANA_ASM_PAUSE = 0x100;
constexpr std::uint32_t LAN10G_AUTOC_SYM_PAUSE = 0x10000000;
constexpr std::uint32_t LAN10G_AUTOC_ASM_PAUSE = 0x20000000;
constexpr std::uint32_t LAN10G_ANLP1 = 0x042B0;
constexpr std::uint32_t LAN10G_ANLP1_SYM_PAUSE = 0x400;
constexpr std::uint32_t LAN10G_ANLP1_ASM_PAUSE = 0x800;
constexpr std::uint32_t LAN10G_LINKS_KX_AN_COMPLETE = 0x80000000;
constexpr std::uint32_t LAN10G_LINKS2 = 0x04324;
constexpr std::uint32_t LAN10G_LINKS2_AN_SUPPORTED = 0x00000040;
// Auto-negotiation advertisement and partner ability of the copper PHY.
constexpr std::uint32_t LAN10G_MDIO_AUTO_NEG_DEV = 7;
constexpr std::uint32_t LAN10G_MDIO_AUTO_NEG_ADVT = 0x10;
constexpr std::uint32_t LAN10G_MDIO_AUTO_NEG_LP = 0x13;
constexpr std::uint16_t LAN10G_TAF_SYM_PAUSE = 0x400;
constexpr std::uint16_t LAN10G_TAF_ASM_PAUSE = 0x800;
constexpr std::uint32_t LAN10G_MFLCN = 0x04294;
constexpr std::uint32_t LAN10G_MFLCN_PMCF = 0x00000002;
constexpr std::uint32_t LAN10G_MFLCN_RFCE = 0x00000008;
constexpr std::uint32_t LAN10G_MFLCN_CLEARED = 0x00000FFC;  // bits 2-11
constexpr std::uint32_t LAN10G_FCCFG = 0x03D00;
constexpr std::uint32_t LAN10G_FCCFG_TFCE_802_3X = 0x00000008;
constexpr std::uint32_t LAN10G_FCCFG_CLEARED = 0x00000018;  // bits 3-4
constexpr std::uint32_t LAN10G_FCRT_ENABLE = 0x80000000;
constexpr std::uint32_t LAN10G_FCRTL(std::uint32_t i) { return 0x03220 + 4 * i; }
constexpr std::uint32_t LAN10G_FCRTH(std::uint32_t i) { return 0x03260 + 4 * i; }
constexpr std::uint32_t LAN10G_FCTTV(std::uint32_t i) { return 0x03200 + 4 * i; }  // two classes each
constexpr std::uint32_t LAN10G_FCRTV = 0x032A0;

[[nodiscard]] std::int32_t lan10g_setup_fc(lan10g_hw* hw);
bool lan10g_device_supports_autoneg_fc(lan10g_hw* hw);
// Water marks are checked against the mode the resolution settles, before
// anything is written.
[[nodiscard]] std::int32_t lan10g_fc_enable_generic(lan10g_hw* hw);
// Shared by the generations' flow control: whether every class that sends
// pause in the mode in force has a low mark under its high one, and the
// pause times of all classes.
bool lan10g_fc_water_marks_valid(const lan10g_hw* hw);
void lan10g_fc_write_pause_times(lan10g_hw* hw);
void lan10g_fc_autoneg(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_fc_autoneg_fiber(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_fc_autoneg_backplane(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_fc_autoneg_copper(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_negotiate_fc(lan10g_hw* hw, std::uint32_t adv_reg, std::uint32_t lp_reg,
                                               std::uint32_t adv_sym, std::uint32_t adv_asm, std::uint32_t lp_sym,
                                               std::uint32_t lp_asm);

// ---- semaphores ----
// The semaphore register: SMBI, between driver instances, taken by the read
// that finds it clear; SWESMBI, software's side of the one it shares with
// firmware, taken by writing 1 when it reads back.
constexpr std::uint32_t LAN10G_SWSM = 0x10140;
constexpr std::uint32_t LAN10G_SWSM_SMBI = 0x1;
constexpr std::uint32_t LAN10G_SWSM_SWESMBI = 0x2;
// Software's bit of a resource is its mask; firmware's is the mask shifted.
constexpr std::uint32_t LAN10G_SW_FW_SYNC = 0x10160;
constexpr std::uint32_t LAN10G_SWFW_FW_SHIFT = 5;
constexpr std::uint16_t LAN10G_SWFW_EEPROM = 0x0001;
constexpr std::uint16_t LAN10G_SWFW_PHY0 = 0x0002;
constexpr std::uint16_t LAN10G_SWFW_PHY1 = 0x0004;
constexpr std::uint16_t LAN10G_SWFW_MAC_CSR = 0x0008;
constexpr std::uint16_t LAN10G_SWFW_HOST_INTERFACE = 0x0400;

// Takes the resources of `mask` in SW_FW_SYNC: 0, or -16 when they stay
// held (or the EEPROM semaphore cannot be had).
[[nodiscard]] std::int32_t lan10g_acquire_swfw_sync(lan10g_hw* hw, std::uint16_t mask);
// Gives back exactly `mask`, leaving every other bit.
void lan10g_release_swfw_sync(lan10g_hw* hw, std::uint16_t mask);
// SMBI then SWESMBI: 0, or -1 when either is not granted.
[[nodiscard]] std::int32_t lan10g_get_eeprom_semaphore(lan10g_hw* hw);
void lan10g_release_eeprom_semaphore(lan10g_hw* hw);

// ---- receive address and VLAN filters ----
// The generic pool, address-insert, VLAN, unicast hash and anti-spoofing
// slots of the generations that use them.
void lan10g_init_filter_ops_generic(lan10g_hw* hw);
// Receive-address entry i: low (bytes 0-3) and high (bytes 4-5, kept bits
// 16-30, valid bit 31); entries from 16 on sit in the second bank.
constexpr std::uint32_t LAN10G_RAL(std::uint32_t i) { return i <= 15 ? 0x05400 + 8 * i : 0x0A200 + 8 * i; }
constexpr std::uint32_t LAN10G_RAH(std::uint32_t i) { return LAN10G_RAL(i) + 4; }
constexpr std::uint32_t LAN10G_RAH_AV = 0x80000000;
constexpr std::uint32_t LAN10G_RAH_KEPT = 0x7FFF0000;
// Pool bits of receive-address entry i: pools 0-31 and 32-63.
constexpr std::uint32_t LAN10G_MPSAR_LO(std::uint32_t i) { return 0x0A600 + 8 * i; }
constexpr std::uint32_t LAN10G_MPSAR_HI(std::uint32_t i) { return 0x0A604 + 8 * i; }
constexpr std::uint32_t LAN10G_MTA(std::uint32_t i) { return 0x05200 + 4 * i; }
constexpr std::uint32_t LAN10G_MCSTCTRL = 0x05090;  // filter type in bits 0-1
constexpr std::uint32_t LAN10G_MCSTCTRL_MFE = 0x4;  // multicast filter enable
constexpr std::uint32_t LAN10G_FCTRL = 0x05080;
constexpr std::uint32_t LAN10G_FCTRL_UPE = 0x200;  // unicast promiscuous
constexpr std::uint32_t LAN10G_UTA(std::uint32_t i) { return 0x0F400 + 4 * i; }
constexpr std::uint32_t LAN10G_UTA_WORDS = 128;
constexpr std::uint32_t LAN10G_VFTA(std::uint32_t i) { return 0x0A000 + 4 * i; }
// VLAN pool filter entry i: its VLAN (bits 0-11, valid bit 31) and the pool
// bits of the pools that use it, 0-31 and 32-63.
constexpr std::uint32_t LAN10G_VLVF(std::uint32_t i) { return 0x0F100 + 4 * i; }
constexpr std::uint32_t LAN10G_VLVF_VIEN = 0x80000000;
constexpr std::uint32_t LAN10G_VLVF_VLANID_MASK = 0xFFF;
constexpr std::uint32_t LAN10G_VLVB_LO(std::uint32_t i) { return 0x0F200 + 8 * i; }
constexpr std::uint32_t LAN10G_VLVB_HI(std::uint32_t i) { return 0x0F204 + 8 * i; }
constexpr std::uint32_t LAN10G_VLVF_ENTRIES = 64;
constexpr std::uint32_t LAN10G_VT_CTL = 0x051B0;  // bit 0: virtualisation on
constexpr std::uint32_t LAN10G_VT_CTL_VT_ENABLE = 0x1;
// Anti-spoofing register j: MAC bits 0-7 and VLAN bits 8-15 of pools 8j..8j+7.
constexpr std::uint32_t LAN10G_PFVFSPOOF(std::uint32_t j) { return 0x08200 + 4 * j; }
constexpr std::uint32_t LAN10G_PFVFSPOOF_REGS = 8;
constexpr std::uint32_t LAN10G_VLAN_AS_SHIFT = 8;
constexpr std::uint32_t LAN10G_MAX_POOL = 63;
constexpr std::uint32_t LAN10G_MAX_VLAN = 4095;
// clear_vmdq's pool argument for every pool.
constexpr std::uint32_t LAN10G_CLEAR_VMDQ_ALL = 0xFFFFFFFF;

// 0, or LAN10G_ERR_INVALID_MAC_ADDR for a multicast (broadcast too) or
// all-zero address.
[[nodiscard]] std::int32_t lan10g_validate_mac_addr(const std::uint8_t* addr);
// Pool numbers above 63 are refused with LAN10G_ERR_INVALID_ARGUMENT by
// every operation that takes one, before anything is written.
[[nodiscard]] std::int32_t lan10g_set_rar_generic(lan10g_hw* hw, std::uint32_t index, std::uint8_t* addr,
                                                  std::uint32_t vmdq, std::uint32_t enable_addr);
[[nodiscard]] std::int32_t lan10g_clear_rar_generic(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_init_rx_addrs_generic(lan10g_hw* hw);
// The next free entry takes the address, or the list overflows.
void lan10g_add_uc_addr(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t vmdq);
[[nodiscard]] std::int32_t lan10g_update_uc_addr_list_generic(lan10g_hw* hw, std::uint8_t* addr_list,
                                                              std::uint32_t addr_count, lan10g_addr_iterator next);
// The 12-bit multicast hash of an address under mac.mc_hash_select.
std::uint32_t lan10g_mta_vector(lan10g_hw* hw, const std::uint8_t* addr);
// Hashes the address into the shadow table.
void lan10g_set_mta(lan10g_hw* hw, const std::uint8_t* addr);
[[nodiscard]] std::int32_t lan10g_update_mc_addr_list_generic(lan10g_hw* hw, std::uint8_t* mc_addr_list,
                                                              std::uint32_t mc_addr_count, lan10g_addr_iterator next,
                                                              bool clear);
[[nodiscard]] std::int32_t lan10g_enable_mc_generic(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_disable_mc_generic(lan10g_hw* hw);
// The entry that holds the address now, or a negative status.
[[nodiscard]] std::int32_t lan10g_insert_mac_addr_generic(lan10g_hw* hw, std::uint8_t* addr, std::uint32_t vmdq);
[[nodiscard]] std::int32_t lan10g_set_vmdq_generic(lan10g_hw* hw, std::uint32_t rar, std::uint32_t vmdq);
[[nodiscard]] std::int32_t lan10g_clear_vmdq_generic(lan10g_hw* hw, std::uint32_t rar, std::uint32_t vmdq);
[[nodiscard]] std::int32_t lan10g_set_vmdq_san_mac_generic(lan10g_hw* hw, std::uint32_t vmdq);
[[nodiscard]] std::int32_t lan10g_init_uta_tables_generic(lan10g_hw* hw);
// The VLAN pool filter entry of the VLAN, else the first free one, else
// LAN10G_ERR_NO_SPACE; VLAN 0 always has entry 0.
[[nodiscard]] std::int32_t lan10g_find_vlvf_slot(lan10g_hw* hw, std::uint32_t vlan);
[[nodiscard]] std::int32_t lan10g_set_vfta_generic(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t vind,
                                                   bool vlan_on);
// `vfta_changed` (may be null) is cleared when the VLAN is turned off in one
// pool while another still uses it, so its VLAN filter bit stays.
[[nodiscard]] std::int32_t lan10g_set_vlvf_generic(lan10g_hw* hw, std::uint32_t vlan, std::uint32_t vind,
                                                   bool vlan_on, bool* vfta_changed);
[[nodiscard]] std::int32_t lan10g_clear_vfta_generic(lan10g_hw* hw);
// Both leave the first generation, and pools above 63, alone.
void lan10g_set_mac_anti_spoofing_generic(lan10g_hw* hw, bool enable, std::uint32_t pf);
void lan10g_set_vlan_anti_spoofing_generic(lan10g_hw* hw, bool enable, std::uint32_t vf);
