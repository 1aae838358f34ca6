// The generic PHY operations at the register level: a clause-45 PHY on an
// MDIO bus behind the command and data registers, reached under the port's
// PHY resource of the firmware semaphore. Identification, the MDIO cycles
// and their time-outs, reset, copper link set-up, the tnx and nl variants,
// and tessal's answers that come from its PHY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_phy_ids.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_sfp.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy45.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kVelnikOvertemp = 0x5212;
constexpr std::uint8_t kPma = 1, kPcs = 3, kPhyXs = 4, kAutoneg = 7, kVendor = 30;

// A copper PHY: 10G, 1G and 100M abilities, negotiation enabled, the
// thermal and counter registers tessal reads.
constexpr sim::MmdRegister kCopperRegisters[] = {
    {.device = kPma, .reg = 4, .value = 0x0031, .writable = 0},
    {.device = kPma, .reg = 11, .value = 0x00A4, .writable = 0},
    {.device = kPma, .reg = 0x9005, .value = 0, .writable = 0},
    {.device = kPcs, .reg = 0xE810, .value = 0x0011, .writable = 0},
    {.device = kPhyXs, .reg = 0, .value = 0x2040},
    {.device = kAutoneg, .reg = 0, .value = 0x3000},
    {.device = kAutoneg, .reg = 1, .value = 0x0000, .writable = 0},
    {.device = kAutoneg, .reg = 0x10, .value = 0x0181},
    {.device = kAutoneg, .reg = 0x17, .value = 0x0000},
    {.device = kAutoneg, .reg = 0x20, .value = 0x1181},
    {.device = kAutoneg, .reg = 0xC400, .value = 0x0001},
    {.device = kVendor, .reg = 1, .value = 0, .writable = 0},
    {.device = kVendor, .reg = 0xB, .value = 0x0123, .writable = 0},
    {.device = kVendor, .reg = 0x20, .value = 0x0456, .writable = 0},
    {.device = kVendor, .reg = 0xC421, .value = 0x5501, .writable = 0},
    {.device = kVendor, .reg = 0xC423, .value = 0x6E02, .writable = 0},
    {.device = kVendor, .reg = 0xC820, .value = 0x3A07, .writable = 0},
};
constexpr sim::Phy45Kind kCopperKind = {
    .name = "copper",
    .devices = 1u << kPma | 1u << kPcs | 1u << kPhyXs | 1u << kAutoneg | 1u << kVendor,
    .registers = kCopperRegisters,
    .gigabit_advertisement = {.device = kAutoneg, .reg = 0xC400, .mask = 0x8000}};

// One MDIO cycle as the command register saw it: "a 3 1.2" (address),
// "r 3 1.2" (read), "w 3 4.0=8000" (write, with the data register's word).
using Cycles = std::vector<std::string>;

class Lan10gPhy : public ChipTest {
 protected:
  // The chip of `device_id` (first function) with a copper PHY of `id` at
  // port address `addr`, its MDIO cycles decoded onto the bus; a 10 Gb/s
  // partner with which negotiation completes as soon as it restarts.
  void UsePhy(std::uint16_t device_id, std::uint32_t id, std::uint8_t addr,
              std::span<const sim::RegisterChange> changes = {}) {
    UseChip(device_id, changes);
    phy_ = std::make_unique<sim::Phy45>(machine_.clock, kCopperKind, id, sim::Phy45Partner{});
    phy_->autoneg_ns = 0;
    bus_ = std::make_unique<sim::MdioBus>();
    bus_->Attach(addr, *phy_);
    Mac().Set(LAN10G_STATUS, 0);
    Mac().OnWrite(LAN10G_MSCA, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t) { Cycle(file); });
  }

  void Cycle(sim::RegisterFile& file) {
    const auto msca = static_cast<std::uint32_t>(file.Value(LAN10G_MSCA));
    const auto port = static_cast<std::uint8_t>(msca >> LAN10G_MSCA_PHY_ADDR_SHIFT & 0x1F);
    const auto device = static_cast<std::uint8_t>(msca >> LAN10G_MSCA_DEV_SHIFT & 0x1F);
    const auto data = static_cast<std::uint32_t>(file.Value(LAN10G_MSRWD));
    switch (msca >> 26 & 0x3) {
      case 0:
        (void)bus_->Address45(port, device, static_cast<std::uint16_t>(msca));
        break;
      case 1:
        (void)bus_->Write45(port, device, static_cast<std::uint16_t>(data));
        break;
      case 3: {
        // Nobody at the address: the data line floats high.
        const std::uint16_t word = bus_->Read45(port, device).value_or(0xFFFF);
        file.Set(LAN10G_MSRWD, std::uint32_t{word} << LAN10G_MSRWD_READ_SHIFT | (data & 0xFFFF));
        break;
      }
      default:
        break;
    }
  }

  // The cycles software started, in order.
  Cycles MdioCycles() const {
    Cycles cycles;
    std::uint32_t data = 0;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (!a.write) continue;
      if (a.offset == LAN10G_MSRWD) data = static_cast<std::uint32_t>(a.value);
      if (a.offset != LAN10G_MSCA) continue;
      const auto msca = static_cast<std::uint32_t>(a.value);
      char text[40];
      const unsigned port = msca >> 21 & 0x1F, device = msca >> 16 & 0x1F, reg = msca & 0xFFFF;
      switch (msca >> 26 & 0x3) {
        case 0: std::snprintf(text, sizeof text, "a %u %u.%X", port, device, reg); break;
        case 1: std::snprintf(text, sizeof text, "w %u %u.%X=%X", port, device, reg, data & 0xFFFF); break;
        default: std::snprintf(text, sizeof text, "r %u %u.%X", port, device, reg); break;
      }
      cycles.push_back(text);
    }
    return cycles;
  }
  // Only the reads and writes, without their address cycles.
  Cycles Transfers() const {
    Cycles transfers;
    for (const std::string& c : MdioCycles()) {
      if (c[0] != 'a') transfers.push_back(c);
    }
    return transfers;
  }
  // The diagnostic lines (mask 0x40) of one function.
  Lines LinesOf(const std::string& function) const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.rfind("00000040 " + function + ":", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
  }

  // The waits asked for since `before`, in microseconds; each wait request
  // itself costs the driver call's little time on top.
  void ElapsedNear(std::uint64_t before, std::uint64_t waits_us) const {
    const double elapsed = static_cast<double>(machine_.clock.Now() - before) / sim::kMicrosecond;
    EXPECT_GE(elapsed, static_cast<double>(waits_us));
    EXPECT_LE(elapsed, static_cast<double>(waits_us) * 1.02 + 1);
  }

  std::unique_ptr<sim::Phy45> phy_;
  std::unique_ptr<sim::MdioBus> bus_;
};

// ---- filler -------------------------------------------------------------------------------

TEST_F(Lan10gPhy, FillerSetsTheGenericSlotsAndAnUnknownModule) {
  lan10g_hw hw{};
  hw.phy.module_kind = 0;
  ASSERT_EQ(lan10g_init_phy_ops_generic(&hw), LAN10G_SUCCESS);
  const lan10g_phy_ops& ops = hw.phy.ops;
  EXPECT_EQ(ops.identify_phy, lan10g_identify_phy_generic);
  EXPECT_EQ(ops.identify_module, lan10g_identify_module_generic);
  EXPECT_EQ(ops.reset_phy, lan10g_reset_phy_generic);
  EXPECT_EQ(ops.read_phy_reg, lan10g_read_phy_reg_generic);
  EXPECT_EQ(ops.write_phy_reg, lan10g_write_phy_reg_generic);
  EXPECT_EQ(ops.read_phy_reg_mdi, lan10g_read_phy_reg_mdi);
  EXPECT_EQ(ops.write_phy_reg_mdi, lan10g_write_phy_reg_mdi);
  EXPECT_EQ(ops.setup_phy_link, lan10g_setup_phy_link_generic);
  EXPECT_EQ(ops.setup_phy_link_speed, lan10g_setup_phy_link_speed_generic);
  EXPECT_EQ(ops.check_phy_link, nullptr);
  EXPECT_EQ(ops.get_phy_firmware_version, lan10g_get_phy_firmware_version_generic);
  EXPECT_EQ(ops.check_overtemp, lan10g_tn_check_overtemp);
  EXPECT_EQ(ops.init_phy_ops, nullptr) << "the generation's";
  EXPECT_EQ(hw.phy.module_kind, lan10g_module_unknown);
}

// ---- identification ---------------------------------------------------------------------------

TEST_F(Lan10gPhy, IdentificationProbesEachAddressWithAFullReadUntilOneAnswers) {
  UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED | 0x5, 3);
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  ASSERT_EQ(lan10g_identify_phy(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.mdio_addr, 3u);
  EXPECT_EQ(hw_.phy.id, LAN10G_PHY_ID_CU_INTEGRATED);
  EXPECT_EQ(hw_.phy.revision, 5u);
  EXPECT_EQ(hw_.phy.type, lan10g_phy_cu_integrated);
  EXPECT_EQ(MdioCycles(), (Cycles{"a 0 1.2", "r 0 1.2", "a 1 1.2", "r 1 1.2", "a 2 1.2", "r 2 1.2", "a 3 1.2",
                                  "r 3 1.2", "a 3 1.2", "r 3 1.2", "a 3 1.3", "r 3 1.3"}));
  // Every read holds the port's PHY resource, and gives it back.
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & (LAN10G_SWFW_PHY0 | LAN10G_SWFW_PHY1), 0u);
  EXPECT_EQ(LinesOf("lan10g_get_phy_type_from_id"), (Lines{"lan10g_get_phy_type_from_id: phy type found is 3\n"}));

  // Once typed, nothing is asked again.
  Mac().log.clear();
  EXPECT_EQ(lan10g_identify_phy_generic(&hw_), LAN10G_SUCCESS);
  EXPECT_TRUE(Mac().log.empty());
}

TEST_F(Lan10gPhy, TheTypeComesFromTheIdentifierOrTheCopperAbility) {
  const struct Case {
    std::uint32_t id;
    std::uint16_t ext_ability;
    std::int32_t type;
  } kCases[] = {
      {LAN10G_PHY_ID_TN, 0, lan10g_phy_tn},
      {LAN10G_PHY_ID_CU_INTEGRATED, 0, lan10g_phy_cu_integrated},
      {LAN10G_PHY_ID_CU_INTEGRATED_B, 0, lan10g_phy_cu_integrated},
      {LAN10G_PHY_ID_OPTICAL_XCVR, 0, lan10g_phy_optical_xcvr},
      {LAN10G_PHY_ID_NL | 0x3, 0, lan10g_phy_nl},  // the revision is not the identifier's
      {0x01234560, 0x0004, lan10g_phy_cu_unknown},
      {0x01234560, 0x0020, lan10g_phy_cu_unknown},
      {0x01234560, 0x0000, lan10g_phy_generic},
      {0x01234560, 0xFFDB, lan10g_phy_generic},  // every bit but 2 and 5
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.ext_ability);
    UsePhy(kTessal, c.id, 0);
    phy_->Poke(kPma, 11, c.ext_ability);
    EXPECT_EQ(lan10g_identify_phy_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.phy.type, c.type);
    // 1.11 is read only when the table does not know the identifier.
    const bool asked = c.type == lan10g_phy_cu_unknown || c.type == lan10g_phy_generic;
    EXPECT_EQ(Transfers().back(), asked ? "r 0 1.B" : "r 0 1.3");
  }
}

TEST_F(Lan10gPhy, NoPhyOnTheBusIsAnInvalidAddress) {
  UsePhy(kTessal, 0x01234560, 0);
  bus_->Detach(0);
  hw_.phy.mdio_addr = 7;
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  EXPECT_EQ(lan10g_identify_phy(&hw_), LAN10G_ERR_PHY_ADDR_INVALID);
  EXPECT_EQ(hw_.phy.mdio_addr, 0u);
  EXPECT_EQ(hw_.phy.type, lan10g_phy_unknown);
  EXPECT_EQ(Transfers().size(), 32u);
  EXPECT_EQ(Transfers().back(), "r 31 1.2");
  EXPECT_EQ(LinesOf("lan10g_identify_phy_generic"),
            (Lines{"lan10g_identify_phy_generic: Could not identify valid PHY address"}));
  // An identifier of all zeros is no PHY either.
  UsePhy(kTessal, 0x0000ABC0, 0);
  EXPECT_EQ(lan10g_identify_phy(&hw_), LAN10G_ERR_PHY_ADDR_INVALID);
}

// ---- MDIO cycles -----------------------------------------------------------------------------

TEST_F(Lan10gPhy, ReadsAndWritesAreAnAddressCycleAndATransferUnderThePortsResource) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second function" : "first function");
    UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 0);
    hw_.phy.id = LAN10G_PHY_ID_CU_INTEGRATED;  // no identification first
    Mac().Set(LAN10G_STATUS, second ? 0x4 : 0x0);
    const std::uint16_t resource = second ? LAN10G_SWFW_PHY1 : LAN10G_SWFW_PHY0;
    std::uint16_t value = 0;
    ASSERT_EQ(lan10g_write_phy_reg(&hw_, 0xC400, kAutoneg, 0xBEEF), LAN10G_SUCCESS);
    ASSERT_EQ(lan10g_read_phy_reg(&hw_, 0xC400, kAutoneg, &value), LAN10G_SUCCESS);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(MdioCycles(), (Cycles{"a 0 7.C400", "w 0 7.C400=BEEF", "a 0 7.C400", "r 0 7.C400"}));
    // The command words whole: the busy bit starts each cycle.
    std::vector<std::uint32_t> commands;
    std::vector<std::uint32_t> resources;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_MSCA) commands.push_back(static_cast<std::uint32_t>(a.value));
      if (a.write && a.offset == LAN10G_SW_FW_SYNC && (a.value & 0x6) != 0) {
        resources.push_back(static_cast<std::uint32_t>(a.value & 0x6));
      }
    }
    EXPECT_EQ(commands, (std::vector<std::uint32_t>{0x4007C400, 0x4407C400, 0x4007C400, 0x4C07C400}));
    ASSERT_FALSE(resources.empty());
    for (const std::uint32_t r : resources) EXPECT_EQ(r, resource);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & 0x6, 0u) << "given back";
  }

  // A refused resource: -16 and no cycle.
  UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 0);
  hw_.phy.id = LAN10G_PHY_ID_CU_INTEGRATED;
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.smbi = 2;
  Hold(true, false);
  std::uint16_t value = 0x1234;
  EXPECT_EQ(lan10g_read_phy_reg(&hw_, 1, kAutoneg, &value), LAN10G_ERR_SWFW_SYNC);
  EXPECT_EQ(lan10g_write_phy_reg(&hw_, 1, kAutoneg, 0), LAN10G_ERR_SWFW_SYNC);
  EXPECT_EQ(value, 0x1234);
  EXPECT_TRUE(MdioCycles().empty());
}

TEST_F(Lan10gPhy, ACycleThatStaysBusyFailsWithItsOwnText) {
  constexpr std::uint64_t kForever = 1'000'000'000;
  // Bit 26 is set in reads and writes, bit 27 in reads only; the busy bit in all.
  const auto stuck = [](std::uint64_t trigger_bits, std::uint64_t after_us) {
    return std::vector<sim::RegisterChange>{{.trigger = LAN10G_MSCA,
                                             .trigger_bits = trigger_bits,
                                             .target = LAN10G_MSCA,
                                             .bits = LAN10G_MSCA_BUSY,
                                             .after_us = after_us}};
  };
  const struct Case {
    const char* name;
    bool write;
    std::vector<sim::RegisterChange> changes;
    std::uint32_t polls;  // the count of the wait
    std::int32_t status;
    Cycles cycles;
    Lines lines;
    std::uint64_t elapsed_us;
  } kCases[] = {
      {"read: address cycle, full count",
       false,
       stuck(LAN10G_MSCA_BUSY, kForever),
       100,
       LAN10G_ERR_PHY,
       {"a 0 1.4"},
       {"lan10g_read_phy_reg_mdi: PHY address command did not complete.\n"},
       1000},
      {"read: read cycle",
       false,
       stuck(0x08000000, kForever),
       3,
       LAN10G_ERR_PHY,
       {"a 0 1.4", "r 0 1.4"},
       {"lan10g_read_phy_reg_mdi: PHY read command didn't complete\n"},
       40},
      {"write: address cycle",
       true,
       stuck(LAN10G_MSCA_BUSY, kForever),
       3,
       LAN10G_ERR_PHY,
       {"a 0 1.4"},
       {"lan10g_write_phy_reg_mdi: PHY address cmd didn't complete\n"},
       30},
      {"write: write cycle",
       true,
       stuck(0x04000000, kForever),
       3,
       LAN10G_ERR_PHY,
       {"a 0 1.4", "w 0 1.4=5A5A"},
       {"lan10g_write_phy_reg_mdi: PHY write cmd didn't complete\n"},
       40},
      {"busy for 25 us: three polls", false, stuck(LAN10G_MSCA_BUSY, 25), 3, LAN10G_SUCCESS,
       {"a 0 1.4", "r 0 1.4"}, {}, 60},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 0, c.changes);
    test::ScopedRestore polls(lan10g_polls);
    lan10g_polls.mdio_busy = c.polls;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    const std::uint64_t before = machine_.clock.Now();
    std::uint16_t value = 0x1111;
    const std::int32_t status = c.write ? lan10g_write_phy_reg_mdi(&hw_, 4, kPma, 0x5A5A)
                                        : lan10g_read_phy_reg_mdi(&hw_, 4, kPma, &value);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(MdioCycles(), c.cycles);
    Lines lines = LinesOf(c.write ? "lan10g_write_phy_reg_mdi" : "lan10g_read_phy_reg_mdi");
    EXPECT_EQ(lines, c.lines);
    ElapsedNear(before, c.elapsed_us);
    if (!c.write) EXPECT_EQ(value, c.status == LAN10G_SUCCESS ? 0x0031 : 0x1111);
  }
}

// ---- reset ------------------------------------------------------------------------------------

TEST_F(Lan10gPhy, ResetWaitsForTheBitUnlessThePhyIsTooHot) {
  const struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint16_t alarm;  // 1.9005
    bool despite = false;
    bool stuck = false;
    std::int32_t status = LAN10G_SUCCESS;
    bool reset = true;
    std::uint64_t elapsed_ms = 100;
    Lines lines = {};
  } kCases[] = {
      {.name = "tessal", .device_id = kTessal, .alarm = 0x0008},  // no alarm on this part
      {.name = "alarm part, cool", .device_id = kVelnikOvertemp, .alarm = 0x0000},
      {.name = "alarm part, too hot",
       .device_id = kVelnikOvertemp,
       .alarm = 0x0008,
       .reset = false,
       .elapsed_ms = 0,
       .lines = {"lan10g_tn_check_overtemp: Device over temperature"}},
      {.name = "too hot, reset anyway",
       .device_id = kVelnikOvertemp,
       .alarm = 0x0008,
       .despite = true},
      {.name = "stays in reset",
       .device_id = kTessal,
       .alarm = 0,
       .stuck = true,
       .status = LAN10G_ERR_RESET_FAILED,
       .elapsed_ms = 300,
       .lines = {"lan10g_reset_phy_generic: PHY reset polling failed to complete.\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePhy(c.device_id, LAN10G_PHY_ID_TN, 0);
    ASSERT_EQ(lan10g_identify_phy_generic(&hw_), LAN10G_SUCCESS);
    phy_->Poke(kPma, 0x9005, c.alarm);
    phy_->reset_stuck = c.stuck;
    hw_.phy.reset_despite_overtemp = c.despite ? 1 : 0;
    test::ScopedRestore polls(lan10g_polls);
    lan10g_polls.phy_reset = 3;
    Mac().log.clear();
    ClearTrace();
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    const std::uint64_t before = machine_.clock.Now();

    EXPECT_EQ(lan10g_reset_phy_generic(&hw_), c.status);
    Cycles writes;
    for (const std::string& t : Transfers()) {
      if (t[0] == 'w') writes.push_back(t);
    }
    EXPECT_EQ(writes, c.reset ? Cycles{"w 0 4.0=8000"} : Cycles{});
    EXPECT_EQ((machine_.clock.Now() - before) / sim::kMillisecond, c.elapsed_ms);
    Lines lines = LinesOf("lan10g_tn_check_overtemp");
    for (const std::string& l : LinesOf("lan10g_reset_phy_generic")) lines.push_back(l);
    EXPECT_EQ(lines, c.lines);
  }

  // An unidentified PHY is found first; none found ends the reset.
  UsePhy(kTessal, LAN10G_PHY_ID_TN, 5);
  EXPECT_EQ(lan10g_reset_phy_generic(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.mdio_addr, 5u);
  EXPECT_EQ(Transfers().back(), "r 5 4.0");
  UsePhy(kTessal, LAN10G_PHY_ID_TN, 5);
  bus_->Detach(5);
  EXPECT_EQ(lan10g_reset_phy_generic(&hw_), LAN10G_ERR_PHY_ADDR_INVALID);
  EXPECT_EQ(Transfers().size(), 32u) << "no reset written";
}

// ---- copper link set-up ------------------------------------------------------------------------

TEST_F(Lan10gPhy, LinkSetUpAdvertisesTheAskedSpeedsWithinTheAbilities) {
  using Setup = std::int32_t (*)(lan10g_hw*);
  const struct Case {
    const char* name;
    Setup setup;
    std::uint32_t advertised;
    std::uint16_t abilities;  // 1.4
    Cycles writes;
  } kCases[] = {
      {"1 Gb/s only", lan10g_setup_phy_link_generic, LAN10G_SPEED_1GB_FULL, 0x0031,
       {"w 0 7.20=181", "w 0 7.C400=8001", "w 0 7.10=1", "w 0 7.0=3200"}},
      {"all three", lan10g_setup_phy_link_generic, 0xA8, 0x0031,
       {"w 0 7.20=1181", "w 0 7.C400=8001", "w 0 7.10=101", "w 0 7.0=3200"}},
      {"10 Gb/s ability only", lan10g_setup_phy_link_generic, 0xA8, 0x0001, {"w 0 7.20=1181", "w 0 7.0=3200"}},
      {"tnx: 1 Gb/s in 7.17, only bit 8 of 100 Mb/s", lan10g_setup_phy_link_tnx, LAN10G_SPEED_1GB_FULL, 0x0031,
       {"w 0 7.20=181", "w 0 7.17=4000", "w 0 7.10=81", "w 0 7.0=3200"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 0);
    hw_.phy.id = LAN10G_PHY_ID_CU_INTEGRATED;
    phy_->Poke(kPma, 4, c.abilities);
    // The tnx PHY advertises 1 Gb/s elsewhere; the partner still needs to see it.
    if (c.setup == lan10g_setup_phy_link_tnx) phy_->Poke(kAutoneg, 0xC400, 0x8000);
    hw_.phy.advertised_speeds = c.advertised;
    EXPECT_EQ(c.setup(&hw_), LAN10G_SUCCESS);
    Cycles writes;
    for (const std::string& t : Transfers()) {
      if (t[0] == 'w') writes.push_back(t);
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(Transfers().back(), "r 0 7.1") << "complete at the first poll";
  }
}

TEST_F(Lan10gPhy, NegotiationThatDoesNotCompleteTimesOutButTheSpeedSetUpSucceeds) {
  const struct Case {
    const char* name;
    std::int32_t (*setup)(lan10g_hw*);
    std::string line;
  } kCases[] = {
      {"generic", lan10g_setup_phy_link_generic, "lan10g_setup_phy_link_generic: PHY autonegotiation time out"},
      {"tnx", lan10g_setup_phy_link_tnx, "lan10g_setup_phy_link_tnx: lan10g_setup_phy_link_tnx: time out"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 0);
    hw_.phy.id = LAN10G_PHY_ID_CU_INTEGRATED;
    phy_->SetPartner(std::nullopt);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(c.setup(&hw_), LAN10G_ERR_LINK_SETUP);
    // Ten polls of 10 us besides the cycles' own waits.
    std::size_t polls = 0;
    for (const std::string& t : Transfers()) polls += t == "r 0 7.1";
    EXPECT_EQ(polls, 10u);
    ElapsedNear(before, MdioCycles().size() * 10 + 10 * 10);
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.find("time out") != std::string::npos) lines.push_back(line.substr(9));
    }
    EXPECT_EQ(lines, Lines{c.line});
  }

  // The speed set-up keeps the speed bits it knows and answers 0 anyway.
  hw_.phy.ops.setup_phy_link = lan10g_setup_phy_link_generic;
  EXPECT_EQ(lan10g_setup_phy_link_speed_generic(&hw_, 0xFFFF, true), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.advertised_speeds, 0xA8u);
}

// ---- tnx link, firmware versions ---------------------------------------------------------------

TEST_F(Lan10gPhy, TnxLinkAndFirmwareVersionsComeFromTheVendorDevice) {
  const struct Case {
    std::uint16_t status;  // 30.1
    bool up;
    std::uint32_t speed;
    std::size_t reads;
  } kCases[] = {
      {0x0008, true, LAN10G_SPEED_10GB_FULL, 1},
      {0x0018, true, LAN10G_SPEED_1GB_FULL, 1},
      {0x0010, false, LAN10G_SPEED_10GB_FULL, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    UsePhy(kTessal, LAN10G_PHY_ID_TN, 0);
    hw_.phy.id = LAN10G_PHY_ID_TN;
    phy_->Poke(kVendor, 1, c.status);
    std::uint32_t speed = 0;
    bool up = !c.up;
    EXPECT_EQ(lan10g_check_phy_link_tnx(&hw_, &speed, &up), LAN10G_SUCCESS);
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(Transfers().size(), c.reads);
  }
  std::uint16_t version = 0;
  EXPECT_EQ(lan10g_get_phy_firmware_version_tnx(&hw_, &version), LAN10G_SUCCESS);
  EXPECT_EQ(version, 0x0123);
  EXPECT_EQ(lan10g_get_phy_firmware_version_generic(&hw_, &version), LAN10G_SUCCESS);
  EXPECT_EQ(version, 0x0456);
}

// ---- the nl script ---------------------------------------------------------------------------

class Lan10gPhyScript : public Lan10gPhy {
 protected:
  // The chip with an NVM of `words` behind the read register, read without
  // the semaphore.
  void UseScript(const std::vector<std::uint16_t>& words) {
    UsePhy(kTessal, LAN10G_PHY_ID_NL, 0);
    hw_.phy.id = LAN10G_PHY_ID_NL;
    nvm_ = words;
    hw_.eeprom.type = lan10g_nvm_flash;
    hw_.eeprom.size_words = static_cast<std::uint16_t>(nvm_.size());
    hw_.eeprom.ops.read_eeprom = lan10g_read_eerd_generic;
    Mac().OnWrite(LAN10G_EERD, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      const auto word = static_cast<std::uint32_t>(written >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF;
      const std::uint16_t data = word < nvm_.size() ? nvm_[word] : 0xFFFF;
      file.Set(LAN10G_EERD, std::uint32_t{data} << LAN10G_EERD_DATA_SHIFT | LAN10G_EERD_DONE);
    });
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
  }
  std::vector<std::uint16_t> nvm_;
};

TEST_F(Lan10gPhyScript, TheScriptDelaysWritesAndEndsAtItsMarker) {
  // At 2: a word the walk skips, then SOL, a 5 ms delay, two words from 1.C000, EOL.
  UseScript({0, 0, 0xAAAA, 0xF000, 0x0005, 0x1002, 0xC000, 0x1111, 0x2222, 0xFFFF, 0x0FFF});
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan10g_run_nl_init_script(&hw_, 2), LAN10G_SUCCESS);
  EXPECT_EQ((machine_.clock.Now() - before) / sim::kMillisecond, 5u);
  EXPECT_EQ(Transfers(), (Cycles{"w 0 1.C000=1111", "w 0 1.C001=2222"}));
  EXPECT_EQ(phy_->Peek(kPma, 0xC001), 0x2222);
  EXPECT_EQ(LinesOf("lan10g_reset_phy_nl"),
            (Lines{"lan10g_reset_phy_nl: CONTROL:\n", "lan10g_reset_phy_nl: SOL\n", "lan10g_reset_phy_nl: DELAY: 5 MS\n",
                   "lan10g_reset_phy_nl: DATA:\n", "lan10g_reset_phy_nl: Wrote 1111 to c000\n",
                   "lan10g_reset_phy_nl: Wrote 2222 to c001\n", "lan10g_reset_phy_nl: CONTROL:\n",
                   "lan10g_reset_phy_nl: EOL\n"}));
}

TEST_F(Lan10gPhyScript, ABadOrUnendingScriptFailsWithoutLeavingTheNvm) {
  const struct Case {
    const char* name;
    std::vector<std::uint16_t> nvm;
    std::string last_line;
    std::size_t writes;
  } kCases[] = {
      {"bad control value", {0, 0xF001, 0xFFFF}, "lan10g_reset_phy_nl: Bad control value\n", 0},
      {"bad control type", {0, 0x2000, 0xFFFF}, "lan10g_reset_phy_nl: Bad control type\n", 0},
      {"no end marker", {0, 0x0000, 0x0001}, "lan10g_reset_phy_nl: eeprom read at offset 3 failed", 0},
      {"data past the end", {0, 0x1003, 0x0010, 0x0001}, "lan10g_reset_phy_nl: eeprom read at offset 4 failed", 1},
      {"register word past the end", {0, 0x1001}, "lan10g_reset_phy_nl: eeprom read at offset 2 failed", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseScript(c.nvm);
    EXPECT_EQ(lan10g_run_nl_init_script(&hw_, 0), LAN10G_ERR_PHY);
    EXPECT_EQ(LinesOf("lan10g_reset_phy_nl").back(), c.last_line);
    EXPECT_EQ(Transfers().size(), c.writes);
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_EERD) {
        EXPECT_LT((a.value >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF, c.nvm.size()) << "read past the NVM";
      }
    }
  }
}

// The nl reset: the PHY's reset bit, then the plugged module's script found
// through the NVM's SFP list (word 0x2B).
TEST_F(Lan10gPhyScript, TheNlResetRunsTheModulesScriptOnceThePhyIsOutOfReset) {
  std::vector<std::uint16_t> nvm(0x40, 0);
  nvm[0x2B] = 0x30;
  // The list: a word not looked at, {module type 5, script at 0x38}, end.
  const std::uint16_t list[] = {0x0000, 5, 0x38, 0xFFFF};
  const std::uint16_t script[] = {0x0000, 0x1001, 0xC000, 0x1111, 0xFFFF};
  std::copy(std::begin(list), std::end(list), nvm.begin() + 0x30);
  std::copy(std::begin(script), std::end(script), nvm.begin() + 0x38);
  const struct Case {
    const char* name;
    std::int32_t module_kind;
    bool stuck;
    std::int32_t status;
    std::size_t script_writes;
    std::string line;
  } kCases[] = {
      {"SR module", lan10g_module_srlr_port0, false, LAN10G_SUCCESS, 1, "lan10g_reset_phy_nl: EOL\n"},
      {"stays in reset", lan10g_module_srlr_port0, true, LAN10G_ERR_PHY, 0,
       "lan10g_reset_phy_nl: PHY reset did not complete.\n"},
      {"no module identified", lan10g_module_unknown, false, LAN10G_ERR_SFP_NOT_SUPPORTED, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseScript(nvm);
    hw_.phy.module_kind = c.module_kind;
    phy_->reset_stuck = c.stuck;
    test::ScopedRestore polls(lan10g_polls);
    lan10g_polls.nl_reset = 3;
    EXPECT_EQ(lan10g_reset_phy_nl(&hw_), c.status);
    const Cycles transfers = Transfers();
    ASSERT_GE(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], "r 0 4.0");
    EXPECT_EQ(transfers[1], "w 0 4.0=A040") << "bit 15 set in what was read";
    std::size_t script_writes = 0;
    for (const std::string& t : transfers) script_writes += t.rfind("w 0 1.", 0) == 0;
    EXPECT_EQ(script_writes, c.script_writes);
    const Lines lines = LinesOf("lan10g_reset_phy_nl");
    EXPECT_EQ(lines.empty() ? "" : lines.back(), c.line);
  }
}

// ---- tessal's answers from its PHY ------------------------------------------------------------

TEST_F(Lan10gPhy, TessalReadsLayersSensorThresholdsAndCountersFromItsPhy) {
  UsePhy(kTessal, LAN10G_PHY_ID_CU_INTEGRATED, 2);
  hw_.mac.external_thermal_sensor = 1;
  EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), 0x7u) << "1.11 bits 2, 5 and 7";
  EXPECT_EQ(hw_.phy.mdio_addr, 2u) << "identified on the way";
  EXPECT_EQ(Transfers().back(), "r 2 1.B");

  Mac().log.clear();
  ASSERT_EQ(lan10g_init_thermal_sensor_thresh(&hw_), LAN10G_SUCCESS);
  ASSERT_EQ(lan10g_get_thermal_sensor_data(&hw_), LAN10G_SUCCESS);
  const lan10g_thermal_sensor& s = hw_.mac.thermal_sensors[0];
  EXPECT_EQ(s.location, 1);
  EXPECT_EQ(s.caution_threshold, 0x55);
  EXPECT_EQ(s.max_op_threshold, 0x6E);
  EXPECT_EQ(s.temperature, 0x3A);
  EXPECT_EQ(Transfers(), (Cycles{"r 2 30.C421", "r 2 30.C423", "r 2 30.C820"}));

  Mac().log.clear();
  ASSERT_EQ(lan10g_clear_hw_cntrs(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Transfers(), (Cycles{"r 2 3.E810", "r 2 3.E811", "r 2 3.E820", "r 2 3.E821"}));

  // The link set-up through the MAC slot reaches the PHY's negotiation.
  Mac().log.clear();
  EXPECT_EQ(lan10g_setup_link(&hw_, LAN10G_SPEED_1GB_FULL, false), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.advertised_speeds, LAN10G_SPEED_1GB_FULL);
  EXPECT_EQ(phy_->Peek(kAutoneg, 0xC400) & 0x8000, 0x8000);
  EXPECT_EQ(phy_->Peek(kAutoneg, 0x20) & 0x1000, 0);
}

}  // namespace
}  // namespace lan10g_test
