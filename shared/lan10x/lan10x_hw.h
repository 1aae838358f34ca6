// The hardware record of one early 10-gigabit controller and the shared
// code that drives it: MAC, PHY and link (lan10x_mac.cpp) and the Microwire
// EEPROM (lan10x_eeprom.cpp). The adapter module allocates the record as the
// leading part of its context and calls these routines directly.
#pragma once

#include <cstdint>

#include "hwl.h"
#include "hwl_adapter.h"

// The three device IDs whose optics the shared code identifies from EEPROM
// word 13 (the module claims these and one more, in its device table).
constexpr std::uint16_t LAN10X_DEV_ID_OPTICS_A = 0x1A10;  // Morvit-B optics
constexpr std::uint16_t LAN10X_DEV_ID_OPTICS_B = 0x1A11;  // Morvit-A or G6005, by XPAK vendor
constexpr std::uint16_t LAN10X_DEV_ID_OPTICS_C = 0x1A12;  // G6104 optics

constexpr std::uint32_t LAN10X_TRACE_ENTRY = 0x10000;
constexpr std::uint32_t LAN10X_TRACE_DIAG = 0x40;

constexpr std::uint32_t LAN10X_EEPROM_WORDS = 64;
constexpr std::uint16_t LAN10X_EEPROM_SUM = 0xBABA;

// ---- registers ------------------------------------------------------------------
constexpr std::uint32_t LAN10X_CTRL0 = 0x000;
constexpr std::uint32_t LAN10X_CTRL1 = 0x008;
constexpr std::uint32_t LAN10X_STATUS = 0x010;
constexpr std::uint32_t LAN10X_EECD = 0x018;
constexpr std::uint32_t LAN10X_ICR = 0x080;
constexpr std::uint32_t LAN10X_IMS = 0x098;
constexpr std::uint32_t LAN10X_RCTL = 0x100;
constexpr std::uint32_t LAN10X_FCRTH = 0x108;
constexpr std::uint32_t LAN10X_FCRTL = 0x110;
constexpr std::uint32_t LAN10X_RAL0 = 0x180;  // + 8 per entry; high word at + 4
constexpr std::uint32_t LAN10X_MTA = 0x200;
constexpr std::uint32_t LAN10X_VFTA = 0x400;
constexpr std::uint32_t LAN10X_TCTL = 0x600;
constexpr std::uint32_t LAN10X_PAP = 0x640;
constexpr std::uint32_t LAN10X_XPCSS = 0x720;
constexpr std::uint32_t LAN10X_MDIO_CMD = 0x758;
constexpr std::uint32_t LAN10X_MDIO_DATA = 0x760;
constexpr std::uint32_t LAN10X_LFC = 0x2188;
constexpr std::uint32_t LAN10X_RFC = 0x2190;
constexpr std::uint32_t LAN10X_MAC_LOOPBACK = 0x4050;

constexpr std::uint32_t LAN10X_MTA_WORDS = 128;
constexpr std::uint32_t LAN10X_VFTA_WORDS = 128;
constexpr std::uint32_t LAN10X_RAR_ENTRIES = 3;

constexpr std::uint32_t LAN10X_CTRL0_LINK_RESET = 1u << 3;
constexpr std::uint32_t LAN10X_CTRL0_MAC_LOOPBACK = 1u << 5;
constexpr std::uint32_t LAN10X_CTRL0_FC_OFF = 1u << 7;
constexpr std::uint32_t LAN10X_CTRL0_LED_OFF = 1u << 18;
constexpr std::uint32_t LAN10X_CTRL0_RESET = 1u << 26;
constexpr std::uint32_t LAN10X_CTRL0_RX_PAUSE = 1u << 27;
constexpr std::uint32_t LAN10X_CTRL0_TX_PAUSE = 1u << 28;
constexpr std::uint32_t LAN10X_CTRL0_RESET_VALUE = 0x07F40000;
constexpr std::uint32_t LAN10X_CTRL1_EE_RELOAD = 0x2000;
constexpr std::uint32_t LAN10X_STATUS_LINK_UP = 1u << 1;
constexpr std::uint32_t LAN10X_STATUS_PCIX = 1u << 13;
constexpr std::uint32_t LAN10X_XPCSS_ALIGNED = 1u << 12;
constexpr std::uint32_t LAN10X_MDIO_BUSY = 1u << 30;

// EEPROM control lines.
constexpr std::uint32_t LAN10X_EECD_SK = 1u << 0;
constexpr std::uint32_t LAN10X_EECD_CS = 1u << 1;
constexpr std::uint32_t LAN10X_EECD_DI = 1u << 2;
constexpr std::uint32_t LAN10X_EECD_DO = 1u << 3;

enum lan10x_phy_type : std::uint32_t {
  lan10x_phy_unknown = 0,
  lan10x_phy_g6005 = 1,
  lan10x_phy_g6104 = 2,
  lan10x_phy_morvit_a = 3,
  lan10x_phy_morvit_b = 4,
};

enum lan10x_fc_type : std::uint32_t {
  lan10x_fc_none = 0,
  lan10x_fc_rx_pause = 1,
  lan10x_fc_tx_pause = 2,
  lan10x_fc_full = 3,
};

enum lan10x_loopback_mode : std::uint32_t {
  lan10x_lbm_none = 0,
  lan10x_lbm_mac = 1,
  lan10x_lbm_invalid = 255,
};

struct lan10x_hw {
  HWL_DEVICE_ADDRESS hw_addr;  // the register window (set by the module)
  HwlAdapter* adapter;         // every register access goes through it
  std::uint32_t fc_low_water;
  std::uint32_t fc_high_water;
  std::uint16_t fc_pause_time;
  std::uint8_t fc_send_xon;
  std::uint32_t fc_type;      // lan10x_fc_type
  std::uint32_t bus_speed;    // 1 to 5
  std::uint32_t bus_width;    // 1 or 2
  std::uint32_t bus_type;     // 1 PCI, 2 PCI-X
  std::uint32_t module_word;  // the module's own; the shared code never touches it
  std::uint32_t mdio_device_type;
  std::uint32_t mac_type;
  std::uint32_t phy_type;  // lan10x_phy_type
  std::uint32_t mc_filter_type;
  std::uint32_t num_mc_addrs;
  std::uint8_t mac_addr[6];
  std::uint8_t link_up;
  std::uint8_t adapter_stopped;
  std::uint16_t device_id;  // from EEPROM word 13
  std::uint16_t eeprom_shadow[LAN10X_EEPROM_WORDS];
  std::uint32_t last_lfc;
  std::uint32_t last_rfc;
  // Set when an MDIO command's busy bit did not clear in its wait; the data
  // are returned all the same, and the module reports the time-out.
  std::uint8_t mdio_timed_out;
};

// ---- MAC, PHY and link ------------------------------------------------------------
[[nodiscard]] bool lan10x_init_hw(lan10x_hw* hw);
[[nodiscard]] std::uint32_t lan10x_adapter_stop(lan10x_hw* hw);
[[nodiscard]] std::uint32_t lan10x_mac_reset(lan10x_hw* hw);
void lan10x_optics_reset(lan10x_hw* hw);
[[nodiscard]] std::uint32_t lan10x_identify_phy(lan10x_hw* hw);
[[nodiscard]] std::uint32_t lan10x_identify_xpak_vendor(lan10x_hw* hw);
void lan10x_init_rx_addrs(lan10x_hw* hw);
void lan10x_rar_set(lan10x_hw* hw, const std::uint8_t* address, std::uint32_t index);
// `gap`: bytes between one 6-byte entry and the next.
void lan10x_mc_addr_list_update(lan10x_hw* hw, const std::uint8_t* list, std::uint32_t count, std::uint32_t gap);
[[nodiscard]] std::uint32_t lan10x_hash_mc_addr(lan10x_hw* hw, const std::uint8_t* address);
void lan10x_mta_set(lan10x_hw* hw, std::uint32_t hash);
void lan10x_write_vfta(lan10x_hw* hw, std::uint32_t index, std::uint32_t value);
void lan10x_clear_vfta(lan10x_hw* hw);
[[nodiscard]] bool lan10x_setup_fc(lan10x_hw* hw);
// Notes an unfinished command in hw->mdio_timed_out (cleared at the start).
[[nodiscard]] std::uint16_t lan10x_read_phy_reg(lan10x_hw* hw, std::uint32_t reg, std::uint32_t phy_address,
                                                std::uint32_t device_type);
void lan10x_write_phy_reg(lan10x_hw* hw, std::uint32_t reg, std::uint32_t phy_address, std::uint32_t device_type,
                          std::uint16_t value);
void lan10x_check_for_link(lan10x_hw* hw);
[[nodiscard]] bool lan10x_link_reset(lan10x_hw* hw);
[[nodiscard]] bool lan10x_check_for_bad_link(lan10x_hw* hw);
void lan10x_get_bus_info(lan10x_hw* hw);
void lan10x_clear_hw_cntrs(lan10x_hw* hw);
[[nodiscard]] bool mac_addr_valid(const std::uint8_t* address);
void lan10x_led_on(lan10x_hw* hw);
void lan10x_led_off(lan10x_hw* hw);
[[nodiscard]] bool lan10x_set_loopback_mode(lan10x_hw* hw, std::uint32_t mode);
[[nodiscard]] bool lan10x_set_mac_loopback(lan10x_hw* hw);

// ---- Microwire EEPROM ---------------------------------------------------------------
[[nodiscard]] std::uint16_t lan10x_read_eeprom(lan10x_hw* hw, std::uint32_t address);
// False when the device never signalled ready; the shadow is invalidated
// either way.
[[nodiscard]] bool lan10x_write_eeprom(lan10x_hw* hw, std::uint32_t address, std::uint16_t value);
[[nodiscard]] bool lan10x_validate_eeprom_checksum(lan10x_hw* hw);
// False when the checksum word's write never signalled ready.
[[nodiscard]] bool lan10x_update_eeprom_checksum(lan10x_hw* hw);
[[nodiscard]] bool lan10x_get_eeprom_data(lan10x_hw* hw);
[[nodiscard]] bool lan10x_check_and_get_eeprom_data(lan10x_hw* hw);
// Whether the copy of the image last read passed its checksum and signature
// (reads nothing).
[[nodiscard]] bool lan10x_eeprom_shadow_valid(const lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_eeprom_word(lan10x_hw* hw, std::uint32_t index);
void lan10x_get_ee_mac_addr(lan10x_hw* hw, std::uint8_t* address);
[[nodiscard]] std::uint16_t lan10x_get_ee_word3(lan10x_hw* hw);
[[nodiscard]] std::uint32_t lan10x_get_ee_words8_9(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word10(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word11(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word12(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_device_id(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word14(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word15(lan10x_hw* hw);
[[nodiscard]] std::uint16_t lan10x_get_ee_word32(lan10x_hw* hw);
[[nodiscard]] std::uint8_t lan10x_get_ee_byte68(lan10x_hw* hw);
[[nodiscard]] std::uint8_t lan10x_get_ee_byte69(lan10x_hw* hw);

// Line operations.
void lan10x_setup_eeprom(lan10x_hw* hw);
void lan10x_standby_eeprom(lan10x_hw* hw);
void lan10x_cleanup_eeprom(lan10x_hw* hw);
void lan10x_clock_eeprom(lan10x_hw* hw);
void lan10x_raise_clock(lan10x_hw* hw, std::uint32_t* eecd);
void lan10x_lower_clock(lan10x_hw* hw, std::uint32_t* eecd);
void lan10x_shift_out_bits(lan10x_hw* hw, std::uint16_t value, std::uint32_t count);
[[nodiscard]] std::uint16_t lan10x_shift_in_bits(lan10x_hw* hw);
[[nodiscard]] bool lan10x_wait_eeprom_command(lan10x_hw* hw);
