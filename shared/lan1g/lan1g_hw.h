// The hardware context of one gigabit controller, its enumerations and the
// four tables of operations that select the chip-specific behaviour. The
// gigabit adapter module allocates the record zero-filled, so every field a
// filler does not set starts at 0 and every slot no filler sets stays null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_adapter.h"
#include "lan1g_defines.h"

struct lan1g_hw;
struct lan1g_nvm_protected_block;  // one record of a protected-block table

// ---- enumerations (32-bit) ------------------------------------------------------
enum lan1g_mac_type : std::int32_t {
  lan1g_undefined = 0,
  lan1g_kelbin = 1,
  lan1g_plimsby = 2,
  lan1g_cobbet = 3,
  lan1g_lomrey = 4,
  lan1g_fenlow = 5,
  lan1g_fenlow_2 = 6,
  lan1g_grisby = 7,
  lan1g_grisby_2 = 8,
  lan1g_sarrow = 9,
  lan1g_sarrow_2 = 10,
  lan1g_nessil = 11,
  lan1g_nessil_2 = 12,
  lan1g_dunvick = 13,
  lan1g_dunvick_2 = 14,
  lan1g_ombrey = 15,
  lan1g_ralvo = 16,
  lan1g_hawdon = 17,
  lan1g_prattonlan = 18,
  lan1g_baltreelan = 19,
  lan1g_baltreelan_2 = 20,
  lan1g_tollandlan = 21,
  lan1g_strelllan = 22,
  lan1g_strell2lan = 23,
  lan1g_strell_yorvel = 24,
  lan1g_pellam = 25,
  lan1g_calbrin = 26,
  lan1g_trevant = 27,
  lan1g_tamsin = 28,
  lan1g_wexley = 29,
  lan1g_fennick = 30,
  lan1g_wrenby = 31,
  lan1g_calbrin_vf = 32,
  lan1g_tamsin_vf = 33,
  lan1g_num_macs  // one past the last type
};

enum lan1g_phy_type : std::int32_t {
  lan1g_phy_unknown = 0,
  lan1g_phy_none = 1,
  lan1g_phy_m88 = 2,
  lan1g_phy_quarn = 3,
  lan1g_phy_quarn_2 = 4,
  lan1g_phy_thessby = 5,
  lan1g_phy_quarn3 = 6,
  lan1g_phy_vexa = 7,
  lan1g_phy_grunde = 8,
  lan1g_phy_kestow = 9,
  lan1g_phy_harbold = 10,
  lan1g_phy_lindle = 11,
  lan1g_phy_ambry = 12,
  lan1g_phy_trevant = 13,
  lan1g_phy_vf = 14,
  lan1g_phy_wimbrel = 15,
};

enum lan1g_media_type : std::int32_t {
  lan1g_media_type_unknown = 0,
  lan1g_media_type_copper = 1,
  lan1g_media_type_fiber = 2,
  lan1g_media_type_internal_serdes = 3,
};

enum lan1g_nvm_type : std::int32_t {
  lan1g_nvm_unknown = 0,
  lan1g_nvm_none = 1,
  lan1g_nvm_eeprom_spi = 2,
  lan1g_nvm_eeprom_microwire = 3,
  lan1g_nvm_flash_hw = 4,
  lan1g_nvm_invm = 5,
  lan1g_nvm_flash_sw = 6,
};

enum lan1g_bus_type : std::int32_t {
  lan1g_bus_type_unknown = 0,
  lan1g_bus_type_pci = 1,
  lan1g_bus_type_pcix = 2,
  lan1g_bus_type_pci_express = 3,
  lan1g_bus_type_reserved = 4,  // what a virtual function reports
};

enum lan1g_bus_speed : std::int32_t {
  lan1g_bus_speed_unknown = 0,
  lan1g_bus_speed_33 = 1,
  lan1g_bus_speed_66 = 2,
  lan1g_bus_speed_100 = 3,
  lan1g_bus_speed_133 = 5,  // 4 is never produced
  lan1g_bus_speed_2500 = 6,
  lan1g_bus_speed_5000 = 7,
  lan1g_bus_speed_reserved = 8,
};

// For PCI Express the lane count as the link status gives it, so any value
// may appear besides the named ones.
enum lan1g_bus_width : std::int32_t {
  lan1g_bus_width_unknown = 0,
  lan1g_bus_width_pcie_x1 = 1,
  lan1g_bus_width_pcie_x2 = 2,
  lan1g_bus_width_pcie_x4 = 4,
  lan1g_bus_width_pcie_x8 = 8,
  lan1g_bus_width_32 = 9,
  lan1g_bus_width_64 = 10,
};

enum lan1g_fc_mode : std::int32_t {
  lan1g_fc_none = 0,
  lan1g_fc_rx_pause = 1,
  lan1g_fc_tx_pause = 2,
  lan1g_fc_full = 3,
  lan1g_fc_default = 255,  // resolved from the NVM
};

// Bits of forced_speed_duplex.
constexpr std::uint8_t LAN1G_FORCED_10H = 0x01;
constexpr std::uint8_t LAN1G_FORCED_10F = 0x02;
constexpr std::uint8_t LAN1G_FORCED_100H = 0x04;
constexpr std::uint8_t LAN1G_FORCED_100F = 0x08;
// Bits of autoneg_advertised and autoneg_mask.
constexpr std::uint16_t LAN1G_ADVERTISE_10_HALF = 0x01;
constexpr std::uint16_t LAN1G_ADVERTISE_10_FULL = 0x02;
constexpr std::uint16_t LAN1G_ADVERTISE_100_HALF = 0x04;
constexpr std::uint16_t LAN1G_ADVERTISE_100_FULL = 0x08;
constexpr std::uint16_t LAN1G_ADVERTISE_1000_HALF = 0x10;  // never advertised
constexpr std::uint16_t LAN1G_ADVERTISE_1000_FULL = 0x20;

// ---- operation tables ------------------------------------------------------------------
// Every operation takes the record first; the members are the slots in order.
struct lan1g_mac_ops {
  std::int32_t (*init_params)(lan1g_hw*);
  std::int32_t (*id_led_init)(lan1g_hw*);
  std::int32_t (*blink_led)(lan1g_hw*);
  bool (*check_mng_mode)(lan1g_hw*);
  std::int32_t (*check_for_link)(lan1g_hw*);
  std::int32_t (*cleanup_led)(lan1g_hw*);
  void (*clear_hw_cntrs)(lan1g_hw*);
  void (*clear_vfta)(lan1g_hw*);
  std::int32_t (*get_bus_info)(lan1g_hw*);
  void (*set_lan_id)(lan1g_hw*);
  std::int32_t (*get_link_up_info)(lan1g_hw*, std::uint16_t* speed, std::uint16_t* duplex);
  std::int32_t (*led_on)(lan1g_hw*);
  std::int32_t (*led_off)(lan1g_hw*);
  void (*update_mc_addr_list)(lan1g_hw*, std::uint8_t* addresses, std::uint32_t count);  // 6 bytes each
  std::int32_t (*reset_hw)(lan1g_hw*);
  std::int32_t (*init_hw)(lan1g_hw*);
  void (*shutdown_serdes_link)(lan1g_hw*);
  void (*power_up_serdes_link)(lan1g_hw*);
  std::int32_t (*setup_link)(lan1g_hw*);
  std::int32_t (*setup_media_link)(lan1g_hw*);
  std::int32_t (*setup_led)(lan1g_hw*);
  void (*write_vfta)(lan1g_hw*, std::uint32_t offset, std::uint32_t value);
  void (*config_collision_dist)(lan1g_hw*);
  std::int32_t (*rar_set)(lan1g_hw*, std::uint8_t* address, std::uint32_t index);  // callers ignore it
  std::int32_t (*read_mac_addr)(lan1g_hw*);
  std::int32_t (*validate_mdi_setting)(lan1g_hw*);
  void (*get_mac_addr)(lan1g_hw*, std::uint8_t* address);
  std::int32_t (*set_obff_timer)(lan1g_hw*, std::uint32_t timer);
  std::int32_t (*get_thermal_sensor_data)(lan1g_hw*);
  std::int32_t (*init_thermal_sensor_thresh)(lan1g_hw*);
  std::int32_t (*acquire_swfw_sync)(lan1g_hw*, std::uint16_t mask);
  void (*release_swfw_sync)(lan1g_hw*, std::uint16_t mask);
};
static_assert(sizeof(lan1g_mac_ops) == 32 * sizeof(void (*)()));

struct lan1g_phy_ops {
  std::int32_t (*init_params)(lan1g_hw*);
  std::int32_t (*acquire)(lan1g_hw*);
  std::int32_t (*cfg_on_link_up)(lan1g_hw*);
  std::int32_t (*check_polarity)(lan1g_hw*);
  std::int32_t (*check_reset_block)(lan1g_hw*);  // 0 or LAN1G_BLK_PHY_RESET
  std::int32_t (*sw_reset)(lan1g_hw*);
  std::int32_t (*force_speed_duplex)(lan1g_hw*);
  std::int32_t (*get_cfg_done)(lan1g_hw*);
  std::int32_t (*get_cable_length)(lan1g_hw*);
  std::int32_t (*get_info)(lan1g_hw*);
  std::int32_t (*set_page)(lan1g_hw*, std::uint16_t page);
  std::int32_t (*read_reg)(lan1g_hw*, std::uint32_t offset, std::uint16_t* data);
  std::int32_t (*read_reg_locked)(lan1g_hw*, std::uint32_t offset, std::uint16_t* data);
  std::int32_t (*read_reg_page)(lan1g_hw*, std::uint32_t offset, std::uint16_t* data);
  void (*release)(lan1g_hw*);
  std::int32_t (*hw_reset)(lan1g_hw*);
  std::int32_t (*set_d0_lplu_state)(lan1g_hw*, bool active);
  std::int32_t (*set_d3_lplu_state)(lan1g_hw*, bool active);
  std::int32_t (*write_reg)(lan1g_hw*, std::uint32_t offset, std::uint16_t data);
  std::int32_t (*write_reg_locked)(lan1g_hw*, std::uint32_t offset, std::uint16_t data);
  std::int32_t (*write_reg_page)(lan1g_hw*, std::uint32_t offset, std::uint16_t data);
  void (*power_up)(lan1g_hw*);
  void (*power_down)(lan1g_hw*);
  std::int32_t (*read_i2c_byte)(lan1g_hw*, std::uint8_t byte_offset, std::uint8_t device_address,
                                std::uint8_t* data);
  std::int32_t (*write_i2c_byte)(lan1g_hw*, std::uint8_t byte_offset, std::uint8_t device_address,
                                 std::uint8_t data);
};
static_assert(sizeof(lan1g_phy_ops) == 25 * sizeof(void (*)()));

// An image argument that is null means the device's own NVM.
struct lan1g_nvm_ops {
  std::int32_t (*init_params)(lan1g_hw*);
  std::int32_t (*acquire)(lan1g_hw*);
  std::int32_t (*read)(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);
  void (*release)(lan1g_hw*);
  void (*reload)(lan1g_hw*);
  std::int32_t (*update_checksum)(lan1g_hw*);
  std::int32_t (*valid_led_default)(lan1g_hw*, std::uint16_t* data);
  std::int32_t (*validate_checksum)(lan1g_hw*);
  std::int32_t (*write)(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);
  std::int32_t (*get_protected_block_size)(lan1g_hw*, lan1g_nvm_protected_block* block, std::uint16_t* image,
                                           std::uint32_t image_words);
  std::int32_t (*get_protected_blocks)(lan1g_hw*, lan1g_nvm_protected_block* blocks, std::uint16_t* count,
                                       std::uint32_t type_mask, std::uint16_t* image, std::uint32_t image_words);
  std::int32_t (*read_protected_blocks)(lan1g_hw*, lan1g_nvm_protected_block* blocks, std::uint16_t count,
                                        std::uint16_t* image, std::uint32_t image_words);
  std::int32_t (*write_protected_blocks)(lan1g_hw*, lan1g_nvm_protected_block* blocks, std::uint16_t count,
                                         std::uint16_t* image, std::uint32_t image_words);
};
static_assert(sizeof(lan1g_nvm_ops) == 13 * sizeof(void (*)()));

// The mailbox ID is the virtual function's number on the physical side and
// is ignored on the virtual side.
struct lan1g_mbx_ops {
  std::int32_t (*init_params)(lan1g_hw*);
  std::int32_t (*read)(lan1g_hw*, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id);
  std::int32_t (*write)(lan1g_hw*, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id);
  std::int32_t (*read_posted)(lan1g_hw*, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id);
  std::int32_t (*write_posted)(lan1g_hw*, std::uint32_t* message, std::uint16_t size, std::uint16_t mbx_id);
  std::int32_t (*check_for_msg)(lan1g_hw*, std::uint16_t mbx_id);
  std::int32_t (*check_for_ack)(lan1g_hw*, std::uint16_t mbx_id);
  std::int32_t (*check_for_rst)(lan1g_hw*, std::uint16_t mbx_id);
};
static_assert(sizeof(lan1g_mbx_ops) == 8 * sizeof(void (*)()));

// ---- info records -----------------------------------------------------------------------
struct lan1g_thermal_sensor_data {
  std::uint8_t location;
  std::uint8_t temp;
  std::uint8_t caution_thresh;
  std::uint8_t max_op_thresh;
};

struct lan1g_mac_info {
  lan1g_mac_ops ops;
  std::uint8_t addr[6];
  std::uint8_t perm_addr[6];
  lan1g_mac_type type;
  std::uint32_t collision_delta;
  std::uint32_t ledctl_default;
  std::uint32_t ledctl_mode1;
  std::uint32_t ledctl_mode2;
  std::uint32_t mc_filter_type;
  std::uint32_t tx_packet_delta;
  std::uint32_t txcw;
  std::uint16_t current_ifs_val;
  std::uint16_t ifs_max_val;
  std::uint16_t ifs_min_val;
  std::uint16_t ifs_ratio;
  std::uint16_t ifs_step_size;
  std::uint16_t mta_reg_count;
  std::uint16_t uta_reg_count;
  std::uint32_t mta_shadow[128];
  std::uint16_t rar_entry_count;
  std::uint8_t forced_speed_duplex;
  bool adaptive_ifs;
  bool has_fwsm;
  bool arc_subsystem_valid;
  bool asf_firmware_present;
  bool autoneg;
  bool autoneg_failed;
  bool skip_hw_init_bits;
  bool get_link_status;
  bool in_ifs_mode;
  bool report_tx_early;
  std::uint32_t serdes_link_state;  // 0 down, 1 autoneg in progress, 2 autoneg complete, 3 forced up
  bool serdes_has_link;
  bool tx_pkt_filtering;
  bool fpga_platform;
  std::uint32_t max_frame_size;
  lan1g_thermal_sensor_data thermal_sensor_data[3];
};

struct lan1g_fc_info {
  std::uint32_t high_water;
  std::uint32_t low_water;
  std::uint16_t pause_time;
  std::uint16_t refresh_time;
  bool send_xon;
  lan1g_fc_mode current_mode;
  lan1g_fc_mode requested_mode;
};

struct lan1g_phy_info {
  lan1g_phy_ops ops;
  lan1g_phy_type type;
  std::int32_t local_rx;          // 0 not ok, 1 ok, 255 undefined
  std::int32_t remote_rx;         // same values
  std::int32_t ms_type;           // 0 as found, 1 master, 2 slave, 3 automatic
  std::int32_t original_ms_type;  // same values
  std::int32_t cable_polarity;    // 0 normal, 1 reversed, 255 undefined
  std::int32_t smart_speed;       // 0 as found, 1 on, 2 off
  std::uint32_t addr;
  std::uint32_t id;
  std::uint32_t reset_delay_us;
  std::uint32_t revision;
  lan1g_media_type media_type;
  std::uint16_t autoneg_advertised;
  std::uint16_t autoneg_mask;
  std::uint16_t cable_length;
  std::uint16_t max_cable_length;
  std::uint16_t min_cable_length;
  std::uint8_t mdix;  // 0 automatic, 1 MDI, 2 MDI-X, 3 automatic at 1000 only
  bool disable_polarity_correction;
  bool is_mdix;
  bool polarity_correction;
  bool reset_disable;
  bool speed_downgraded;
  bool autoneg_wait_to_complete;
};

struct lan1g_nvm_info {
  lan1g_nvm_ops ops;
  lan1g_nvm_type type;
  std::int32_t override;  // a size override the chip files consult: 0 none
  std::uint32_t flash_bank_size;
  std::uint32_t flash_base_addr;
  std::uint32_t write_delay_ms;
  std::uint16_t word_size;
  std::uint16_t delay_usec;
  std::uint16_t address_bits;
  std::uint16_t opcode_bits;
  std::uint16_t page_size;  // bytes
};

struct lan1g_bus_info {
  lan1g_bus_type type;
  lan1g_bus_speed speed;
  lan1g_bus_width width;
  std::uint16_t func;
  std::uint16_t pci_cmd_word;
};

struct lan1g_mbx_stats {
  std::uint32_t msgs_tx;
  std::uint32_t msgs_rx;
  std::uint32_t acks;
  std::uint32_t reqs;
  std::uint32_t rsts;
};

struct lan1g_mbx_info {
  lan1g_mbx_ops ops;
  lan1g_mbx_stats stats;
  std::uint32_t timeout;  // poll rounds; 0 makes posted operations fail at once
  std::uint32_t usec_delay;
  std::uint16_t size;  // 32-bit words
};

// Mirrored from the manageability firmware's RAM as four 32-bit words.
struct lan1g_dhcp_cookie {
  std::uint32_t signature;
  std::uint8_t status;
  std::uint8_t reserved0;
  std::uint16_t vlan_id;
  std::uint32_t reserved1;
  std::uint16_t reserved2;
  std::uint8_t reserved3;
  std::uint8_t checksum;
};
static_assert(sizeof(lan1g_dhcp_cookie) == 16);
static_assert(offsetof(lan1g_dhcp_cookie, vlan_id) == 6 && offsetof(lan1g_dhcp_cookie, checksum) == 15);

// ---- per-family state ------------------------------------------------------------------
// Each family's chip file owns its member; the generic code touches only the
// virtual function's mailbox bits.
struct lan1g_shadow_ram {
  std::uint16_t value;
  bool modified;
};

constexpr std::uint32_t LAN1G_SHADOW_RAM_WORDS = 2048;

struct lan1g_baltreelan_spec {
  lan1g_shadow_ram shadow_ram[LAN1G_SHADOW_RAM_WORDS];  // the whole NVM
  bool swflag_owned;  // the last software-flag acquire saw the flag read back set
  bool pvln_lock_loss_workaround;  // type 19: the interconnect lock-loss workaround is on
  bool nvm_k1_enabled;             // type 22: K1 as the NVM had it at the last reset
  bool eee_disabled;               // nothing in the shared code sets it
  std::uint16_t eee_lp_ability;    // the partner's EEE ability as last read from the PHY
};

// The plimsby family (MAC types 2 and 3).
constexpr std::uint32_t LAN1G_TBI_COMPAT_ENABLED = 0x1;
constexpr std::uint32_t LAN1G_TBI_SBP_ENABLED = 0x2;  // store bad packets

struct lan1g_plimsby_spec {
  std::uint32_t tbi_flags;
  std::uint8_t rx_priority;             // initialisation of a plimsby sets the receive-priority bit
  std::uint8_t skip_phy_reset_at_init;  // the PHY parameters leave the PHY alone
};

struct lan1g_prattonlan_spec {
  std::uint8_t mdic_page_check;  // paged PHY accesses read the page select back
};

// The sarrow family (MAC types 9-12) and its quarn PHY's adaptation.
struct lan1g_sarrow_spec {
  std::uint32_t dsp_adjust_state;  // 0 disabled, 1 enabled, 2 applied (long cable)
  std::uint32_t ffe_adjust_state;  // 0 enabled, 1 applied (idle errors), 2 blocked
  std::uint32_t fifo_fill_bytes;   // type 11: queued in the transmit FIFO since its last reset
  std::uint32_t fifo_start;        // type 11: (low half of 0x1000) << 7
  std::uint32_t fifo_bytes;        // type 11: (high half of 0x1000) * 1024
  std::uint16_t ttl_toggle_count;
  std::uint16_t saved_phy_reg20;
  std::uint8_t run_phy_script;
  std::uint8_t ttl_fix_enabled;  // types 9 and 11
};

// The dunvick family (MAC types 13 to 17).
struct lan1g_dunvick_spec {
  bool local_addr_in_last_rar;  // type 13: the last receive address holds the administered address
  std::uint32_t stuck_port_bit_count;  // times the inter-port semaphore bit was found stuck
};

// The server family (MAC types 25-29) and the integrated-NVM family
// (types 30, 31) that shares its chip file.
struct lan1g_pellam_spec {
  bool sgmii_active;           // the PHY sits behind an SGMII link (media detection)
  bool device_reset_wanted;    // the next reset of type 28 or above may use the device reset
  bool eee_disabled;
  bool sfp_module_present;     // an SFP or soldered SFF module answered the media detection
  bool semaphore_clear_pending;  // types 30 and above: for the integrated-NVM hardware semaphore
  std::uint32_t mtu;
  std::uint8_t sfp_eth_flags;  // the module's Ethernet compliance codes (identification byte 6)
  std::uint8_t media_port;     // media-swap link check: 0 none, 1 copper, 2 the other port
  bool media_changed;
};

struct lan1g_vf_spec {
  std::uint32_t v2p_mailbox;  // status bits seen by a read and not yet tested
};

union lan1g_chip_spec {
  lan1g_baltreelan_spec baltreelan;
  lan1g_plimsby_spec plimsby;
  lan1g_dunvick_spec dunvick;
  lan1g_prattonlan_spec prattonlan;
  lan1g_sarrow_spec sarrow;
  lan1g_pellam_spec pellam;
  lan1g_vf_spec vf;
};

// The module's MAC register access through the I/O-port window (address
// port, then data port), which the module sets when it opens the adapter:
// its checks hold on the shared code's road too.
struct lan1g_port_pair {
  HWL_STATUS (*read)(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
  HWL_STATUS (*write)(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
};

// ---- the context ------------------------------------------------------------------------
struct lan1g_hw {
  HwlAdapter* back;                  // every register, port and configuration access goes through it
  HWL_DEVICE_ADDRESS hw_addr;        // mapped register base; 0: registers not mapped
  HWL_DEVICE_ADDRESS flash_address;  // mapped flash register window (chipset-integrated family)
  std::uint32_t io_base;
  lan1g_port_pair io;                // null entries: no port window

  lan1g_mac_info mac;
  lan1g_fc_info fc;
  lan1g_phy_info phy;
  lan1g_nvm_info nvm;
  lan1g_bus_info bus;
  lan1g_mbx_info mbx;
  lan1g_dhcp_cookie mng_cookie;
  lan1g_chip_spec chip_spec;

  std::uint16_t device_id;
  std::uint16_t subsystem_vendor_id;
  std::uint16_t subsystem_device_id;
  std::uint16_t vendor_id;
  std::uint8_t revision_id;
};
