// The hardware context of one 10-gigabit function, its enumerations, status
// codes and the four operation tables inside it. The adapter module
// allocates the record zero-filled, so every field a filler does not set
// starts at 0 and every slot no filler sets stays empty (the wrappers then
// answer LAN10G_NOT_IMPLEMENTED).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_adapter.h"

struct lan10g_hw;
struct lan10g_protected_block;  // one record of a protected-block table

// ---- status codes: 0 success, negative failures ----------------------------------
constexpr std::int32_t LAN10G_SUCCESS = 0;
constexpr std::int32_t LAN10G_ERR_EEPROM = -1;
constexpr std::int32_t LAN10G_ERR_EEPROM_CHECKSUM = -2;
constexpr std::int32_t LAN10G_ERR_PHY = -3;
constexpr std::int32_t LAN10G_ERR_CONFIG = -4;
constexpr std::int32_t LAN10G_ERR_PARAM = -5;
constexpr std::int32_t LAN10G_ERR_LINK_SETUP = -8;
constexpr std::int32_t LAN10G_ERR_INVALID_MAC_ADDR = -10;
constexpr std::int32_t LAN10G_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr std::int32_t LAN10G_ERR_MASTER_REQUESTS_PENDING = -12;
constexpr std::int32_t LAN10G_ERR_INVALID_LINK_SETTINGS = -13;
constexpr std::int32_t LAN10G_ERR_AUTONEG_NOT_COMPLETE = -14;
constexpr std::int32_t LAN10G_ERR_RESET_FAILED = -15;
constexpr std::int32_t LAN10G_ERR_SWFW_SYNC = -16;
constexpr std::int32_t LAN10G_ERR_PHY_ADDR_INVALID = -17;
constexpr std::int32_t LAN10G_ERR_I2C = -18;
constexpr std::int32_t LAN10G_ERR_SFP_NOT_SUPPORTED = -19;
constexpr std::int32_t LAN10G_ERR_SFP_NOT_PRESENT = -20;
constexpr std::int32_t LAN10G_ERR_SFP_NO_INIT_SEQ = -21;
constexpr std::int32_t LAN10G_ERR_NO_SAN_ADDR_PTR = -22;
constexpr std::int32_t LAN10G_ERR_FDIR_REINIT_FAILED = -23;
constexpr std::int32_t LAN10G_ERR_FW_TOO_OLD = -24;
constexpr std::int32_t LAN10G_ERR_NO_SPACE = -25;
constexpr std::int32_t LAN10G_ERR_OVERTEMP = -26;
constexpr std::int32_t LAN10G_ERR_FC_NOT_NEGOTIATED = -27;
constexpr std::int32_t LAN10G_ERR_SFP_SETUP_NOT_COMPLETE = -30;
constexpr std::int32_t LAN10G_ERR_PBA_SECTION = -31;
constexpr std::int32_t LAN10G_ERR_INVALID_ARGUMENT = -32;
constexpr std::int32_t LAN10G_ERR_HOST_INTERFACE_COMMAND = -33;
constexpr std::int32_t LAN10G_ERR_VF_ADDR_REFUSED = -34;
constexpr std::int32_t LAN10G_ERR_BYPASS = -35;
constexpr std::int32_t LAN10G_ERR_THERMAL_SENSOR = -36;
constexpr std::int32_t LAN10G_ERR_FLASH_WRITE = -37;
constexpr std::int32_t LAN10G_ERR_MBX = -100;
// Not a failure of the operation: its slot is empty on this MAC.
constexpr std::int32_t LAN10G_NOT_IMPLEMENTED = 0x7FFFFFFF;

// ---- trace masks --------------------------------------------------------------------
constexpr std::uint32_t LAN10G_TRACE_ENTRY = 0x10000;
constexpr std::uint32_t LAN10G_TRACE_DIAG = 0x40;

// ---- enumerations (32-bit) ----------------------------------------------------------
enum lan10g_mac_type : std::int32_t {
  lan10g_mac_unknown = 0,
  lan10g_mac_dorran = 1,
  lan10g_mac_velnik = 2,
  lan10g_mac_velnik_vf = 3,
  lan10g_mac_tessal = 4,
  lan10g_mac_tessal_vf = 5,
  lan10g_mac_orvik = 6,
  lan10g_mac_orvik_vf = 7,
};

enum lan10g_media : std::int32_t {
  lan10g_media_unknown = 0,
  lan10g_media_fiber = 1,
  lan10g_media_fiber_multispeed = 2,  // always run as multispeed fiber
  lan10g_media_qsfp = 3,
  lan10g_media_fiber_4 = 4,  // fiber kinds tied to particular device IDs
  lan10g_media_copper = 5,
  lan10g_media_backplane = 6,
  lan10g_media_fiber_7 = 7,
};

enum lan10g_fc_setting : std::int32_t {
  lan10g_fc_none = 0,
  lan10g_fc_rx_pause = 1,
  lan10g_fc_tx_pause = 2,
  lan10g_fc_full = 3,
  lan10g_fc_default = 4,  // taken as full when flow control is set up
};

// Bits of a link-speed mask.
constexpr std::uint32_t LAN10G_SPEED_100_FULL = 0x08;
constexpr std::uint32_t LAN10G_SPEED_1GB_FULL = 0x20;
constexpr std::uint32_t LAN10G_SPEED_10GB_FULL = 0x80;

enum lan10g_nvm_kind : std::int32_t {
  lan10g_nvm_uninitialized = 0,
  lan10g_nvm_spi = 1,
  lan10g_nvm_flash = 2,
  lan10g_nvm_none = 3,
};

// PHY and module identification assign further values; these are the ones
// the MAC code decides by.
enum lan10g_phy_kind : std::int32_t {
  lan10g_phy_unknown = 0,
  // PHY identification
  lan10g_phy_none = 1,
  lan10g_phy_tn = 2,                // the tnx 10GBASE-T PHY
  lan10g_phy_cu_integrated = 3,     // tessal's own copper PHY
  lan10g_phy_cu_unknown = 4,        // unknown, but with copper ability
  lan10g_phy_optical_xcvr = 5,
  lan10g_phy_nl = 7,                // the nl PHY of the first SFP boards; keeps its type through module identification
  // pluggable modules: whose module it is, and whether it is supported
  lan10g_phy_sfp_passive_oui_a = 8,
  lan10g_phy_sfp_passive_unknown = 9,
  lan10g_phy_sfp_active_unknown = 10,
  lan10g_phy_sfp_oui_b = 11,
  lan10g_phy_sfp_oui_c = 12,
  lan10g_phy_sfp_oui_c_active = 13,
  lan10g_phy_sfp_unknown = 14,
  lan10g_phy_sfp_own_brand = 15,
  lan10g_phy_sfp_unsupported = 16,
  lan10g_phy_generic = 17,          // unknown, without copper ability
};
// What the plugged module is; from the second generation on, with the port
// it sits in (port 1's kind is port 0's + 1).
enum lan10g_module_kind : std::int32_t {
  lan10g_module_da_cu = 0,  // first generation: direct-attach cable, SR, LR
  lan10g_module_sr = 1,
  lan10g_module_lr = 2,
  lan10g_module_da_cu_port0 = 3,
  lan10g_module_da_cu_port1 = 4,
  lan10g_module_srlr_port0 = 5,
  lan10g_module_srlr_port1 = 6,
  lan10g_module_da_active_port0 = 7,
  lan10g_module_da_active_port1 = 8,
  lan10g_module_1g_cu_port0 = 9,
  lan10g_module_1g_cu_port1 = 10,
  lan10g_module_1g_sx_port0 = 11,
  lan10g_module_1g_sx_port1 = 12,
  lan10g_module_1g_lx_port0 = 13,
  lan10g_module_1g_lx_port1 = 14,
  lan10g_module_er_port0 = 15,
  lan10g_module_er_port1 = 16,
  lan10g_module_not_present = 0xFFFE,
  lan10g_module_unknown = 0xFFFF,
};

constexpr std::uint32_t LAN10G_BUS_TYPE_PCI_EXPRESS = 3;

// ---- operation tables --------------------------------------------------------------------
// Every operation takes the context first; the members are the slots in order.
// `next` walks a caller's address list: it answers the address at *position,
// moves *position on and gives the address's pool.
using lan10g_addr_iterator = std::uint8_t* (*)(lan10g_hw* hw, std::uint8_t** position, std::uint32_t* pool);

struct lan10g_mac_ops {
  std::int32_t (*init_hw)(lan10g_hw*);
  std::int32_t (*reset_hw)(lan10g_hw*);
  std::int32_t (*start_hw)(lan10g_hw*);
  std::int32_t (*clear_hw_cntrs)(lan10g_hw*);
  void (*enable_relaxed_ordering)(lan10g_hw*);
  lan10g_media (*get_media_type)(lan10g_hw*);
  std::uint32_t (*get_supported_physical_layer)(lan10g_hw*);
  std::int32_t (*get_mac_addr)(lan10g_hw*, std::uint8_t* addr);  // 6 bytes
  std::int32_t (*get_san_mac_addr)(lan10g_hw*, std::uint8_t* addr);
  std::int32_t (*set_san_mac_addr)(lan10g_hw*, std::uint8_t* addr);
  std::int32_t (*get_device_caps)(lan10g_hw*, std::uint16_t* caps);
  std::int32_t (*get_wwn_prefix)(lan10g_hw*, std::uint16_t* node, std::uint16_t* port);
  std::int32_t (*get_fcoe_boot_status)(lan10g_hw*, std::uint16_t* status);
  std::int32_t (*stop_adapter)(lan10g_hw*);
  std::int32_t (*get_bus_info)(lan10g_hw*);
  void (*set_lan_id)(lan10g_hw*);
  std::int32_t (*read_analog_reg8)(lan10g_hw*, std::uint32_t reg, std::uint8_t* value);
  std::int32_t (*write_analog_reg8)(lan10g_hw*, std::uint32_t reg, std::uint8_t value);
  std::int32_t (*setup_sfp_modules)(lan10g_hw*);
  std::int32_t (*enable_rx_dma)(lan10g_hw*, std::uint32_t rxctrl);
  std::int32_t (*disable_sec_rx_path)(lan10g_hw*);
  std::int32_t (*enable_sec_rx_path)(lan10g_hw*);
  std::int32_t (*acquire_swfw_sync)(lan10g_hw*, std::uint16_t mask);
  void (*release_swfw_sync)(lan10g_hw*, std::uint16_t mask);
  void (*disable_tx_laser)(lan10g_hw*);
  void (*enable_tx_laser)(lan10g_hw*);
  void (*flap_tx_laser)(lan10g_hw*);
  std::int32_t (*setup_link)(lan10g_hw*, std::uint32_t speed, bool wait_for_autoneg);
  std::int32_t (*check_link)(lan10g_hw*, std::uint32_t* speed, bool* link_up, bool wait_to_complete);
  std::int32_t (*get_link_capabilities)(lan10g_hw*, std::uint32_t* speed, bool* autoneg);
  void (*setup_packet_buffers)(lan10g_hw*, std::uint32_t num_pb, std::uint32_t headroom_kb, std::uint32_t strategy);
  std::int32_t (*led_on)(lan10g_hw*, std::uint32_t index);
  std::int32_t (*led_off)(lan10g_hw*, std::uint32_t index);
  std::int32_t (*blink_led_start)(lan10g_hw*, std::uint32_t index);
  std::int32_t (*blink_led_stop)(lan10g_hw*, std::uint32_t index);
  std::int32_t (*set_rar)(lan10g_hw*, std::uint32_t index, std::uint8_t* addr, std::uint32_t pool,
                          std::uint32_t enable_addr);
  std::int32_t (*set_uc_addr)(lan10g_hw*, std::uint32_t index, std::uint8_t* addr);  // addr may be null
  std::int32_t (*clear_rar)(lan10g_hw*, std::uint32_t index);
  std::int32_t (*insert_mac_addr)(lan10g_hw*, std::uint8_t* addr, std::uint32_t pool);  // entry index or -10
  std::int32_t (*set_vmdq)(lan10g_hw*, std::uint32_t index, std::uint32_t pool);
  std::int32_t (*set_vmdq_san_mac)(lan10g_hw*, std::uint32_t pool);
  std::int32_t (*clear_vmdq)(lan10g_hw*, std::uint32_t index, std::uint32_t pool);
  std::int32_t (*init_rx_addrs)(lan10g_hw*);
  std::int32_t (*update_uc_addr_list)(lan10g_hw*, std::uint8_t* list, std::uint32_t count, lan10g_addr_iterator next);
  std::int32_t (*update_mc_addr_list)(lan10g_hw*, std::uint8_t* list, std::uint32_t count, lan10g_addr_iterator next,
                                      bool clear);
  std::int32_t (*enable_mc)(lan10g_hw*);
  std::int32_t (*disable_mc)(lan10g_hw*);
  std::int32_t (*clear_vfta)(lan10g_hw*);
  std::int32_t (*set_vfta)(lan10g_hw*, std::uint32_t vlan, std::uint32_t pool, bool vlan_on);
  std::int32_t (*set_vlvf)(lan10g_hw*, std::uint32_t vlan, std::uint32_t pool, bool vlan_on, bool* vfta_changed);
  std::int32_t (*init_uta_tables)(lan10g_hw*);
  void (*set_mac_anti_spoofing)(lan10g_hw*, bool enable, std::uint32_t pool);
  void (*set_vlan_anti_spoofing)(lan10g_hw*, bool enable, std::uint32_t pool);
  std::int32_t (*fc_enable)(lan10g_hw*);
  std::int32_t (*set_fw_drv_ver)(lan10g_hw*, std::uint8_t major, std::uint8_t minor, std::uint8_t build,
                                 std::uint8_t sub);
  std::int32_t (*get_thermal_sensor_data)(lan10g_hw*);
  std::int32_t (*init_thermal_sensor_thresh)(lan10g_hw*);
  std::int32_t (*bypass_rw)(lan10g_hw*, std::uint32_t command, std::uint32_t* status);
  std::uint8_t (*bypass_valid_rd)(std::uint32_t command, std::uint32_t status);  // no context
  std::int32_t (*bypass_set)(lan10g_hw*, std::uint32_t command, std::uint32_t event, std::uint32_t action);
  std::int32_t (*bypass_rd_eep)(lan10g_hw*, std::uint32_t address, std::uint8_t* value);
  std::int32_t (*dmac_config)(lan10g_hw*);
  std::int32_t (*dmac_update_tcs)(lan10g_hw*);
  std::int32_t (*dmac_config_tcs)(lan10g_hw*);
  void (*get_rx_up2tc_map)(lan10g_hw*, std::uint8_t* map);  // 8 bytes
};
static_assert(sizeof(lan10g_mac_ops) == 65 * sizeof(void (*)()));

struct lan10g_phy_ops {
  std::int32_t (*identify_phy)(lan10g_hw*);
  std::int32_t (*identify_module)(lan10g_hw*);
  std::int32_t (*init_phy_ops)(lan10g_hw*);
  std::int32_t (*reset_phy)(lan10g_hw*);
  std::int32_t (*read_phy_reg)(lan10g_hw*, std::uint32_t reg, std::uint32_t device, std::uint16_t* value);
  std::int32_t (*write_phy_reg)(lan10g_hw*, std::uint32_t reg, std::uint32_t device, std::uint16_t value);
  std::int32_t (*read_phy_reg_mdi)(lan10g_hw*, std::uint32_t reg, std::uint32_t device, std::uint16_t* value);
  std::int32_t (*write_phy_reg_mdi)(lan10g_hw*, std::uint32_t reg, std::uint32_t device, std::uint16_t value);
  std::int32_t (*setup_phy_link)(lan10g_hw*);
  std::int32_t (*setup_phy_link_speed)(lan10g_hw*, std::uint32_t speed, bool wait_for_autoneg);
  std::int32_t (*check_phy_link)(lan10g_hw*, std::uint32_t* speed, bool* link_up);
  std::int32_t (*get_phy_firmware_version)(lan10g_hw*, std::uint16_t* version);
  std::int32_t (*read_i2c_byte)(lan10g_hw*, std::uint8_t offset, std::uint8_t device_address, std::uint8_t* value);
  std::int32_t (*write_i2c_byte)(lan10g_hw*, std::uint8_t offset, std::uint8_t device_address, std::uint8_t value);
  std::int32_t (*read_i2c_sff8472)(lan10g_hw*, std::uint8_t offset, std::uint8_t* value);
  std::int32_t (*read_i2c_eeprom)(lan10g_hw*, std::uint8_t offset, std::uint8_t* value);
  std::int32_t (*write_i2c_eeprom)(lan10g_hw*, std::uint8_t offset, std::uint8_t value);
  void (*i2c_bus_clear)(lan10g_hw*);
  std::int32_t (*check_overtemp)(lan10g_hw*);
};
static_assert(sizeof(lan10g_phy_ops) == 19 * sizeof(void (*)()));

// An image argument that is null means the device's own NVM.
struct lan10g_eeprom_ops {
  std::int32_t (*init_eeprom_params)(lan10g_hw*);
  std::int32_t (*read_eeprom)(lan10g_hw*, std::uint16_t offset, std::uint16_t* value);
  std::int32_t (*read_eeprom_buffer)(lan10g_hw*, std::uint16_t offset, std::uint16_t count, std::uint16_t* data);
  std::int32_t (*write_eeprom)(lan10g_hw*, std::uint16_t offset, std::uint16_t value);
  std::int32_t (*write_eeprom_buffer)(lan10g_hw*, std::uint16_t offset, std::uint16_t count, std::uint16_t* data);
  std::int32_t (*validate_eeprom_checksum)(lan10g_hw*, std::uint16_t* checksum);  // checksum may be null
  std::int32_t (*update_eeprom_checksum)(lan10g_hw*);
  std::int32_t (*calc_eeprom_checksum)(lan10g_hw*);  // the checksum, or a negative status
  std::int32_t (*get_protected_block_size)(lan10g_hw*, lan10g_protected_block* block, std::uint16_t* image,
                                           std::uint32_t image_words);
  std::int32_t (*get_protected_blocks)(lan10g_hw*, lan10g_protected_block* blocks, std::uint16_t* count,
                                       std::uint32_t type_mask, std::uint16_t* image, std::uint32_t image_words);
  std::int32_t (*read_protected_blocks)(lan10g_hw*, lan10g_protected_block* blocks, std::uint16_t count,
                                        std::uint16_t* image, std::uint32_t image_words);
  std::int32_t (*write_protected_blocks)(lan10g_hw*, lan10g_protected_block* blocks, std::uint16_t count,
                                         std::uint16_t* image, std::uint32_t image_words);
};
static_assert(sizeof(lan10g_eeprom_ops) == 12 * sizeof(void (*)()));

// The mailbox number is the virtual function's on the parent side.
struct lan10g_mbx_ops {
  void (*init_mbx_params)(lan10g_hw*);
  std::int32_t (*read_mbx)(lan10g_hw*, std::uint32_t* message, std::uint16_t words, std::uint16_t vf);
  std::int32_t (*write_mbx)(lan10g_hw*, std::uint32_t* message, std::uint16_t words, std::uint16_t vf);
  std::int32_t (*read_posted_mbx)(lan10g_hw*, std::uint32_t* message, std::uint16_t words, std::uint16_t vf);
  std::int32_t (*write_posted_mbx)(lan10g_hw*, std::uint32_t* message, std::uint16_t words, std::uint16_t vf);
  std::int32_t (*check_for_msg)(lan10g_hw*, std::uint16_t vf);
  std::int32_t (*check_for_ack)(lan10g_hw*, std::uint16_t vf);
  std::int32_t (*check_for_rst)(lan10g_hw*, std::uint16_t vf);
};
static_assert(sizeof(lan10g_mbx_ops) == 8 * sizeof(void (*)()));

// ---- the parts of the context ----------------------------------------------------------
struct lan10g_thermal_sensor {
  std::uint8_t location;
  std::uint8_t temperature;  // degrees Celsius, as are the thresholds
  std::uint8_t caution_threshold;
  std::uint8_t max_op_threshold;
};

struct lan10g_dma_coalescing {
  std::uint16_t watchdog_us;
  std::uint8_t fcoe_on;
  std::uint32_t link_rate;  // a speed bit
  std::uint8_t fcoe_class;
  std::uint8_t class_count;
};

constexpr std::uint32_t LAN10G_MC_TABLE_WORDS = 128;
constexpr std::uint32_t LAN10G_VLAN_TABLE_WORDS = 128;

struct lan10g_mac_part {
  lan10g_mac_ops ops;
  lan10g_mac_type type;
  std::uint8_t current_addr[6];
  std::uint8_t permanent_addr[6];
  std::uint8_t storage_addr[6];
  std::uint16_t node_name_prefix;  // 0xFFFF when absent
  std::uint16_t port_name_prefix;
  std::uint32_t mc_table_shadow[LAN10G_MC_TABLE_WORDS];
  std::uint32_t mc_hash_select;  // 0 to 3: which 12 address bits pick the table bit
  std::uint32_t mc_table_size;
  std::uint32_t vlan_table_size;
  std::uint32_t rar_count;
  std::uint32_t rar_highest_used;
  std::uint32_t rx_buffer_kb;
  std::uint32_t tx_queue_count;
  std::uint32_t rx_queue_count;
  std::uint32_t stored_autoc;  // taken at the first reset
  std::uint32_t last_autoc;    // last written; 0: read the register
  std::uint8_t san_rar_index;
  std::uint8_t link_status_stale;  // virtual functions: ask the link again
  std::uint32_t stored_an_control2;
  std::uint16_t msix_vector_count;
  std::uint8_t fw_mng_present;
  std::uint8_t link_config_saved;
  std::uint8_t laser_flap_needed;
  std::uint8_t reset_flags;  // LAN10G_RESET_TWICE
  lan10g_thermal_sensor thermal_sensors[3];
  std::uint8_t external_thermal_sensor;
  std::uint8_t no_semaphores;  // the EEPROM semaphore is neither taken nor released
  std::uint8_t reduced_platform;
  lan10g_dma_coalescing dma_coalescing;
};

// Bit of reset_flags: the next MAC reset must be done twice.
constexpr std::uint8_t LAN10G_RESET_TWICE = 0x01;

struct lan10g_addr_filter_part {
  std::uint32_t mc_addr_count;
  std::uint32_t uc_rar_used;          // entry 0 included
  std::uint32_t mc_table_used;        // addresses hashed since the shadow was reset
  std::uint32_t uc_overflow_promisc;  // secondary addresses without an entry
  std::uint8_t user_promisc;
};

constexpr std::uint32_t LAN10G_TRAFFIC_CLASSES = 8;

struct lan10g_fc_part {
  std::uint32_t xoff_kb[LAN10G_TRAFFIC_CLASSES];  // 0: the class sends no pause
  std::uint32_t xon_kb[LAN10G_TRAFFIC_CLASSES];
  std::uint16_t pause_quanta;
  std::uint8_t ieee_strict;
  std::uint8_t fc_autoneg_off;
  std::uint8_t fc_from_autoneg;
  lan10g_fc_setting mode_in_force;
  lan10g_fc_setting mode_wanted;
};

struct lan10g_phy_part {
  lan10g_phy_ops ops;
  std::int32_t type;  // lan10g_phy_kind; 0 until identified
  std::uint32_t mdio_addr;
  std::uint32_t id;  // 0 until identified
  std::int32_t module_kind;  // lan10g_module_kind
  std::uint8_t module_setup_pending;
  std::uint32_t revision;
  lan10g_media media;
  std::uint8_t no_phy_reset;
  std::uint32_t advertised_speeds;
  std::uint32_t downshift_mode;  // 0 auto, 1 on, 2 off
  std::uint8_t downshift_active;
  std::uint8_t dual_speed_fiber;
  std::uint8_t reset_despite_overtemp;
  std::uint8_t shared_i2c_bus;
};

struct lan10g_eeprom_part {
  lan10g_eeprom_ops ops;
  lan10g_nvm_kind type;
  std::uint32_t busy_wait_ms;
  std::uint16_t size_words;
  std::uint16_t addr_width_bits;
  std::uint16_t page_words;  // 0: detect
};

struct lan10g_bus_part {
  std::uint32_t speed;  // MT/s; 0 unknown
  std::uint32_t width;  // lanes; 0 unknown
  std::uint32_t type;
  std::uint16_t function;    // after the LAN-function swap
  std::uint16_t port_index;  // without it
};

struct lan10g_mbx_part {
  lan10g_mbx_ops ops;
  std::uint32_t sent;
  std::uint32_t received;
  std::uint32_t acked;
  std::uint32_t requests;
  std::uint32_t resets;
  std::uint32_t poll_limit;  // 0: posted operations do not poll
  std::uint32_t poll_delay_us;
  std::uint32_t vf_status_bits;
  std::uint16_t capacity_words;
};

// ---- the context ---------------------------------------------------------------------------
struct lan10g_hw {
  HWL_DEVICE_ADDRESS register_base;  // copied from the adapter; not used by the shared code
  HwlAdapter* adapter;               // every register access goes through it

  lan10g_mac_part mac;
  lan10g_addr_filter_part addr_filter;
  lan10g_fc_part fc;
  lan10g_phy_part phy;
  lan10g_eeprom_part eeprom;
  lan10g_bus_part bus;
  lan10g_mbx_part mbx;

  std::uint16_t device_id;
  std::uint16_t vendor_id;
  std::uint16_t subsystem_device_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t revision_id;  // 0 selects the revision-0 variants
  std::uint8_t is_stopped;
  std::uint32_t negotiated_value;  // virtual functions
  std::uint8_t skip_link_check_on_reset;
  std::uint8_t accept_any_module;
  std::uint8_t mng_fw_keeps_link;
  std::uint8_t keep_link_on_d3;
};
