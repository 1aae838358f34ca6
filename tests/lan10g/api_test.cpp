// The API wrappers: an empty slot's fixed answer, the arguments a filled
// slot receives, and the PHY wrappers' identification first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lan10g_fixture.h"

namespace lan10g_test {
namespace {

class Lan10gApi : public Lan10gAdapterTest {};

struct EmptyCase {
  const char* name;
  std::function<std::int64_t(lan10g_hw*)> call;
  std::int64_t answer;
};

constexpr std::int64_t kNotImplemented = LAN10G_NOT_IMPLEMENTED;

// Every wrapper on a context whose tables are empty: the fixed answer, and
// nothing reaches the device (the PHY wrappers' identification included).
TEST_F(Lan10gApi, EmptySlotsAnswerWithoutTouchingTheDevice) {
  std::uint8_t addr[6] = {};
  std::uint16_t word = 0;
  std::uint16_t word2 = 0;
  std::uint32_t dword = 0;
  std::uint8_t byte = 0;
  bool flag = false;
  std::uint8_t map[8] = {};
  const EmptyCase cases[] = {
      {"init_hw", [](lan10g_hw* hw) { return lan10g_init_hw(hw); }, kNotImplemented},
      {"reset_hw", [](lan10g_hw* hw) { return lan10g_reset_hw(hw); }, kNotImplemented},
      {"start_hw", [](lan10g_hw* hw) { return lan10g_start_hw(hw); }, kNotImplemented},
      {"clear_hw_cntrs", [](lan10g_hw* hw) { return lan10g_clear_hw_cntrs(hw); }, kNotImplemented},
      {"get_media_type", [](lan10g_hw* hw) { return lan10g_get_media_type(hw); }, 0},
      {"get_supported_physical_layer", [](lan10g_hw* hw) { return lan10g_get_supported_physical_layer(hw); }, 0},
      {"get_mac_addr", [&](lan10g_hw* hw) { return lan10g_get_mac_addr(hw, addr); }, kNotImplemented},
      {"get_san_mac_addr", [&](lan10g_hw* hw) { return lan10g_get_san_mac_addr(hw, addr); }, kNotImplemented},
      {"set_san_mac_addr", [&](lan10g_hw* hw) { return lan10g_set_san_mac_addr(hw, addr); }, kNotImplemented},
      {"get_device_caps", [&](lan10g_hw* hw) { return lan10g_get_device_caps(hw, &word); }, kNotImplemented},
      {"get_wwn_prefix", [&](lan10g_hw* hw) { return lan10g_get_wwn_prefix(hw, &word, &word2); }, kNotImplemented},
      {"get_fcoe_boot_status", [&](lan10g_hw* hw) { return lan10g_get_fcoe_boot_status(hw, &word); },
       kNotImplemented},
      {"stop_adapter", [](lan10g_hw* hw) { return lan10g_stop_adapter(hw); }, kNotImplemented},
      {"get_bus_info", [](lan10g_hw* hw) { return lan10g_get_bus_info(hw); }, kNotImplemented},
      {"read_analog_reg8", [&](lan10g_hw* hw) { return lan10g_read_analog_reg8(hw, 1, &byte); }, kNotImplemented},
      {"write_analog_reg8", [](lan10g_hw* hw) { return lan10g_write_analog_reg8(hw, 1, 2); }, kNotImplemented},
      {"enable_rx_dma", [](lan10g_hw* hw) { return lan10g_enable_rx_dma(hw, 1); }, kNotImplemented},
      {"disable_sec_rx_path", [](lan10g_hw* hw) { return lan10g_disable_sec_rx_path(hw); }, kNotImplemented},
      {"enable_sec_rx_path", [](lan10g_hw* hw) { return lan10g_enable_sec_rx_path(hw); }, kNotImplemented},
      {"acquire_swfw_sync_api", [](lan10g_hw* hw) { return lan10g_acquire_swfw_sync_api(hw, 8); }, kNotImplemented},
      {"setup_link", [](lan10g_hw* hw) { return lan10g_setup_link(hw, 0x80, true); }, kNotImplemented},
      {"check_link", [&](lan10g_hw* hw) { return lan10g_check_link(hw, &dword, &flag, false); }, kNotImplemented},
      {"get_link_capabilities", [&](lan10g_hw* hw) { return lan10g_get_link_capabilities(hw, &dword, &flag); },
       kNotImplemented},
      {"led_on", [](lan10g_hw* hw) { return lan10g_led_on(hw, 2); }, kNotImplemented},
      {"led_off", [](lan10g_hw* hw) { return lan10g_led_off(hw, 2); }, kNotImplemented},
      {"blink_led_start", [](lan10g_hw* hw) { return lan10g_blink_led_start(hw, 2); }, kNotImplemented},
      {"blink_led_stop", [](lan10g_hw* hw) { return lan10g_blink_led_stop(hw, 2); }, kNotImplemented},
      {"set_rar", [&](lan10g_hw* hw) { return lan10g_set_rar(hw, 1, addr, 0, 1); }, kNotImplemented},
      {"clear_rar", [](lan10g_hw* hw) { return lan10g_clear_rar(hw, 1); }, kNotImplemented},
      {"insert_mac_addr", [&](lan10g_hw* hw) { return lan10g_insert_mac_addr(hw, addr, 1); }, kNotImplemented},
      {"set_vmdq", [](lan10g_hw* hw) { return lan10g_set_vmdq(hw, 1, 2); }, kNotImplemented},
      {"set_vmdq_san_mac", [](lan10g_hw* hw) { return lan10g_set_vmdq_san_mac(hw, 2); }, kNotImplemented},
      {"clear_vmdq", [](lan10g_hw* hw) { return lan10g_clear_vmdq(hw, 1, 2); }, kNotImplemented},
      {"init_rx_addrs", [](lan10g_hw* hw) { return lan10g_init_rx_addrs(hw); }, kNotImplemented},
      {"update_uc_addr_list", [&](lan10g_hw* hw) { return lan10g_update_uc_addr_list(hw, addr, 1, nullptr); },
       kNotImplemented},
      {"update_mc_addr_list",
       [&](lan10g_hw* hw) { return lan10g_update_mc_addr_list(hw, addr, 1, nullptr, true); }, kNotImplemented},
      {"enable_mc", [](lan10g_hw* hw) { return lan10g_enable_mc(hw); }, kNotImplemented},
      {"disable_mc", [](lan10g_hw* hw) { return lan10g_disable_mc(hw); }, kNotImplemented},
      {"clear_vfta", [](lan10g_hw* hw) { return lan10g_clear_vfta(hw); }, kNotImplemented},
      {"set_vfta", [](lan10g_hw* hw) { return lan10g_set_vfta(hw, 5, 1, true); }, kNotImplemented},
      {"set_vlvf", [&](lan10g_hw* hw) { return lan10g_set_vlvf(hw, 5, 1, true, &flag); }, kNotImplemented},
      {"init_uta_tables", [](lan10g_hw* hw) { return lan10g_init_uta_tables(hw); }, kNotImplemented},
      {"fc_enable", [](lan10g_hw* hw) { return lan10g_fc_enable(hw); }, kNotImplemented},
      {"set_fw_drv_ver", [](lan10g_hw* hw) { return lan10g_set_fw_drv_ver(hw, 1, 2, 3, 4); }, kNotImplemented},
      {"get_thermal_sensor_data", [](lan10g_hw* hw) { return lan10g_get_thermal_sensor_data(hw); },
       kNotImplemented},
      {"init_thermal_sensor_thresh", [](lan10g_hw* hw) { return lan10g_init_thermal_sensor_thresh(hw); },
       kNotImplemented},
      {"bypass_rw", [&](lan10g_hw* hw) { return lan10g_bypass_rw(hw, 1, &dword); }, kNotImplemented},
      {"bypass_valid_rd", [](lan10g_hw* hw) { return lan10g_bypass_valid_rd(hw, 1, 2); }, 0xFF},
      {"bypass_set", [](lan10g_hw* hw) { return lan10g_bypass_set(hw, 1, 2, 3); }, kNotImplemented},
      {"bypass_rd_eep", [&](lan10g_hw* hw) { return lan10g_bypass_rd_eep(hw, 1, &byte); }, kNotImplemented},
      {"dmac_config", [](lan10g_hw* hw) { return lan10g_dmac_config(hw); }, kNotImplemented},
      {"dmac_update_tcs", [](lan10g_hw* hw) { return lan10g_dmac_update_tcs(hw); }, kNotImplemented},
      {"dmac_config_tcs", [](lan10g_hw* hw) { return lan10g_dmac_config_tcs(hw); }, kNotImplemented},
      // Without a result: nothing happens.
      {"enable_relaxed_ordering", [](lan10g_hw* hw) { return lan10g_enable_relaxed_ordering(hw), 0; }, 0},
      {"release_swfw_sync_api", [](lan10g_hw* hw) { return lan10g_release_swfw_sync_api(hw, 8), 0; }, 0},
      {"disable_tx_laser", [](lan10g_hw* hw) { return lan10g_disable_tx_laser(hw), 0; }, 0},
      {"enable_tx_laser", [](lan10g_hw* hw) { return lan10g_enable_tx_laser(hw), 0; }, 0},
      {"flap_tx_laser", [](lan10g_hw* hw) { return lan10g_flap_tx_laser(hw), 0; }, 0},
      {"get_rx_up2tc_map", [&](lan10g_hw* hw) { return lan10g_get_rx_up2tc_map(hw, map), 0; }, 0},
      // PHY: an untyped PHY with no identification slot.
      {"identify_phy", [](lan10g_hw* hw) { return lan10g_identify_phy(hw); }, kNotImplemented},
      {"reset_phy", [](lan10g_hw* hw) { return lan10g_reset_phy(hw); }, LAN10G_ERR_PHY},
      {"read_phy_reg", [&](lan10g_hw* hw) { return lan10g_read_phy_reg(hw, 1, 7, &word); }, kNotImplemented},
      {"write_phy_reg", [](lan10g_hw* hw) { return lan10g_write_phy_reg(hw, 1, 7, 2); }, kNotImplemented},
      {"setup_phy_link", [](lan10g_hw* hw) { return lan10g_setup_phy_link(hw); }, kNotImplemented},
      {"setup_phy_link_speed", [](lan10g_hw* hw) { return lan10g_setup_phy_link_speed(hw, 0x80, false); },
       kNotImplemented},
      {"check_phy_link", [&](lan10g_hw* hw) { return lan10g_check_phy_link(hw, &dword, &flag); }, kNotImplemented},
      {"get_phy_firmware_version", [&](lan10g_hw* hw) { return lan10g_get_phy_firmware_version(hw, &word); },
       kNotImplemented},
      {"read_i2c_byte", [&](lan10g_hw* hw) { return lan10g_read_i2c_byte(hw, 1, 0xA0, &byte); }, kNotImplemented},
      {"write_i2c_byte", [](lan10g_hw* hw) { return lan10g_write_i2c_byte(hw, 1, 0xA0, 2); }, kNotImplemented},
      {"read_i2c_eeprom", [&](lan10g_hw* hw) { return lan10g_read_i2c_eeprom(hw, 1, &byte); }, kNotImplemented},
      {"write_i2c_eeprom", [](lan10g_hw* hw) { return lan10g_write_i2c_eeprom(hw, 1, 2); }, kNotImplemented},
      // EEPROM.
      {"init_eeprom_params", [](lan10g_hw* hw) { return lan10g_init_eeprom_params(hw); }, kNotImplemented},
      {"read_eeprom", [&](lan10g_hw* hw) { return lan10g_read_eeprom(hw, 1, &word); }, kNotImplemented},
      {"read_eeprom_buffer", [&](lan10g_hw* hw) { return lan10g_read_eeprom_buffer(hw, 1, 1, &word); },
       kNotImplemented},
      {"write_eeprom", [](lan10g_hw* hw) { return lan10g_write_eeprom(hw, 1, 2); }, kNotImplemented},
      {"write_eeprom_buffer", [&](lan10g_hw* hw) { return lan10g_write_eeprom_buffer(hw, 1, 1, &word); },
       kNotImplemented},
      {"validate_eeprom_checksum", [](lan10g_hw* hw) { return lan10g_validate_eeprom_checksum(hw, nullptr); },
       kNotImplemented},
      {"update_eeprom_checksum", [](lan10g_hw* hw) { return lan10g_update_eeprom_checksum(hw); }, kNotImplemented},
      {"get_protected_block_size",
       [](lan10g_hw* hw) { return lan10g_get_protected_block_size(hw, nullptr, nullptr, 0); }, kNotImplemented},
      {"get_protected_blocks",
       [&](lan10g_hw* hw) { return lan10g_get_protected_blocks(hw, nullptr, &word, 0xFFFF, nullptr, 0); },
       kNotImplemented},
      {"read_protected_blocks", [](lan10g_hw* hw) { return lan10g_read_protected_blocks(hw, nullptr, 0, nullptr, 0); },
       kNotImplemented},
      {"write_protected_blocks",
       [](lan10g_hw* hw) { return lan10g_write_protected_blocks(hw, nullptr, 0, nullptr, 0); }, kNotImplemented},
  };
  HwlSetDebugMask(0xFFFFFFFF);
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewContext(0x5200);
    const lan10g_hw before = hw_;
    EXPECT_EQ(c.call(&hw_), c.answer);
    EXPECT_EQ(std::memcmp(&before, &hw_, sizeof hw_), 0);
  }
  EXPECT_TRUE(registers_.log.empty());
  EXPECT_TRUE(Trace().empty());
}

// What the filled slots below were handed, kept in the context they receive.
std::uint32_t& Seen(lan10g_hw* hw) { return hw->negotiated_value; }

// Each wrapper hands its slot the context and its arguments in order, and
// answers the slot's result unchanged.
TEST_F(Lan10gApi, FilledSlotsGetTheArgumentsAndGiveTheResult) {
  std::uint8_t addr[6] = {0x02, 0, 0, 0, 0, 0x60};
  hw_.mac.ops.set_rar = [](lan10g_hw* hw, std::uint32_t index, std::uint8_t* a, std::uint32_t pool,
                           std::uint32_t enable) {
    Seen(hw) = index << 24 | a[5] << 16 | pool << 8 | enable;
    return std::int32_t{-32};
  };
  EXPECT_EQ(lan10g_set_rar(&hw_, 5, addr, 9, 1), -32);
  EXPECT_EQ(Seen(&hw_), 0x05600901u);

  hw_.mac.ops.check_link = [](lan10g_hw* hw, std::uint32_t* speed, bool* link_up, bool wait) {
    *speed = LAN10G_SPEED_10GB_FULL;
    *link_up = true;
    Seen(hw) = wait ? 1 : 2;
    return LAN10G_SUCCESS;
  };
  std::uint32_t speed = 0;
  bool link_up = false;
  EXPECT_EQ(lan10g_check_link(&hw_, &speed, &link_up, true), LAN10G_SUCCESS);
  EXPECT_EQ(speed, LAN10G_SPEED_10GB_FULL);
  EXPECT_TRUE(link_up);
  EXPECT_EQ(Seen(&hw_), 1u);

  hw_.mac.ops.insert_mac_addr = [](lan10g_hw*, std::uint8_t*, std::uint32_t pool) {
    return static_cast<std::int32_t>(pool + 3);
  };
  EXPECT_EQ(lan10g_insert_mac_addr(&hw_, addr, 4), 7);

  hw_.mac.ops.get_media_type = [](lan10g_hw*) { return lan10g_media_backplane; };
  EXPECT_EQ(lan10g_get_media_type(&hw_), lan10g_media_backplane);
  hw_.mac.ops.get_supported_physical_layer = [](lan10g_hw*) { return std::uint32_t{0x80}; };
  EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), 0x80u);

  // The bypass check is handed no context; its false answer is 0.
  hw_.mac.ops.bypass_valid_rd = [](std::uint32_t command, std::uint32_t status) {
    return static_cast<std::uint8_t>(command == status);
  };
  EXPECT_EQ(lan10g_bypass_valid_rd(&hw_, 3, 4), 0);
  EXPECT_EQ(lan10g_bypass_valid_rd(&hw_, 3, 3), 1);

  hw_.mac.ops.release_swfw_sync = [](lan10g_hw* hw, std::uint16_t mask) { Seen(hw) = mask; };
  lan10g_release_swfw_sync_api(&hw_, 0x408);
  EXPECT_EQ(Seen(&hw_), 0x408u);

  hw_.mac.ops.set_vlvf = [](lan10g_hw* hw, std::uint32_t vlan, std::uint32_t pool, bool on, bool* changed) {
    Seen(hw) = vlan << 8 | pool << 1 | (on ? 1 : 0);
    *changed = false;
    return LAN10G_ERR_NO_SPACE;
  };
  bool changed = true;
  EXPECT_EQ(lan10g_set_vlvf(&hw_, 100, 7, true, &changed), LAN10G_ERR_NO_SPACE);
  EXPECT_EQ(Seen(&hw_), 100u << 8 | 7u << 1 | 1u);
  EXPECT_FALSE(changed);

  hw_.eeprom.ops.read_eeprom_buffer = [](lan10g_hw* hw, std::uint16_t offset, std::uint16_t count,
                                         std::uint16_t* data) {
    Seen(hw) = static_cast<std::uint32_t>(offset) << 16 | count;
    data[0] = 0xBEEF;
    return LAN10G_ERR_EEPROM;
  };
  std::uint16_t word = 0;
  EXPECT_EQ(lan10g_read_eeprom_buffer(&hw_, 0x2C, 1, &word), LAN10G_ERR_EEPROM);
  EXPECT_EQ(Seen(&hw_), 0x002C0001u);
  EXPECT_EQ(word, 0xBEEF);
}

// Identification answers: the count of calls and what it then finds.
std::int32_t IdentifyFinds(lan10g_hw* hw) {
  ++Seen(hw);
  hw->phy.type = 3;
  hw->phy.id = 0x01540200;
  return LAN10G_SUCCESS;
}
std::int32_t IdentifyFails(lan10g_hw* hw) {
  ++Seen(hw);
  return LAN10G_ERR_PHY_ADDR_INVALID;
}
std::int32_t ResetPhy(lan10g_hw* hw) {
  Seen(hw) += 100;
  return -26;
}
std::int32_t ReadPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  *value = static_cast<std::uint16_t>(reg + device);
  Seen(hw) += 1000;
  return LAN10G_SUCCESS;
}
std::int32_t WritePhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  Seen(hw) += 1000 + reg + device + value;
  return LAN10G_SUCCESS;
}

TEST_F(Lan10gApi, IdentifyPhyRunsOnlyWhileThePhyHasNoType) {
  hw_.phy.ops.identify_phy = IdentifyFinds;
  EXPECT_EQ(lan10g_identify_phy(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Seen(&hw_), 1u);
  EXPECT_EQ(hw_.phy.type, 3);
  // Typed: 0 at once, even with a slot that would fail.
  hw_.phy.ops.identify_phy = IdentifyFails;
  EXPECT_EQ(lan10g_identify_phy(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Seen(&hw_), 1u);
  hw_.phy.type = 0;
  EXPECT_EQ(lan10g_identify_phy(&hw_), LAN10G_ERR_PHY_ADDR_INVALID);
}

struct ResetCase {
  const char* name;
  std::int32_t type;
  std::int32_t (*identify)(lan10g_hw*);
  std::int32_t (*reset)(lan10g_hw*);
  std::int32_t answer;
  std::uint32_t seen;  // identifications + 100 per reset
};

TEST_F(Lan10gApi, ResetPhyIdentifiesAnUntypedPhyFirst) {
  const ResetCase cases[] = {
      {"identified first", 0, IdentifyFinds, ResetPhy, -26, 101},
      {"identification fails", 0, IdentifyFails, ResetPhy, LAN10G_ERR_PHY, 1},
      {"no identification", 0, nullptr, ResetPhy, LAN10G_ERR_PHY, 0},
      {"already typed", 2, IdentifyFinds, ResetPhy, -26, 100},
      {"no reset slot", 0, IdentifyFinds, nullptr, kNotImplemented, 1},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewContext();
    hw_.phy.type = c.type;
    hw_.phy.ops.identify_phy = c.identify;
    hw_.phy.ops.reset_phy = c.reset;
    EXPECT_EQ(lan10g_reset_phy(&hw_), c.answer);
    EXPECT_EQ(Seen(&hw_), c.seen);
  }
}

// The register wrappers identify while the identifier is 0 and go on
// whatever that answers.
TEST_F(Lan10gApi, PhyRegisterWrappersIdentifyWhileTheIdIsZero) {
  for (const auto identify : {IdentifyFinds, IdentifyFails}) {
    NewContext();
    hw_.phy.ops.identify_phy = identify;
    hw_.phy.ops.read_phy_reg = ReadPhy;
    hw_.phy.ops.write_phy_reg = WritePhy;
    std::uint16_t value = 0;
    EXPECT_EQ(lan10g_read_phy_reg(&hw_, 0x10, 7, &value), LAN10G_SUCCESS);
    EXPECT_EQ(value, 0x17);
    EXPECT_EQ(Seen(&hw_), 1001u);
    EXPECT_EQ(lan10g_write_phy_reg(&hw_, 0x10, 7, 3), LAN10G_SUCCESS);
    // A found identifier spares the second identification; a failed one does not.
    EXPECT_EQ(Seen(&hw_), identify == IdentifyFinds ? 1001u + 1026u : 1002u + 1026u);
  }
  // A type alone is not enough: the identifier decides.
  NewContext();
  hw_.phy.type = 3;
  hw_.phy.ops.identify_phy = IdentifyFinds;
  hw_.phy.ops.read_phy_reg = ReadPhy;
  std::uint16_t value = 0;
  EXPECT_EQ(lan10g_read_phy_reg(&hw_, 1, 1, &value), LAN10G_SUCCESS);
  EXPECT_EQ(Seen(&hw_), 1000u);  // the wrapper's identification answers 0 for a typed PHY
}

}  // namespace
}  // namespace lan10g_test
