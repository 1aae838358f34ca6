// The dorran generation's resets (the revision-0 one too), its pool bits of
// the receive-address entries, the VLAN filter and pool index tables, the
// analog window and the module reads through the nl PHY's I2C window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_dorran_filters.h"
#include "shared/lan10g/lan10g_dorran_module.h"
#include "shared/lan10g/lan10g_dorran_reset.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

class DorranFilters : public DorranChipTest {
 protected:
  // A dorran whose analog core answers from `analog_` behind its window.
  void UseAnalogDorran(std::uint16_t id = kDorranBackplane, std::span<const sim::RegisterChange> changes = {}) {
    analog_.fill(0);
    UseDorran(id, lan10g_phy_generic, changes);
    mac_->OnWrite(kAnalogWindow, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      const std::uint32_t reg = static_cast<std::uint32_t>(written >> 8) & 0xFF;
      if ((written & LAN10G_ATLASCTL_READ) != 0) {
        file.Set(kAnalogWindow, (written & ~0xFFull) | analog_[reg]);
      } else {
        analog_[reg] = static_cast<std::uint8_t>(written);
      }
    });
  }
  Lines WritesTo(std::uint32_t offset) const {
    Lines lines;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == offset) lines.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    return lines;
  }
  // The diagnostic lines these functions print themselves.
  Lines DiagLines() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.rfind("00000040 ", 0) == 0 && line.find("_dorran: ") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  std::array<std::uint8_t, 256> analog_{};
};

// ---- operation set --------------------------------------------------------------------------

TEST_F(DorranFilters, FillerPicksTheResetByRevisionAndSetsTheFilterAndWindowSlots) {
  for (const std::uint8_t revision : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "revision " << int{revision});
    NewContext(kDorranBackplane);
    hw_.revision_id = revision;
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    const lan10g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(mac.reset_hw, revision == 0 ? lan10g_reset_hw_rev_0_dorran : lan10g_reset_hw_dorran);
    EXPECT_EQ(mac.read_analog_reg8, lan10g_read_analog_reg8_dorran);
    EXPECT_EQ(mac.write_analog_reg8, lan10g_write_analog_reg8_dorran);
    EXPECT_EQ(mac.set_vmdq, lan10g_set_vmdq_dorran);
    EXPECT_EQ(mac.clear_vmdq, lan10g_clear_vmdq_dorran);
    EXPECT_EQ(mac.set_vfta, lan10g_set_vfta_dorran);
    EXPECT_EQ(mac.clear_vfta, lan10g_clear_vfta_dorran);
    EXPECT_EQ(hw_.phy.ops.read_i2c_eeprom, lan10g_read_i2c_eeprom_dorran);
    EXPECT_EQ(hw_.phy.ops.read_i2c_sff8472, lan10g_read_i2c_sff8472_dorran);
  }
}

// ---- resets ---------------------------------------------------------------------------------

// The first reset's bit stays through its read and whole poll (eleven reads
// of the control register); later ones clear at once.
const sim::RegisterChange kFirstSlow[] = {
    {.trigger = LAN10G_CTRL, .target = LAN10G_CTRL, .bits = LAN10G_CTRL_RST, .after_reads = 11}};

std::int32_t StopFails(lan10g_hw*) { return LAN10G_ERR_MASTER_REQUESTS_PENDING; }
int phy_calls = 0;
std::int32_t CountedPhyCall(lan10g_hw*) {
  ++phy_calls;
  return LAN10G_ERR_PHY;
}

TEST_F(DorranFilters, ResetKeepsTheFirstLinkConfigurationAndReportsAFailedRound) {
  const std::string kFailed = "00000040 lan10g_reset_hw_dorran: Reset polling failed to complete.\n";
  const sim::RegisterChange stuck[] = {{.trigger = LAN10G_CTRL,
                                        .trigger_bits = LAN10G_CTRL_RST,
                                        .target = LAN10G_CTRL,
                                        .bits = LAN10G_CTRL_RST,
                                        .after_us = 1000}};
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    bool twice;
    bool saved;  // a reset before this one kept the configuration
    std::uint32_t autoc;
    std::int32_t status;
    std::size_t resets;
    Lines autoc_writes;
    Lines trace;
  } kCases[] = {
      {"first reset: the configuration kept", {}, false, false, 0xC0008000, LAN10G_SUCCESS, 1, {}, {}},
      {"later reset, configuration changed: put back", {}, false, true, 0x2000, LAN10G_SUCCESS, 1,
       {Write(LAN10G_AUTOC, 0x8000C000)}, {}},
      {"later reset, configuration as kept", {}, false, true, 0x8000C000, LAN10G_SUCCESS, 1, {}, {}},
      {"reset that does not complete: reported, the rest done", stuck, false, true, 0x2000, LAN10G_ERR_RESET_FAILED, 1,
       {Write(LAN10G_AUTOC, 0x8000C000)}, {kFailed}},
      {"double reset", {}, true, false, 0x8000, LAN10G_SUCCESS, 2, {}, {}},
      {"double reset whose first round fails: still reported", kFirstSlow, true, false, 0x8000,
       LAN10G_ERR_RESET_FAILED, 2, {}, {kFailed}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseAnalogDorran(kDorranBackplane, c.changes);
    Mac().Set(LAN10G_STATUS, 0);  // mastering already off
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(kDorranRxQueueControl, 0xFFFFFFFF);
    Mac().Set(LAN10G_RAL(0), 0x33221100);
    Mac().Set(LAN10G_RAH(0), 0x5544);
    hw_.mac.link_config_saved = c.saved ? 1 : 0;
    hw_.mac.stored_autoc = c.saved ? 0x8000C000 : 0;
    if (c.twice) hw_.mac.reset_flags = LAN10G_RESET_TWICE;
    hw_.phy.no_phy_reset = 1;  // the PHY's part is the next test's
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    ClearTrace();

    EXPECT_EQ(lan10g_reset_hw_dorran(&hw_), c.status);
    Lines resets;
    for (std::size_t i = 0; i < c.resets; ++i) resets.push_back(Write(LAN10G_CTRL, 0x04000004));
    Lines ctrl = WritesTo(LAN10G_CTRL);
    ctrl.erase(ctrl.begin());  // the stop's master disable
    EXPECT_EQ(ctrl, resets);
    EXPECT_EQ(hw_.mac.reset_flags, 0);
    EXPECT_EQ(ElapsedUs() / 1000, 2 + 50 * c.resets);
    EXPECT_EQ(WritesTo(kDorranRxQueueControl), (Lines{Write(kDorranRxQueueControl, 0xFFDBFDBF)}));
    EXPECT_EQ(WritesTo(LAN10G_AUTOC), c.autoc_writes);
    EXPECT_EQ(hw_.mac.link_config_saved, 1);
    EXPECT_EQ(hw_.mac.stored_autoc, c.saved ? 0x8000C000 : c.autoc);
    EXPECT_EQ(hw_.mac.permanent_addr[0], 0x00);
    EXPECT_EQ(hw_.mac.permanent_addr[5], 0x55);
    EXPECT_EQ(hw_.mac.rar_count, 16u) << "the first generation's entries";
    EXPECT_FALSE(WritesTo(LAN10G_RAH(1)).empty()) << "the entries cleared";
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

TEST_F(DorranFilters, ResetTrimsTheAnalogCoreOnlyWhenAskedAndResetsThePhyUnlessTold) {
  for (const bool trim : {false, true}) {
    for (const bool no_phy_reset : {false, true}) {
      SCOPED_TRACE(testing::Message() << "trim " << trim << ", no PHY reset " << no_phy_reset);
      UseAnalogDorran();
      Mac().Set(LAN10G_STATUS, 0);
      analog_[0x24] = trim ? 0x3C : 0x2C;
      analog_[0x0B] = 0xAB;
      analog_[0x0C] = 0xF1;
      analog_[0x0D] = 0x5A;
      hw_.phy.no_phy_reset = no_phy_reset ? 1 : 0;
      hw_.phy.ops.init_phy_ops = CountedPhyCall;
      hw_.phy.ops.reset_phy = CountedPhyCall;
      phy_calls = 0;
      EXPECT_EQ(lan10g_reset_hw_dorran(&hw_), LAN10G_SUCCESS) << "the PHY's failures are not the caller's";
      EXPECT_EQ(phy_calls, no_phy_reset ? 0 : 2);
      const Lines reads = {Write(kAnalogWindow, 0x12400)};
      Lines window = WritesTo(kAnalogWindow);
      if (!trim) {
        EXPECT_EQ(window, reads) << "0x24 read once, nothing written";
        continue;
      }
      EXPECT_EQ(window, (Lines{Write(kAnalogWindow, 0x12400), Write(kAnalogWindow, 0x12400),
                               Write(kAnalogWindow, 0x242C), Write(kAnalogWindow, 0x10B00),
                               Write(kAnalogWindow, 0x0B0B), Write(kAnalogWindow, 0x10C00),
                               Write(kAnalogWindow, 0x0C01), Write(kAnalogWindow, 0x10D00),
                               Write(kAnalogWindow, 0x0D0A)}));
    }
  }
}

TEST_F(DorranFilters, ResetReturnsAFailedStopAtOnce) {
  for (const std::uint8_t revision : {0, 1}) {
    UseAnalogDorran();
    hw_.mac.ops.stop_adapter = StopFails;
    const auto reset = revision == 0 ? lan10g_reset_hw_rev_0_dorran : lan10g_reset_hw_dorran;
    EXPECT_EQ(reset(&hw_), LAN10G_ERR_MASTER_REQUESTS_PENDING);
    EXPECT_EQ(WritesBut(), Lines{});
  }
}

TEST_F(DorranFilters, RevisionZeroResetsTenTimesEachAfterAMasterDisable) {
  const std::string kFailed = "00000040 lan10g_reset_hw_rev_0_dorran: Reset polling failed to complete.\n";
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    bool twice;
    std::int32_t status;
    Lines trace;
  } kCases[] = {
      {"ten rounds", {}, false, LAN10G_SUCCESS, {}},
      {"the first round fails: reported though the others work", kFirstSlow, false, LAN10G_ERR_RESET_FAILED, {kFailed}},
      {"a double reset adds one without a master disable", {}, true, LAN10G_SUCCESS, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseAnalogDorran(kDorranBackplane, c.changes);
    hw_.revision_id = 0;
    Mac().Set(LAN10G_STATUS, 0);
    Mac().Set(LAN10G_AUTOC, 0xC000);
    Mac().Set(kDorranRxQueueControl, 0x240240);
    Mac().Set(LAN10G_RAH(0), 0x5544);
    hw_.phy.ops.reset_phy = CountedPhyCall;
    phy_calls = 0;
    if (c.twice) hw_.mac.reset_flags = LAN10G_RESET_TWICE;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    ClearTrace();
    EXPECT_EQ(lan10g_reset_hw_rev_0_dorran(&hw_), c.status);
    EXPECT_EQ(phy_calls, 1);
    Lines expected = {Write(LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE)};  // the stop's
    for (int i = 0; i < 10; ++i) {
      expected.push_back(Write(LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE));
      expected.push_back(Write(LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE | LAN10G_CTRL_RST));
    }
    if (c.twice) expected.push_back(Write(LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE | LAN10G_CTRL_RST));
    EXPECT_EQ(WritesTo(LAN10G_CTRL), expected);
    EXPECT_EQ(ElapsedUs() / 1000, c.twice ? 102u : 52u);
    EXPECT_EQ(hw_.mac.reset_flags, 0);
    EXPECT_EQ(WritesTo(kDorranRxQueueControl), (Lines{Write(kDorranRxQueueControl, 0)}));
    EXPECT_EQ(hw_.mac.stored_autoc, 0xC000u);
    EXPECT_EQ(hw_.mac.permanent_addr[5], 0x55);
    EXPECT_TRUE(WritesTo(LAN10G_RAH(1)).empty()) << "the entries are left";
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

// ---- pools and VLANs ------------------------------------------------------------------------

TEST_F(DorranFilters, PoolBitsOfAnEntry) {
  const std::string kOut = "00000040 lan10g_set_vmdq_dorran: RAR index 16 is out of range.\n";
  const std::string kClearOut = "00000040 lan10g_clear_vmdq_dorran: RAR index 16 is out of range.\n";
  const struct Case {
    const char* name;
    bool set;
    std::uint32_t index, pool;
    std::uint32_t rah_before;
    std::int32_t status;
    Lines writes;
    Lines trace;
  } kCases[] = {
      {"pool 5 into the last entry", true, 15, 5, 0x803C5544, LAN10G_SUCCESS, {Write(0x05404 + 120, 0x80145544)}, {}},
      {"pool 15", true, 3, 15, 0x80005544, LAN10G_SUCCESS, {Write(LAN10G_RAH(3), 0x803C5544)}, {}},
      {"an entry past the last", true, 16, 5, 0, LAN10G_ERR_INVALID_ARGUMENT, {}, {kOut}},
      {"a pool the field cannot hold", true, 3, 16, 0x80005544, LAN10G_ERR_INVALID_ARGUMENT, {}, {}},
      {"cleared", false, 3, 0, 0x80145544, LAN10G_SUCCESS, {Write(LAN10G_RAH(3), 0x80005544)}, {}},
      {"nothing to clear: nothing written", false, 3, 0, 0x80005544, LAN10G_SUCCESS, {}, {}},
      {"clearing past the last", false, 16, 0, 0, LAN10G_ERR_INVALID_ARGUMENT, {}, {kClearOut}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    if (c.index < 16) Mac().Set(LAN10G_RAH(c.index), c.rah_before);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    ClearTrace();
    EXPECT_EQ(c.set ? lan10g_set_vmdq(&hw_, c.index, c.pool) : lan10g_clear_vmdq(&hw_, c.index, c.pool), c.status);
    EXPECT_EQ(WritesBut(), c.writes);
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

TEST_F(DorranFilters, VlanFilterBitAndPoolIndex) {
  const struct Case {
    const char* name;
    std::uint32_t vlan, pool;
    bool on;
    std::int32_t status;
    Lines writes;
  } kCases[] = {
      {"VLAN 4095, pool 5: bank 3, word 127, bits 28-31", 4095, 5, true, LAN10G_SUCCESS,
       {Write(0xA200 + 3 * 512 + 508, 0x5FFFFFFF), Write(0xA000 + 508, 0xFFFFFFFF)}},
      {"VLAN 10, pool 3, off: bank 1, word 0, bits 8-11", 10, 3, false, LAN10G_SUCCESS,
       {Write(0xA200 + 512, 0xFFFFF3FF), Write(0xA000, 0xFFFFFBFF)}},
      {"VLAN 4096", 4096, 5, true, LAN10G_ERR_PARAM, {}},
      {"a pool that would spill into the next VLAN's field", 4094, 16, true, LAN10G_ERR_INVALID_ARGUMENT, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDorran(kDorranBackplane);
    Mac().Set(PoolIndexAt(3, 127), 0xFFFFFFFF);
    Mac().Set(PoolIndexAt(1, 0), 0xFFFFFFFF);
    Mac().Set(LAN10G_VFTA(127), 0x7FFFFFFF);
    Mac().Set(LAN10G_VFTA(0), 0xFFFFFFFF);
    EXPECT_EQ(lan10g_set_vfta(&hw_, c.vlan, c.pool, c.on), c.status);
    EXPECT_EQ(WritesBut(), c.writes);
  }
}

TEST_F(DorranFilters, ClearingTheVlanTablesZeroesTheFilterThenEachPoolBank) {
  UseDorran(kDorranBackplane);
  ASSERT_EQ(lan10g_clear_vfta(&hw_), LAN10G_SUCCESS);
  Lines expected;
  for (std::uint32_t w = 0; w < 128; ++w) expected.push_back(Write(LAN10G_VFTA(w), 0));
  for (std::uint32_t bank = 0; bank < 4; ++bank) {
    for (std::uint32_t w = 0; w < 128; ++w) expected.push_back(Write(PoolIndexAt(bank, w), 0));
  }
  EXPECT_EQ(WritesBut(), expected);
}

// ---- analog window --------------------------------------------------------------------------

TEST_F(DorranFilters, AnalogRegistersGoThroughTheWindow) {
  UseAnalogDorran();
  analog_[0x24] = 0x9C;
  std::uint8_t value = 0;
  ASSERT_EQ(lan10g_read_analog_reg8(&hw_, 0x24, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, 0x9C);
  EXPECT_EQ(ElapsedUs(), 10u);
  ASSERT_EQ(lan10g_write_analog_reg8(&hw_, 0x0B, 0x5A), LAN10G_SUCCESS);
  EXPECT_EQ(analog_[0x0B], 0x5A);
  EXPECT_EQ(ElapsedUs(), 20u);
  EXPECT_EQ(Accesses(), (Lines{Write(kAnalogWindow, 0x12400), Read(LAN10G_STATUS), Read(kAnalogWindow),
                               Write(kAnalogWindow, 0x0B5A), Read(LAN10G_STATUS)}));
}

// ---- module reads through the nl PHY --------------------------------------------------------

std::uint16_t acquired = 0, released = 0;
std::int32_t Acquire(lan10g_hw*, std::uint16_t mask) {
  acquired = mask;
  return LAN10G_SUCCESS;
}
std::int32_t Refuse(lan10g_hw*, std::uint16_t) { return LAN10G_ERR_SWFW_SYNC; }
void Release(lan10g_hw*, std::uint16_t mask) { released = mask; }

TEST_F(DorranFilters, ModuleReadsHoldThePortsPhyResourceAndPollTheWindow) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  const std::uint32_t kCommand = DorranPhyAt(1, LAN10G_NL_I2C_COMMAND), kData = DorranPhyAt(1, LAN10G_NL_I2C_DATA),
                      kStatus = DorranPhyAt(1, LAN10G_NL_I2C_STATUS);
  const std::string kNotPassed = "00000040 lan10g_read_i2c_phy_dorran: EEPROM read did not pass.\n";
  // The window's status passes on its third read.
  const sim::RegisterChange passes[] = {
      {.trigger = kCommand, .trigger_bits = LAN10G_NL_I2C_READ, .target = kStatus, .bits = 0x2, .after_reads = 2}};
  using ByteRead = std::int32_t (*)(lan10g_hw*, std::uint8_t, std::uint8_t*);
  const struct Case {
    const char* name;
    ByteRead read;
    std::int32_t phy_type;
    std::uint32_t lan_id;  // status bit 2
    bool refused;
    std::uint16_t status_before;
    std::span<const sim::RegisterChange> changes;
    std::uint32_t polls;
    std::int32_t status;
    std::uint16_t mask;  // taken and given back; 0 none
    std::uint32_t command;
    std::uint64_t elapsed_ms;
    std::uint8_t value;
    Lines trace;
  } kCases[] = {
      {"module byte, second function", lan10g_read_i2c_eeprom_dorran, lan10g_phy_nl, 0x4, false, 3, passes, 100,
       LAN10G_SUCCESS, 4, 0xA064 | 0x100, 20, 0xAB, {}},
      {"diagnostics byte, first function", lan10g_read_i2c_sff8472_dorran, lan10g_phy_nl, 0, false, 3, passes, 100,
       LAN10G_SUCCESS, 2, 0xA264 | 0x100, 20, 0xAB, {}},
      {"in progress for every poll", lan10g_read_i2c_eeprom_dorran, lan10g_phy_nl, 0x4, false, 3, {}, 100,
       LAN10G_ERR_SFP_NOT_PRESENT, 4, 0xA164, 1000, 0x77, {kNotPassed}},
      {"failed", lan10g_read_i2c_eeprom_dorran, lan10g_phy_nl, 0x4, false, 2, {}, 3, LAN10G_ERR_SFP_NOT_PRESENT, 4,
       0xA164, 0, 0x77, {kNotPassed}},
      {"idle", lan10g_read_i2c_eeprom_dorran, lan10g_phy_nl, 0x4, false, 0, {}, 3, LAN10G_ERR_SFP_NOT_PRESENT, 4,
       0xA164, 0, 0x77, {kNotPassed}},
      {"not the nl PHY", lan10g_read_i2c_eeprom_dorran, lan10g_phy_tn, 0x4, false, 1, {}, 3, LAN10G_ERR_PHY, 4, 0, 0,
       0x77, {}},
      {"resource refused", lan10g_read_i2c_eeprom_dorran, lan10g_phy_nl, 0x4, true, 1, {}, 3, LAN10G_ERR_SWFW_SYNC, 0,
       0, 0, 0x77, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    lan10g_polls.nl_i2c_read = c.polls;
    UseDorran(kDorranFiber, c.phy_type, c.changes);
    Mac().Set(LAN10G_STATUS, c.lan_id);
    Mac().Set(kStatus, c.status_before);
    Mac().Set(kData, 0xAB00);
    hw_.mac.ops.acquire_swfw_sync = c.refused ? Refuse : Acquire;
    hw_.mac.ops.release_swfw_sync = Release;
    acquired = released = 0;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    ClearTrace();
    std::uint8_t value = 0x77;
    EXPECT_EQ(c.read(&hw_, 0x64, &value), c.status);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(acquired, c.mask);
    EXPECT_EQ(released, c.mask);
    EXPECT_EQ(WritesBut(), c.command != 0 ? Lines{Write(kCommand, c.command)} : Lines{});
    EXPECT_EQ(ElapsedUs() / 1000, c.elapsed_ms);
    EXPECT_EQ(DiagLines(), c.trace);
  }
}

}  // namespace
}  // namespace lan10g_test
