// PHY identification, resets, the quarn3 script, copper power and D3
// low-power link-up, against simulated PHYs on an MDIO bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/phy_bench.h"

namespace lan1g_test {
namespace {

using Access = PhyBench::Access;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

constexpr std::uint32_t kCtrlPhyReset = 0x80000000;
constexpr std::uint32_t kMancBlockPhyReset = 0x00040000;

std::int32_t AcquireRefused(lan1g_hw*) { return LAN1G_ERR_SWFW_SYNC; }

using Lan1gPhyIdentify = Lan1gPhyBenchTest;

TEST_F(Lan1gPhyIdentify, IdentifierAndRevisionFromRegistersTwoAndThree) {
  Attach(1, lan1g_phy::kM88, 0x01410C23);
  hw().phy.addr = 1;
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_get_phy_id(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.id, 0x01410C20u);
  EXPECT_EQ(hw().phy.revision, 3u);
  EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_GE(machine_.clock.Now() - before, 20 * sim::kMicrosecond);
  EXPECT_EQ(lan1g_phy_type_for_id(hw().phy.id), lan1g_phy_m88);

  // No read slot: nothing read, nothing changed.
  hw().phy.ops.read_reg = nullptr;
  hw().phy.id = 7;
  EXPECT_EQ(lan1g_get_phy_id(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.id, 7u);
}

TEST_F(Lan1gPhyIdentify, AllOnesIsReadTwiceAndStaysUnknown) {
  Attach(0, lan1g_phy::kM88, 0xFFFFFFFF);
  ASSERT_EQ(lan1g_get_phy_id(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.id, 0xFFFFFFF0u);
  EXPECT_EQ(hw().phy.revision, 0xFu);
  EXPECT_EQ(bench_.ReadOffsets(), (std::vector<std::uint32_t>{2, 3, 2, 3}));
  EXPECT_EQ(lan1g_phy_type_for_id(hw().phy.id), lan1g_phy_unknown);

  // A failed read is the answer.
  bench_.fail_read = 3;
  EXPECT_EQ(lan1g_get_phy_id(&hw()), LAN1G_ERR_PHY);
}

TEST_F(Lan1gPhyIdentify, TypeTable) {
  const struct {
    std::uint32_t id;
    lan1g_phy_type type;
  } cases[] = {
      {0x01410C20, lan1g_phy_m88},     {0x01410EA0, lan1g_phy_m88},       {0x01410CA0, lan1g_phy_thessby},
      {0x01410CB0, lan1g_phy_grunde},  {0x01410CB1, lan1g_phy_grunde},    {0x01410C00, lan1g_phy_wimbrel},
      {0x02A80380, lan1g_phy_quarn_2}, {LAN1G_PHY_ID_QUARN3_2, lan1g_phy_quarn3},
      {LAN1G_PHY_ID_TREVANT_2, lan1g_phy_trevant}, {LAN1G_PHY_ID_HARBOLD_4, lan1g_phy_harbold},
      {0x01410C21, lan1g_phy_unknown}, {0x00000000, lan1g_phy_unknown},   {0xFFFFFFF0, lan1g_phy_unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(lan1g_phy_type_for_id(c.id), c.type) << std::hex << c.id;

  // One type per identifier; every identifier survives the read's revision
  // mask; each family has the number of identifiers it is given.
  std::set<std::uint32_t> ids;
  int per_type[16] = {};
  for (const lan1g_phy_id_row& row : lan1g_phy_id_table) {
    EXPECT_TRUE(ids.insert(row.id).second) << std::hex << row.id;
    EXPECT_TRUE((row.id & 0xF) == 0 || row.id == LAN1G_PHY_ID_GRUNDE_2) << std::hex << row.id;
    ++per_type[row.type];
  }
  EXPECT_EQ(per_type[lan1g_phy_m88], 9);
  EXPECT_EQ(per_type[lan1g_phy_quarn3], 2);
  EXPECT_EQ(per_type[lan1g_phy_trevant], 2);
  EXPECT_EQ(per_type[lan1g_phy_vexa], 4);
  EXPECT_EQ(per_type[lan1g_phy_kestow], 4);
  EXPECT_EQ(per_type[lan1g_phy_harbold], 4);
  EXPECT_EQ(per_type[lan1g_phy_lindle], 1);
  EXPECT_EQ(per_type[lan1g_phy_ambry], 1);
  EXPECT_EQ(LAN1G_PHY_ID_HARBOLD_4 - LAN1G_PHY_ID_HARBOLD_1, 3 * 0x10u);
}

TEST_F(Lan1gPhyIdentify, ScanTriesEachAddressTenTimes) {
  // Addresses 0-4 hold nothing, 5 a quarn3 PHY.
  Attach(5, lan1g_phy::kQuarn3, LAN1G_PHY_ID_QUARN3 | 0x2);
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_probe_phy_address(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(hw().phy.addr, 5u);
  EXPECT_EQ(hw().phy.id, LAN1G_PHY_ID_QUARN3);
  const std::vector<std::uint32_t> reads = bench_.ReadOffsets();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), 2u), 5 * 10 + 1);
  EXPECT_GE(machine_.clock.Now() - before, 50 * sim::kMillisecond);
}

TEST_F(Lan1gPhyIdentify, ScanFindingNothingEndsAtAddressSeven) {
  // One all-ones device answering everywhere: two rounds per try.
  sim::Phy& phy = Attach(0, lan1g_phy::kM88, 0xFFFFFFFF);
  for (std::uint8_t address = 1; address < 8; ++address) bench_.bus.Attach(address, phy);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_probe_phy_address(&hw()), LAN1G_ERR_PHY_TYPE);
  EXPECT_EQ(hw().phy.addr, 7u);
  const std::vector<std::uint32_t> reads = bench_.ReadOffsets();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), 2u), 8 * 10 * 2);
  EXPECT_EQ(std::count_if(phy.log().begin(), phy.log().end(), [](const sim::PhyAccess& a) { return a.address == 7 && a.reg == 2; }),
            20);
  EXPECT_GE(machine_.clock.Now() - before, 80 * sim::kMillisecond);
}

TEST_F(Lan1gPhyIdentify, HardwareResetThroughDeviceControl) {
  sim::Phy& phy = Attach(1, lan1g_phy::kM88, LAN1G_PHY_ID_M88_CD0);
  hw().phy.addr = 1;
  hw().phy.id = LAN1G_PHY_ID_M88_CD0;
  hw().phy.reset_delay_us = 100;
  hw().phy.ops.check_reset_block = lan1g_check_reset_block_generic;
  hw().phy.ops.get_cfg_done = lan1g_get_cfg_done_generic;
  mac_.Set(LAN1G_CTRL, 0x00000241);

  // Firmware holds the PHY: only the manageability register is read.
  mac_.Set(LAN1G_MANC, kMancBlockPhyReset);
  EXPECT_EQ(lan1g_check_reset_block_generic(&hw()), LAN1G_BLK_PHY_RESET);
  mac_.log.clear();
  EXPECT_EQ(lan1g_phy_hw_reset_generic(&hw()), LAN1G_SUCCESS);
  ASSERT_EQ(mac_.log.size(), 1u);
  EXPECT_EQ(mac_.log[0].offset, LAN1G_MANC);
  EXPECT_TRUE(bench_.log.empty());
  EXPECT_EQ(phy.counters().hardware_resets, 0u);

  // A refused lock: the status, nothing touched.
  mac_.Set(LAN1G_MANC, 0);
  hw().phy.ops.acquire = AcquireRefused;
  mac_.log.clear();
  EXPECT_EQ(lan1g_phy_hw_reset_generic(&hw()), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(mac_.log.size(), 1u);
  hw().phy.ops.acquire = nullptr;

  // The reset pulse, its waits, then the configuration wait; a validation
  // board's PHY gets its LED set-up.
  hw().mac.fpga_platform = true;
  mac_.log.clear();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_phy_hw_reset_generic(&hw()), LAN1G_SUCCESS);
  std::vector<std::uint64_t> writes;
  for (const sim::RegisterAccess& access : mac_.log) {
    if (access.write) writes.push_back(access.value);
  }
  EXPECT_EQ(writes, (std::vector<std::uint64_t>{0x00000241 | kCtrlPhyReset, 0x00000241}));
  EXPECT_EQ(phy.counters().hardware_resets, 1u);
  EXPECT_GE(machine_.clock.Now() - before, (100 + 150) * sim::kMicrosecond + 10 * sim::kMillisecond);
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 24, .value = 0x4104}}));
}

TEST_F(Lan1gPhyIdentify, SoftwareAndDspResets) {
  sim::Phy& phy = Attach(1, lan1g_phy::kM88, LAN1G_PHY_ID_M88_C20);
  hw().phy.addr = 1;
  ASSERT_EQ(lan1g_phy_sw_reset_generic(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(phy.counters().software_resets, 1u);
  // The control value is kept: the default 1000 full with autonegotiation.
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 0, .value = 0x9140}}));

  bench_.log.clear();
  ASSERT_EQ(lan1g_phy_reset_dsp_generic(&hw()), LAN1G_SUCCESS);
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 30, .value = 0x00C1},
                                                  {.write = true, .offset = 30, .value = 0x0000}}));

  // Failures end them at once.
  bench_.log.clear();
  bench_.fail_read = 0;
  EXPECT_EQ(lan1g_phy_sw_reset_generic(&hw()), LAN1G_ERR_PHY);
  bench_.fail_write = 30;
  EXPECT_EQ(lan1g_phy_reset_dsp_generic(&hw()), LAN1G_ERR_PHY);
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 30, .value = 0x00C1}}));
  EXPECT_EQ(phy.counters().software_resets, 1u);
}

TEST_F(Lan1gPhyIdentify, Quarn3ScriptWritesAllThirtyTwoInOrder) {
  bench_.paging = PhyBench::Paging::kQuarn;
  sim::Phy& phy = Attach(1, lan1g_phy::kQuarn3, LAN1G_PHY_ID_QUARN3);
  hw().phy.addr = 1;
  bench_.fail_write = 0x1F30;  // one failure stops nothing
  ASSERT_EQ(lan1g_phy_init_script_quarn3(&hw()), LAN1G_SUCCESS);
  const std::vector<Access> writes = bench_.Writes();
  const std::pair<std::uint32_t, std::uint16_t> expected[] = {
      {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
      {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
      {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
      {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
      {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
      {0x0014, 0x0045}, {0x0000, 0x1340}};
  ASSERT_EQ(writes.size(), std::size(expected));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].offset, expected[i].first) << i;
    EXPECT_EQ(writes[i].value, expected[i].second) << i;
  }
  // Paged writes land on their page.
  EXPECT_EQ(phy.Peek(0x2F5B >> 5, 0x2F5B & 0x1F), 0x9018);
  EXPECT_EQ(phy.Peek(0x187A >> 5, 0x187A & 0x1F), 0x0800);
  EXPECT_TRUE(Traced(Trace(), "lan1g_phy_init_script_quarn3: Running Quarn 3 PHY init script"));
}

TEST_F(Lan1gPhyIdentify, CopperPowerDownAndUp) {
  sim::Phy& wimbrel = Attach(1, lan1g_phy::kWimbrel, LAN1G_PHY_ID_WIMBREL);
  hw().phy.addr = 1;
  hw().phy.type = lan1g_phy_wimbrel;
  wimbrel.Poke(0, 16, 0x0060);
  const std::uint64_t before = machine_.clock.Now();
  lan1g_power_down_phy_copper(&hw());
  EXPECT_GE(machine_.clock.Now() - before, sim::kMillisecond);
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 16, .value = 0x0062},
                                                  {.write = true, .offset = 0, .value = 0x1940}}));
  bench_.log.clear();
  lan1g_power_up_phy_copper(&hw());
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 16, .value = 0x0060},
                                                  {.write = true, .offset = 0, .value = 0x1140}}));

  // Other PHYs have the control bit only; a control register that could not
  // be read is not overwritten.
  hw().phy.type = lan1g_phy_m88;
  bench_.log.clear();
  lan1g_power_down_phy_copper(&hw());
  EXPECT_EQ(bench_.Writes(), (std::vector<Access>{{.write = true, .offset = 0, .value = 0x1940}}));
  bench_.log.clear();
  bench_.fail_read = 0;
  lan1g_power_up_phy_copper(&hw());
  EXPECT_TRUE(bench_.Writes().empty());
}

TEST_F(Lan1gPhyIdentify, D3LowPowerLinkUp) {
  bench_.paging = PhyBench::Paging::kQuarn;
  sim::Phy& phy = Attach(1, lan1g_phy::kQuarn, LAN1G_PHY_ID_QUARN_2);
  hw().phy.addr = 1;
  const struct {
    const char* name;
    bool active;
    std::uint16_t advertised;
    std::int32_t smart_speed;
    std::uint16_t power;        // register 25 after
    std::uint16_t port_config;  // register 16 after
    std::size_t writes;
  } cases[] = {
      {"on, all speeds", true, 0x2F, 1, 0x0005, 0x0001, 2},
      {"on, 10/100", true, 0x0F, 0, 0x0005, 0x0001, 2},
      {"on, 10 only", true, 0x03, 0, 0x0005, 0x0001, 2},
      {"on, 1000 only: nothing", true, 0x20, 1, 0x0001, 0x0081, 0},
      {"on, 100 full only: nothing", true, 0x08, 1, 0x0001, 0x0081, 0},
      {"off, smart speed as found", false, 0x2F, 0, 0x0001, 0x0081, 1},
      {"off, smart speed on", false, 0x2F, 1, 0x0001, 0x0081, 2},
      {"off, smart speed off", false, 0x2F, 2, 0x0001, 0x0001, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phy.Poke(0, 25, 0x0001);
    phy.Poke(0, 16, 0x0081);
    bench_.log.clear();
    hw().phy.autoneg_advertised = c.advertised;
    hw().phy.smart_speed = c.smart_speed;
    ASSERT_EQ(lan1g_set_d3_lplu_state_generic(&hw(), c.active), LAN1G_SUCCESS);
    EXPECT_EQ(phy.Peek(0, 25), c.power);
    EXPECT_EQ(phy.Peek(0, 16), c.port_config);
    EXPECT_EQ(bench_.Writes().size(), c.writes);
  }
  bench_.fail_read = 25;
  EXPECT_EQ(lan1g_set_d3_lplu_state_generic(&hw(), true), LAN1G_ERR_PHY);
}

}  // namespace
}  // namespace lan1g_test
