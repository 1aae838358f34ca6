// MAC type from the device ID, the set-up sequence, and the answers of the
// wrappers for empty slots.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_kelbin.h"
#include "shared/lan1g/lan1g_nvm_generic.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;

class Lan1gSetup : public Lan1gAdapterTest {};

std::int32_t Sentinel(lan1g_hw*) { return 77; }
std::int32_t SentinelBlocks(lan1g_hw*, lan1g_nvm_protected_block*, std::uint16_t*, std::uint32_t, std::uint16_t*,
                            std::uint32_t) {
  return 77;
}

TEST(Lan1gDeviceIds, EveryTypeHasItsNumberOfIds) {
  const std::map<int, int> expected = {
      {1, 1},   {2, 2},   {3, 4},   {4, 5},   {5, 2},   {6, 3},   {7, 3},  {8, 7},  {9, 3},  {10, 4}, {11, 2},
      {12, 1},  {13, 12}, {14, 4},  {15, 3},  {16, 3},  {17, 1},  {18, 4}, {19, 8}, {20, 12}, {21, 6}, {22, 6},
      {23, 2},  {24, 4},  {25, 7},  {26, 9},  {27, 13}, {28, 8},  {29, 4}, {30, 10}, {31, 3}, {32, 2}, {33, 2}};
  std::map<int, int> counts;
  std::set<std::uint16_t> ids;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    ++counts[entry.type];
    ids.insert(entry.device_id);
    // The scheme: the type is the ID's middle two hex digits.
    EXPECT_EQ((entry.device_id >> 4) & 0xFF, entry.type) << std::hex << entry.device_id;
  }
  EXPECT_EQ(ids.size(), 160u);
  EXPECT_EQ(counts, expected);
}

TEST_F(Lan1gSetup, EveryIdSetsItsTypeAndValidationFlag) {
  int validation_boards = 0;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    hw_.device_id = entry.device_id;
    hw_.mac.fpga_platform = true;
    ASSERT_EQ(lan1g_set_mac_type(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.mac.type, entry.type);
    EXPECT_EQ(hw_.mac.fpga_platform, (entry.flags & LAN1G_ID_FPGA) != 0) << std::hex << entry.device_id;
    validation_boards += hw_.mac.fpga_platform;
  }
  EXPECT_EQ(validation_boards, 9);  // server family 6, chipset family 2, dunvick family 1
}

TEST_F(Lan1gSetup, UnknownIdLeavesTypeAndTablesAlone) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  hw_.device_id = 0x1000;  // type 0 in the scheme: no controller
  hw_.mac.type = lan1g_pellam;
  hw_.mac.ops.reset_hw = Sentinel;
  EXPECT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_ERR_MAC_INIT);
  EXPECT_EQ(hw_.mac.type, lan1g_pellam);
  EXPECT_EQ(hw_.mac.ops.reset_hw, Sentinel);
  EXPECT_EQ(hw_.phy.ops.read_reg, nullptr);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_setup_init_funcs: ERROR: MAC type could not be set properly.\n"}));
}

TEST_F(Lan1gSetup, UnmappedRegistersSetTheTypeOnly) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  hw_.hw_addr = 0;
  hw_.device_id = 0x1010;
  hw_.mac.ops.reset_hw = Sentinel;
  EXPECT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_ERR_CONFIG);
  EXPECT_EQ(hw_.mac.type, lan1g_kelbin);
  EXPECT_EQ(hw_.mac.ops.reset_hw, Sentinel);
  EXPECT_EQ(hw_.nvm.ops.read, nullptr);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_setup_init_funcs: ERROR: Registers not mapped\n"}));
}

// Without init_device the chip file fills its slots but no parameter
// initialiser runs, so the sizes stay unset and the device is not touched.
TEST_F(Lan1gSetup, WithoutInitDeviceOnlyTheSlotsAreFilled) {
  hw_.device_id = 0x1010;
  hw_.hw_addr = 0x1000;
  ASSERT_EQ(lan1g_setup_init_funcs(&hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.mac.type, lan1g_kelbin);
  EXPECT_EQ(hw_.mac.ops.init_params, lan1g_init_mac_params_kelbin);
  EXPECT_EQ(hw_.nvm.ops.read, lan1g_null_read_nvm);
  EXPECT_EQ(hw_.mac.mta_reg_count, 0u);
  EXPECT_EQ(hw_.mac.rar_entry_count, 0u);
  EXPECT_EQ(hw_.nvm.word_size, 0u);
  EXPECT_EQ(hw_.nvm.write_delay_ms, 0u);
  EXPECT_TRUE(registers_.log.empty());

  ASSERT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.mac.mta_reg_count, 128u);
  EXPECT_EQ(hw_.mac.rar_entry_count, 15u);
  EXPECT_EQ(hw_.nvm.ops.read, lan1g_read_nvm_microwire);
}

// Until a family's chip file is built its types answer "Hardware not
// supported", after the generic defaults are in place.
TEST_F(Lan1gSetup, FamiliesWithoutChipFileAreNotSupported) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  int unsupported = 0;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    if (lan1g_chip_initializer(entry.type) != nullptr) continue;
    ++unsupported;
    hw_ = {};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.device_id = entry.device_id;
    ClearTrace();
    ASSERT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_ERR_CONFIG) << std::hex << entry.device_id;
    EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_setup_init_funcs: Hardware not supported\n"}));
    EXPECT_EQ(hw_.mac.ops.init_params, lan1g_null_ops_generic);
    EXPECT_EQ(hw_.mbx.ops.read, lan1g_null_mbx_transact);
  }
  EXPECT_TRUE(registers_.log.empty());
  if (unsupported == 0) GTEST_SKIP() << "every family has its chip file";
}

// The fillers own their slots: running them restores those and leaves the
// slots only chip files fill.
TEST_F(Lan1gSetup, GenericFillersRestoreOnlyTheirSlots) {
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  hw_.mac.ops.reset_hw = Sentinel;
  hw_.mac.ops.id_led_init = Sentinel;
  hw_.mac.ops.get_thermal_sensor_data = Sentinel;
  hw_.phy.ops.acquire = Sentinel;
  hw_.nvm.ops.update_checksum = Sentinel;
  hw_.nvm.ops.get_protected_blocks = SentinelBlocks;
  hw_.mbx.ops.init_params = Sentinel;

  lan1g_init_mac_ops_generic(&hw_);
  lan1g_init_phy_ops_generic(&hw_);
  lan1g_init_nvm_ops_generic(&hw_);
  lan1g_init_mbx_ops_generic(&hw_);

  EXPECT_EQ(hw_.mac.ops.reset_hw, lan1g_null_ops_generic);
  EXPECT_EQ(hw_.mac.ops.check_mng_mode, lan1g_null_mng_mode);
  EXPECT_EQ(hw_.mac.ops.get_link_up_info, lan1g_null_link_info);
  EXPECT_EQ(hw_.mac.ops.id_led_init, Sentinel);
  EXPECT_EQ(hw_.mac.ops.get_thermal_sensor_data, Sentinel);
  EXPECT_EQ(hw_.mac.ops.acquire_swfw_sync, nullptr);
  EXPECT_EQ(hw_.phy.ops.acquire, lan1g_null_ops_generic);
  EXPECT_EQ(hw_.phy.ops.read_reg_page, lan1g_null_read_reg);
  EXPECT_EQ(hw_.phy.ops.write_i2c_byte, lan1g_write_i2c_byte_null);
  EXPECT_EQ(hw_.nvm.ops.update_checksum, lan1g_null_update_nvm_checksum);
  EXPECT_EQ(hw_.nvm.ops.write, lan1g_null_write_nvm);
  EXPECT_EQ(hw_.nvm.ops.get_protected_blocks, SentinelBlocks);
  EXPECT_EQ(hw_.mbx.ops.init_params, lan1g_null_ops_generic);
  EXPECT_EQ(hw_.mbx.ops.check_for_rst, lan1g_null_mbx_check_for_flag);
  // The mailbox filler is the one that traces nothing.
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan1g_init_mac_ops_generic\n",
                            "00010000 Entering lan1g_init_phy_ops_generic\n",
                            "00010000 Entering lan1g_init_nvm_ops_generic\n"}));
}

// ---- the four parameter initialisers -------------------------------------------------------
struct Initialiser {
  const char* table;
  std::int32_t (*run)(lan1g_hw*);
  std::int32_t (**slot)(lan1g_hw*);  // set per test on the fixture's record
  const char* null_text;
  const char* error_text;
};

int gCalls = 0;
std::int32_t Fails(lan1g_hw*) {
  ++gCalls;
  return -2;
}
std::int32_t Succeeds(lan1g_hw*) {
  ++gCalls;
  return 0;
}

TEST_F(Lan1gSetup, ParameterInitialisersReportEmptyAndFailingSlots) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  const Initialiser cases[] = {
      {"mac", lan1g_init_mac_params, &hw_.mac.ops.init_params,
       "00000040 lan1g_init_mac_params: mac.init_mac_params was NULL\n",
       "00000040 lan1g_init_mac_params: MAC Initialization Error\n"},
      {"nvm", lan1g_init_nvm_params, &hw_.nvm.ops.init_params,
       "00000040 lan1g_init_nvm_params: nvm.init_nvm_params was NULL\n",
       "00000040 lan1g_init_nvm_params: NVM Initialization Error\n"},
      {"phy", lan1g_init_phy_params, &hw_.phy.ops.init_params,
       "00000040 lan1g_init_phy_params: phy.init_phy_params was NULL\n",
       "00000040 lan1g_init_phy_params: PHY Initialization Error\n"},
      {"mbx", lan1g_init_mbx_params, &hw_.mbx.ops.init_params,
       "00000040 lan1g_init_mbx_params: mbx.init_mbx_params was NULL\n",
       "00000040 lan1g_init_mbx_params: Mailbox Initialization Error\n"},
  };
  for (const Initialiser& c : cases) {
    SCOPED_TRACE(c.table);
    hw_.nvm.write_delay_ms = 0;
    *c.slot = nullptr;
    ClearTrace();
    EXPECT_EQ(c.run(&hw_), LAN1G_ERR_CONFIG);
    EXPECT_EQ(Trace(), (Lines{c.null_text}));
    EXPECT_EQ(hw_.nvm.write_delay_ms, 0u);  // the NVM delay is set only past the check

    *c.slot = Fails;
    gCalls = 0;
    ClearTrace();
    EXPECT_EQ(c.run(&hw_), -2);
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(Trace(), (Lines{c.error_text}));

    *c.slot = Succeeds;
    ClearTrace();
    EXPECT_EQ(c.run(&hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(hw_.nvm.write_delay_ms, c.run == lan1g_init_nvm_params ? 10u : 0u);
  }
}

// ---- wrappers on empty slots -------------------------------------------------------------
struct EmptySlotCase {
  const char* name;
  std::int32_t (*call)(lan1g_hw*);
  std::int32_t expected;
};

std::uint16_t gWords[2];

const EmptySlotCase kEmptySlots[] = {
    {"read_nvm", [](lan1g_hw* hw) { return lan1g_read_nvm(hw, 0, 1, gWords); }, -3},
    {"write_nvm", [](lan1g_hw* hw) { return lan1g_write_nvm(hw, 0, 1, gWords); }, -3},
    {"check_for_link", lan1g_check_for_link, -3},
    {"reset_hw", lan1g_reset_hw, -3},
    {"init_hw", lan1g_init_hw, -3},
    {"setup_link", lan1g_setup_link, -3},
    {"get_speed_and_duplex", [](lan1g_hw* hw) { return lan1g_get_speed_and_duplex(hw, gWords, gWords + 1); }, -3},
    {"validate_nvm_checksum", lan1g_validate_nvm_checksum, -3},
    {"update_nvm_checksum", lan1g_update_nvm_checksum, -3},
    {"get_protected_block_size",
     [](lan1g_hw* hw) { return lan1g_get_protected_block_size(hw, nullptr, nullptr, 0); }, -3},
    {"get_protected_blocks",
     [](lan1g_hw* hw) { return lan1g_get_protected_blocks(hw, nullptr, gWords, 0, nullptr, 0); }, -3},
    {"read_protected_blocks", [](lan1g_hw* hw) { return lan1g_read_protected_blocks(hw, nullptr, 0, nullptr, 0); },
     -3},
    {"write_protected_blocks",
     [](lan1g_hw* hw) { return lan1g_write_protected_blocks(hw, nullptr, 0, nullptr, 0); }, -3},
    {"get_bus_info", lan1g_get_bus_info, 0},
    {"setup_led", lan1g_setup_led, 0},
    {"led_on", lan1g_led_on, 0},
    {"id_led_init", lan1g_id_led_init, 0},
    {"validate_mdi_setting", lan1g_validate_mdi_setting, 0},
    {"set_obff_timer", [](lan1g_hw* hw) { return lan1g_set_obff_timer(hw, 5); }, 0},
    {"get_thermal_sensor_data", lan1g_get_thermal_sensor_data, 0},
    {"check_reset_block", lan1g_check_reset_block, 0},
    {"read_phy_reg", [](lan1g_hw* hw) { return lan1g_read_phy_reg(hw, 1, gWords); }, 0},
    {"write_phy_reg", [](lan1g_hw* hw) { return lan1g_write_phy_reg(hw, 1, 0); }, 0},
    {"acquire_phy", lan1g_acquire_phy, 0},
    {"phy_hw_reset", lan1g_phy_hw_reset, 0},
    {"set_d3_lplu_state", [](lan1g_hw* hw) { return lan1g_set_d3_lplu_state(hw, true); }, 0},
    {"check_mng_mode", [](lan1g_hw* hw) { return static_cast<std::int32_t>(lan1g_check_mng_mode(hw)); }, 0},
    {"no-result wrappers",
     [](lan1g_hw* hw) {
       lan1g_clear_vfta(hw);
       lan1g_write_vfta(hw, 1, 2);
       lan1g_update_mc_addr_list(hw, nullptr, 0);
       lan1g_config_collision_dist(hw);
       lan1g_rar_set(hw, nullptr, 0);
       lan1g_get_mac_addr(hw, nullptr);
       lan1g_clear_hw_cntrs(hw);
       lan1g_power_up_serdes_link(hw);
       lan1g_shutdown_serdes_link(hw);
       lan1g_release_phy(hw);
       lan1g_power_down_phy(hw);
       lan1g_reload_nvm(hw);
       return 0;
     },
     0},
};

TEST_F(Lan1gSetup, WrappersAnswerForEmptySlotsWithoutTouchingTheDevice) {
  HwlSetDebugMask(0xFFFFFFFF);
  for (const EmptySlotCase& c : kEmptySlots) {
    EXPECT_EQ(c.call(&hw_), c.expected) << c.name;
  }
  EXPECT_TRUE(registers_.log.empty());
}

std::vector<std::string> gSteps;

TEST_F(Lan1gSetup, PowerUpPhyAlwaysSetsUpTheLink) {
  hw_.mac.ops.setup_link = [](lan1g_hw*) -> std::int32_t {
    gSteps.push_back("setup_link");
    return -2;
  };
  gSteps.clear();
  EXPECT_EQ(lan1g_power_up_phy(&hw_), -2);
  EXPECT_EQ(gSteps, (Lines{"setup_link"}));

  hw_.phy.ops.power_up = [](lan1g_hw*) { gSteps.push_back("power_up"); };
  gSteps.clear();
  EXPECT_EQ(lan1g_power_up_phy(&hw_), -2);
  EXPECT_EQ(gSteps, (Lines{"power_up", "setup_link"}));

  // With no link set-up at all the configuration error comes back.
  hw_.mac.ops.setup_link = nullptr;
  EXPECT_EQ(lan1g_power_up_phy(&hw_), LAN1G_ERR_CONFIG);
}

TEST_F(Lan1gSetup, GenericNullOperationsTraceTheirOwnName) {
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  lan1g_init_mac_ops_generic(&hw_);
  lan1g_init_nvm_ops_generic(&hw_);
  ClearTrace();
  EXPECT_EQ(lan1g_check_for_link(&hw_), LAN1G_SUCCESS);
  EXPECT_FALSE(lan1g_check_mng_mode(&hw_));
  EXPECT_EQ(lan1g_read_nvm(&hw_, 0, 1, gWords), LAN1G_SUCCESS);
  // No write path: a write or a checksum update must not pass for one that landed.
  EXPECT_EQ(lan1g_write_nvm(&hw_, 0, 1, gWords), LAN1G_NOT_IMPLEMENTED);
  EXPECT_EQ(lan1g_update_nvm_checksum(&hw_), LAN1G_NOT_IMPLEMENTED);
  EXPECT_EQ(lan1g_validate_nvm_checksum(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan1g_null_ops_generic\n", "00010000 Entering lan1g_null_mng_mode\n",
                            "00010000 Entering lan1g_null_read_nvm\n", "00010000 Entering lan1g_null_write_nvm\n",
                            "00010000 Entering lan1g_null_update_nvm_checksum\n",
                            "00010000 Entering lan1g_null_ops_generic\n"}));
}

}  // namespace
}  // namespace lan1g_test
