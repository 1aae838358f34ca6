// MAC type from the device ID, the set-up sequence and the API wrappers.
#include "lan1g_api.h"

#include "lan1g_baltreelan.h"
#include "lan1g_device_ids.h"
#include "lan1g_dunvick.h"
#include "lan1g_fennick.h"
#include "lan1g_kelbin.h"
#include "lan1g_link_generic.h"
#include "lan1g_lomrey.h"
#include "lan1g_mac_generic.h"
#include "lan1g_manage.h"
#include "lan1g_nvm_generic.h"
#include "lan1g_osdep.h"
#include "lan1g_pellam.h"
#include "lan1g_phy_generic.h"
#include "lan1g_plimsby.h"
#include "lan1g_prattonlan.h"
#include "lan1g_sarrow.h"
#include "lan1g_vf.h"

namespace {

// The chip file of each range of MAC types. A family whose file is not in
// the build has no hand-off and answers "Hardware not supported".
struct ChipFile {
  lan1g_mac_type first;
  lan1g_mac_type last;
  lan1g_init_function_pointers init;
};

constexpr ChipFile kChipFiles[] = {
    {lan1g_kelbin, lan1g_kelbin, lan1g_init_function_pointers_kelbin},  // kelbin
    {lan1g_plimsby, lan1g_cobbet, lan1g_init_function_pointers_plimsby},  // plimsby
    {lan1g_lomrey, lan1g_grisby_2, lan1g_init_function_pointers_lomrey},  // lomrey
    {lan1g_sarrow, lan1g_nessil_2, lan1g_init_function_pointers_sarrow},  // sarrow
    {lan1g_dunvick, lan1g_hawdon, lan1g_init_function_pointers_dunvick},  // dunvick
    {lan1g_prattonlan, lan1g_prattonlan, lan1g_init_function_pointers_prattonlan},  // prattonlan
    {lan1g_baltreelan, lan1g_strell_yorvel, lan1g_init_function_pointers_baltreelan},  // chipset-integrated (baltreelan)
    {lan1g_pellam, lan1g_wexley, lan1g_init_function_pointers_pellam},  // server (pellam)
    {lan1g_fennick, lan1g_wrenby, lan1g_init_function_pointers_fennick},  // integrated NVM (fennick)
    {lan1g_calbrin_vf, lan1g_tamsin_vf, lan1g_init_function_pointers_vf},  // virtual function
};

}  // namespace

lan1g_init_function_pointers lan1g_chip_initializer(lan1g_mac_type type) {
  for (const ChipFile& file : kChipFiles) {
    if (type >= file.first && type <= file.last) return file.init;
  }
  return nullptr;
}

// ---- set-up ------------------------------------------------------------------------
std::int32_t lan1g_set_mac_type(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  const lan1g_device_id_entry* entry = lan1g_find_device_id(hw->device_id);
  if (entry == nullptr) return LAN1G_ERR_MAC_INIT;
  hw->mac.type = entry->type;
  hw->mac.fpga_platform = (entry->flags & LAN1G_ID_FPGA) != 0;
  return LAN1G_SUCCESS;
}

namespace {

// The set-up after the entry's trace; `caller` names the entry in the diagnostics.
std::int32_t SetUp(lan1g_hw* hw, bool init_device, bool needs_register_base, const char* caller) {
  std::int32_t status = lan1g_set_mac_type(hw);
  if (status != LAN1G_SUCCESS) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: ERROR: MAC type could not be set properly.\n", caller);
    return status;
  }
  if (needs_register_base && hw->hw_addr == 0) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: ERROR: Registers not mapped\n", caller);
    return LAN1G_ERR_CONFIG;
  }

  lan1g_init_mac_ops_generic(hw);
  lan1g_init_phy_ops_generic(hw);
  lan1g_init_nvm_ops_generic(hw);
  lan1g_init_mbx_ops_generic(hw);

  const lan1g_init_function_pointers chip_init = lan1g_chip_initializer(hw->mac.type);
  if (chip_init == nullptr) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Hardware not supported\n", caller);
    return LAN1G_ERR_CONFIG;
  }
  chip_init(hw);

  if (!init_device) return LAN1G_SUCCESS;
  status = lan1g_init_mac_params(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_init_nvm_params(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_init_phy_params(hw);
  if (status != LAN1G_SUCCESS) return status;
  return lan1g_init_mbx_params(hw);
}

}  // namespace

std::int32_t lan1g_setup_init_funcs(lan1g_hw* hw, bool init_device) {
  LAN1G_TRACE_ENTER();
  return SetUp(hw, init_device, true, __func__);
}

std::int32_t lan1g_setup_init_funcs_unmapped(lan1g_hw* hw, bool init_device) {
  LAN1G_TRACE_ENTER();
  return SetUp(hw, init_device, false, __func__);
}

std::int32_t lan1g_init_mac_params(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.ops.init_params == nullptr) {
    LAN1G_DIAG("%s: mac.init_mac_params was NULL\n");
    return LAN1G_ERR_CONFIG;
  }
  const std::int32_t status = hw->mac.ops.init_params(hw);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: MAC Initialization Error\n");
  return status;
}

std::int32_t lan1g_init_nvm_params(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->nvm.ops.init_params == nullptr) {
    LAN1G_DIAG("%s: nvm.init_nvm_params was NULL\n");
    return LAN1G_ERR_CONFIG;
  }
  hw->nvm.write_delay_ms = 10;
  const std::int32_t status = hw->nvm.ops.init_params(hw);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: NVM Initialization Error\n");
  return status;
}

std::int32_t lan1g_init_phy_params(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.ops.init_params == nullptr) {
    LAN1G_DIAG("%s: phy.init_phy_params was NULL\n");
    return LAN1G_ERR_CONFIG;
  }
  const std::int32_t status = hw->phy.ops.init_params(hw);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: PHY Initialization Error\n");
  return status;
}

std::int32_t lan1g_init_mbx_params(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->mbx.ops.init_params == nullptr) {
    LAN1G_DIAG("%s: mbx.init_mbx_params was NULL\n");
    return LAN1G_ERR_CONFIG;
  }
  const std::int32_t status = hw->mbx.ops.init_params(hw);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: Mailbox Initialization Error\n");
  return status;
}

// ---- wrappers: the slot when filled, else the fixed answer ------------------------------
namespace {

template <typename Slot, typename... Args>
[[nodiscard]] std::int32_t CallOr(std::int32_t empty, Slot slot, lan1g_hw* hw, Args... args) {
  return slot != nullptr ? slot(hw, args...) : empty;
}

template <typename Slot, typename... Args>
void CallIfSet(Slot slot, lan1g_hw* hw, Args... args) {
  if (slot != nullptr) slot(hw, args...);
}

}  // namespace

std::int32_t lan1g_get_bus_info(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.get_bus_info, hw); }
void lan1g_clear_vfta(lan1g_hw* hw) { CallIfSet(hw->mac.ops.clear_vfta, hw); }
void lan1g_write_vfta(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value) {
  CallIfSet(hw->mac.ops.write_vfta, hw, offset, value);
}
void lan1g_update_mc_addr_list(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count) {
  CallIfSet(hw->mac.ops.update_mc_addr_list, hw, addresses, count);
}
std::int32_t lan1g_check_for_link(lan1g_hw* hw) {
  return CallOr(LAN1G_ERR_CONFIG, hw->mac.ops.check_for_link, hw);
}
bool lan1g_check_mng_mode(lan1g_hw* hw) {
  return hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
}
std::int32_t lan1g_reset_hw(lan1g_hw* hw) { return CallOr(LAN1G_ERR_CONFIG, hw->mac.ops.reset_hw, hw); }
std::int32_t lan1g_init_hw(lan1g_hw* hw) { return CallOr(LAN1G_ERR_CONFIG, hw->mac.ops.init_hw, hw); }
std::int32_t lan1g_setup_link(lan1g_hw* hw) { return CallOr(LAN1G_ERR_CONFIG, hw->mac.ops.setup_link, hw); }
std::int32_t lan1g_get_speed_and_duplex(lan1g_hw* hw, std::uint16_t* speed, std::uint16_t* duplex) {
  return CallOr(LAN1G_ERR_CONFIG, hw->mac.ops.get_link_up_info, hw, speed, duplex);
}
std::int32_t lan1g_setup_led(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.setup_led, hw); }
std::int32_t lan1g_cleanup_led(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.cleanup_led, hw); }
std::int32_t lan1g_blink_led(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.blink_led, hw); }
std::int32_t lan1g_id_led_init(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.id_led_init, hw); }
std::int32_t lan1g_led_on(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.led_on, hw); }
std::int32_t lan1g_led_off(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.led_off, hw); }
void lan1g_config_collision_dist(lan1g_hw* hw) { CallIfSet(hw->mac.ops.config_collision_dist, hw); }
void lan1g_rar_set(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index) {
  CallIfSet(hw->mac.ops.rar_set, hw, address, index);
}
std::int32_t lan1g_validate_mdi_setting(lan1g_hw* hw) { return CallOr(0, hw->mac.ops.validate_mdi_setting, hw); }
void lan1g_get_mac_addr(lan1g_hw* hw, std::uint8_t* address) { CallIfSet(hw->mac.ops.get_mac_addr, hw, address); }
void lan1g_clear_hw_cntrs(lan1g_hw* hw) { CallIfSet(hw->mac.ops.clear_hw_cntrs, hw); }
std::int32_t lan1g_set_obff_timer(lan1g_hw* hw, std::uint32_t timer) {
  return CallOr(0, hw->mac.ops.set_obff_timer, hw, timer);
}
void lan1g_power_up_serdes_link(lan1g_hw* hw) { CallIfSet(hw->mac.ops.power_up_serdes_link, hw); }
void lan1g_shutdown_serdes_link(lan1g_hw* hw) { CallIfSet(hw->mac.ops.shutdown_serdes_link, hw); }
std::int32_t lan1g_get_thermal_sensor_data(lan1g_hw* hw) {
  return CallOr(0, hw->mac.ops.get_thermal_sensor_data, hw);
}
std::int32_t lan1g_init_thermal_sensor_thresh(lan1g_hw* hw) {
  return CallOr(0, hw->mac.ops.init_thermal_sensor_thresh, hw);
}
// lan1g_read_mac_addr stands at the end, beside the generic routine it falls back to.

std::int32_t lan1g_check_polarity(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.check_polarity, hw); }
std::int32_t lan1g_check_reset_block(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.check_reset_block, hw); }
std::int32_t lan1g_read_phy_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  return CallOr(0, hw->phy.ops.read_reg, hw, offset, data);
}
std::int32_t lan1g_write_phy_reg(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  return CallOr(0, hw->phy.ops.write_reg, hw, offset, data);
}
void lan1g_release_phy(lan1g_hw* hw) { CallIfSet(hw->phy.ops.release, hw); }
std::int32_t lan1g_acquire_phy(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.acquire, hw); }
std::int32_t lan1g_cfg_on_link_up(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.cfg_on_link_up, hw); }
std::int32_t lan1g_get_cable_length(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.get_cable_length, hw); }
std::int32_t lan1g_get_phy_info(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.get_info, hw); }
std::int32_t lan1g_phy_hw_reset(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.hw_reset, hw); }
std::int32_t lan1g_phy_sw_reset(lan1g_hw* hw) { return CallOr(0, hw->phy.ops.sw_reset, hw); }
std::int32_t lan1g_set_d0_lplu_state(lan1g_hw* hw, bool active) {
  return CallOr(0, hw->phy.ops.set_d0_lplu_state, hw, active);
}
std::int32_t lan1g_set_d3_lplu_state(lan1g_hw* hw, bool active) {
  return CallOr(0, hw->phy.ops.set_d3_lplu_state, hw, active);
}
void lan1g_power_down_phy(lan1g_hw* hw) { CallIfSet(hw->phy.ops.power_down, hw); }
// The link is set up again whether or not the PHY has a power-up step.
std::int32_t lan1g_power_up_phy(lan1g_hw* hw) {
  CallIfSet(hw->phy.ops.power_up, hw);
  return lan1g_setup_link(hw);
}

std::int32_t lan1g_validate_nvm_checksum(lan1g_hw* hw) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.validate_checksum, hw);
}
std::int32_t lan1g_update_nvm_checksum(lan1g_hw* hw) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.update_checksum, hw);
}
void lan1g_reload_nvm(lan1g_hw* hw) { CallIfSet(hw->nvm.ops.reload, hw); }
std::int32_t lan1g_read_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.read, hw, offset, words, data);
}
std::int32_t lan1g_write_nvm(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.write, hw, offset, words, data);
}
std::int32_t lan1g_get_protected_block_size(lan1g_hw* hw, lan1g_nvm_protected_block* block, std::uint16_t* image,
                                            std::uint32_t image_words) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.get_protected_block_size, hw, block, image, image_words);
}
std::int32_t lan1g_get_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t* count,
                                        std::uint32_t type_mask, std::uint16_t* image, std::uint32_t image_words) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.get_protected_blocks, hw, blocks, count, type_mask, image,
                image_words);
}
std::int32_t lan1g_read_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t count,
                                         std::uint16_t* image, std::uint32_t image_words) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.read_protected_blocks, hw, blocks, count, image, image_words);
}
std::int32_t lan1g_write_protected_blocks(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t count,
                                          std::uint16_t* image, std::uint32_t image_words) {
  return CallOr(LAN1G_ERR_CONFIG, hw->nvm.ops.write_protected_blocks, hw, blocks, count, image, image_words);
}

// ---- manageability wrappers -------------------------------------------------------------
std::int32_t lan1g_mng_write_dhcp_info(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length) {
  return lan1g_mng_write_dhcp_info_generic(hw, buffer, length);
}
bool lan1g_enable_tx_pkt_filtering(lan1g_hw* hw) { return lan1g_enable_tx_pkt_filtering_generic(hw); }
std::int32_t lan1g_mng_host_if_write(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length,
                                     std::uint16_t offset, std::uint8_t* sum) {
  return lan1g_mng_host_if_write_generic(hw, buffer, length, offset, sum);
}
std::int32_t lan1g_mng_write_cmd_header(lan1g_hw* hw, lan1g_host_mng_command_header* header) {
  return lan1g_mng_write_cmd_header_generic(hw, header);
}
std::int32_t lan1g_mng_enable_host_if(lan1g_hw* hw) { return lan1g_mng_enable_host_if_generic(hw); }

// ---- MAC filters and control wrappers ---------------------------------------------------------
void lan1g_reset_adaptive(lan1g_hw* hw) { lan1g_reset_adaptive_generic(hw); }
void lan1g_update_adaptive(lan1g_hw* hw) { lan1g_update_adaptive_generic(hw); }
std::int32_t lan1g_disable_pcie_master(lan1g_hw* hw) { return lan1g_disable_pcie_master_generic(hw); }
std::uint32_t lan1g_hash_mc_addr(lan1g_hw* hw, std::uint8_t* address) {
  return lan1g_hash_mc_addr_generic(hw, address);
}
std::int32_t lan1g_write_8bit_ctrl_reg(lan1g_hw* hw, std::uint32_t reg, std::uint32_t offset, std::uint8_t data) {
  return lan1g_write_8bit_ctrl_reg_generic(hw, reg, offset, data);
}

// ---- PBA number wrappers --------------------------------------------------------------------
std::int32_t lan1g_read_pba_string(lan1g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size) {
  return lan1g_read_pba_string_generic(hw, pba_num, pba_num_size);
}
std::int32_t lan1g_read_pba_length(lan1g_hw* hw, std::uint32_t* pba_num_size) {
  return lan1g_read_pba_length_generic(hw, pba_num_size);
}
std::int32_t lan1g_read_pba_num(lan1g_hw* hw, std::uint32_t* pba_num) {
  return lan1g_read_pba_num_generic(hw, pba_num);
}

// ---- station address wrapper: the slot, or the generic routine when it is empty ------------
std::int32_t lan1g_read_mac_addr(lan1g_hw* hw) {
  return hw->mac.ops.read_mac_addr != nullptr ? hw->mac.ops.read_mac_addr(hw) : lan1g_read_mac_addr_generic(hw);
}

// ---- link and flow control wrappers -------------------------------------------------------------
std::int32_t lan1g_force_mac_fc(lan1g_hw* hw) { return lan1g_force_mac_fc_generic(hw); }
std::int32_t lan1g_check_downshift(lan1g_hw* hw) { return lan1g_check_downshift_generic(hw); }

// ---- MAC-to-PHY interconnect wrappers ---------------------------------------------------------
std::int32_t lan1g_read_pvln_reg_api(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  return lan1g_read_pvln_reg(hw, reg, data);
}
std::int32_t lan1g_write_pvln_reg_api(lan1g_hw* hw, std::uint32_t reg, std::uint16_t data) {
  return lan1g_write_pvln_reg(hw, reg, data);
}
