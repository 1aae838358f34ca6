// The prattonlan (MAC type 18) on the simulated controller, opened through
// the library with its gigabit module: parameters by device and
// straps, the firmware-shared semaphore against a firmware that holds its
// bits, the interconnect window, the paged PHY access with and without its
// page check, the cable table, the link-up reconfiguration, reset,
// initialisation and the NVM write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_prattonlan.h"
#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/controller_fixture.h"

namespace {

constexpr std::uint16_t kCopper = 0x1120;
constexpr std::uint32_t kThessbyId = 0x01410CA0;

constexpr std::uint32_t kInterconnectControl = 0x0034;
constexpr std::uint32_t kInterconnectTiming = 0x0410;
constexpr std::uint32_t kManageabilityEeprom = 0x1010;

constexpr std::uint32_t kPhyMacControl = lan1g_phy_reg(2, 21);

class Prattonlan : public lan1g_test::ControllerTest {
 protected:
  // A copper part with its thessby PHY and a 256-word SPI part (8 address
  // bits, 8-byte pages); the partner negotiates 1000 full unless told.
  void FitCopper(std::optional<sim::CopperPartner> partner = sim::CopperPartner{}) {
    std::vector<std::uint16_t> image = lan1g_test::NvmImage();
    image.resize(256, 0xFFFF);
    Fit(kCopper);
    nic_->UseSpi(image, 8, 8);
    nic_->UsePhy(sim::lan1g_phy::kThessby, kThessbyId, 1, partner);
    nic_->copper = true;
  }
  void OpenCopper(std::optional<sim::CopperPartner> partner = sim::CopperPartner{}) {
    FitCopper(partner);
    Open();
  }

  // Firmware takes `resources` now and keeps them for `us` (none: for ever).
  void FirmwareHolds(std::uint16_t resources, std::optional<std::uint64_t> us = std::nullopt) {
    nic_->firmware.swfw_hold = resources;
    nic_->firmware.swfw_hold_us = us;
    nic_->Apply();
  }

  sim::MacPhyInterconnect& Interconnect() { return *nic_->interconnect(); }

  std::size_t Accesses(std::uint32_t offset, std::optional<bool> write = std::nullopt) const {
    return static_cast<std::size_t>(
        std::count_if(nic_->registers.log.begin(), nic_->registers.log.end(), [&](const sim::RegisterAccess& a) {
          return a.offset == offset && (!write || a.write == *write);
        }));
  }

  // The MDI commands since the last clear: register, whether a write, data.
  struct Mdi {
    std::uint8_t reg;
    bool write;
    std::uint16_t data;
    bool operator==(const Mdi&) const = default;
  };
  std::vector<Mdi> TakeMdi() {
    std::vector<Mdi> commands;
    for (const sim::MdioFrame& frame : nic_->mdi_commands) {
      commands.push_back({frame.reg, frame.write, frame.data});
    }
    nic_->mdi_commands.clear();
    return commands;
  }

  std::size_t NvmWriteCycles() const {
    return static_cast<std::size_t>(std::count_if(nic_->nvm()->log.begin(), nic_->nvm()->log.end(),
                                                  [](const sim::SerialEepromCycle& cycle) {
                                                    return cycle.outcome == sim::SerialEepromOutcome::kWritten;
                                                  }));
  }

  static bool Traced(const std::vector<std::string>& trace, const std::string& text) {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

// ---- parameters ------------------------------------------------------------------------------
TEST_F(Prattonlan, CopperReadsTheThessbyAndTheSerdesPartNoPhy) {
  OpenCopper();
  EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_copper);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_thessby);
  EXPECT_EQ(hw_->phy.id, kThessbyId);
  EXPECT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_copper_link_generic);
  EXPECT_EQ(hw_->mac.ops.setup_media_link, lan1g_setup_copper_link_prattonlan);
  EXPECT_EQ(hw_->nvm.type, lan1g_nvm_eeprom_spi);
  EXPECT_EQ(hw_->nvm.word_size, 256);
  EXPECT_EQ(hw_->nvm.address_bits, 8);

  Fit(LAN1G_DEV_ID_PRATTONLAN_SERDES);
  nic_->mdi_commands.clear();
  Open();
  EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_internal_serdes);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_none);
  EXPECT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_serdes_link_generic);
  EXPECT_EQ(hw_->mac.ops.setup_media_link, lan1g_setup_fiber_serdes_link_generic);
  EXPECT_TRUE(nic_->mdi_commands.empty()) << "no PHY identifier read";
}

TEST_F(Prattonlan, AnotherPhyIsRefused) {
  Fit(kCopper);
  nic_->UsePhy(sim::lan1g_phy::kThessby, 0x01410CC0, 1, std::nullopt);
  Open();  // the module's open goes on without the PHY
  EXPECT_EQ(SetUpAgain(), LAN1G_ERR_PHY);
}

// The size field s gives 1 << (s + 6) words, at most 16384; the width strap
// or an override chooses the pages and address bits.
TEST_F(Prattonlan, NvmGeometryFromStrapsAndOverride) {
  OpenCopper();
  struct Case {
    std::uint32_t straps;
    std::int32_t override_value;
    std::uint16_t words;
    std::uint16_t page;
    std::uint16_t address_bits;
  };
  const Case cases[] = {
      {.straps = 0x0000, .override_value = 0, .words = 64, .page = 8, .address_bits = 8},
      {.straps = 0x0400 | 2 << 11, .override_value = 0, .words = 256, .page = 32, .address_bits = 16},
      {.straps = 0x0400 | 8 << 11, .override_value = 1, .words = 16384, .page = 8, .address_bits = 8},
      {.straps = 15 << 11, .override_value = 2, .words = 16384, .page = 32, .address_bits = 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.straps << " override " << c.override_value);
    nic_->registers.ClearBits(sim::lan1g::kEepromControl, 0x7C00);
    nic_->registers.SetBits(sim::lan1g::kEepromControl, c.straps);
    hw_->nvm.override = c.override_value;
    ASSERT_EQ(lan1g_init_nvm_params(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->nvm.word_size, c.words);
    EXPECT_EQ(hw_->nvm.page_size, c.page);
    EXPECT_EQ(hw_->nvm.address_bits, c.address_bits);
  }
}

// ---- firmware-shared semaphore ------------------------------------------------------------------
TEST_F(Prattonlan, FirmwareHoldingThePhyBitTimesOutAfterFiftyTriesFiveMsApart) {
  OpenCopper();
  FirmwareHolds(LAN1G_SWFW_PHY0);
  nic_->registers.log.clear();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  (void)TakeMdi();
  const std::uint64_t before = machine_.clock.Now();
  std::uint16_t value = 0;
  EXPECT_EQ(lan1g_read_phy_reg(hw_, 2, &value), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync, false), 50u);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync, true), 0u);
  // Register accesses take a little time of their own.
  EXPECT_GE(machine_.clock.Now() - before, 50 * 5 * sim::kMillisecond);
  EXPECT_LT(machine_.clock.Now() - before, 251 * sim::kMillisecond);
  EXPECT_TRUE(Traced(TakeTrace(), "Driver can't access resource, SW_FW_SYNC timeout."));
  EXPECT_TRUE(TakeMdi().empty());
  // The hardware semaphore was given back after every look.
  EXPECT_EQ(nic_->registers.Value(sim::lan1g::kSemaphore) & 0x3, 0u);
}

TEST_F(Prattonlan, EachResourceIsHeldOnlyForItsAccess) {
  OpenCopper();
  struct Case {
    const char* name;
    std::uint16_t lan_function;
    std::uint16_t held;  // the bit firmware holds for 12 ms
    std::function<std::int32_t(lan1g_hw*)> access;
  };
  const Case cases[] = {
      {"PHY, function 0", 0, LAN1G_SWFW_PHY0,
       [](lan1g_hw* hw) {
         std::uint16_t value = 0;
         return lan1g_read_phy_reg(hw, 2, &value);
       }},
      {"PHY, function 1", 1, LAN1G_SWFW_PHY1,
       [](lan1g_hw* hw) {
         std::uint16_t value = 0;
         return lan1g_read_phy_reg(hw, 2, &value);
       }},
      {"interconnect", 0, LAN1G_SWFW_MAC_CSR, [](lan1g_hw* hw) { return lan1g_write_pvln_reg_prattonlan(hw, 4, 1); }},
      {"NVM", 0, LAN1G_SWFW_NVM,
       [](lan1g_hw* hw) {
         std::uint16_t word = 0x1234;
         return lan1g_write_nvm(hw, 0x30, 1, &word);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->bus.func = c.lan_function;
    FirmwareHolds(c.held, 12000);
    nic_->registers.log.clear();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(c.access(hw_), LAN1G_SUCCESS);
    const std::uint64_t waited = machine_.clock.Now() - before;
    EXPECT_GE(waited, 12 * sim::kMillisecond);
    EXPECT_LT(waited, 50 * sim::kMillisecond);
    // One write takes the bit, one gives it back; nothing else is left set.
    EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync, true), 2u);
    EXPECT_EQ(nic_->registers.Value(sim::lan1g::kSwFwSync) & 0xFFFF, 0u);
    EXPECT_EQ(nic_->swfw_sync()->counters().collisions, 0u);
    EXPECT_EQ(nic_->swfw_sync()->counters().unguarded_writes, 0u);
    FirmwareHolds(0);
  }
}

// The release gives up on a hardware semaphore that never comes back.
TEST_F(Prattonlan, ReleaseLeavesTheBitWhenTheHardwareSemaphoreIsRefused) {
  OpenCopper();
  ASSERT_EQ(lan1g_acquire_swfw_sync_prattonlan(hw_, LAN1G_SWFW_NVM), LAN1G_SUCCESS);
  ASSERT_EQ(nic_->registers.Value(sim::lan1g::kSwFwSync) & LAN1G_SWFW_NVM, LAN1G_SWFW_NVM);
  // A smaller part: the semaphore's polls follow the NVM size.
  hw_->nvm.word_size = 64;
  nic_->firmware.holds_semaphore = true;
  nic_->Apply();
  nic_->registers.log.clear();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  (void)TakeTrace();
  lan1g_release_swfw_sync_prattonlan(hw_, LAN1G_SWFW_NVM);
  EXPECT_EQ(Accesses(sim::lan1g::kSwFwSync), 0u);
  EXPECT_EQ(nic_->registers.Value(sim::lan1g::kSwFwSync) & LAN1G_SWFW_NVM, LAN1G_SWFW_NVM);
  EXPECT_TRUE(Traced(TakeTrace(), "SW_FW_SYNC bits 0x0001 left set"));
  // Ten attempts, each of which polled the semaphore through its budget.
  EXPECT_GE(Accesses(sim::lan1g::kSemaphore, false), 10u);
}

// ---- interconnect ---------------------------------------------------------------------------------
TEST_F(Prattonlan, InterconnectRegisterNumbersWrapAtThirtyTwo) {
  OpenCopper();
  ASSERT_EQ(lan1g_write_pvln_reg_prattonlan(hw_, 0x84, 0xBEEF), LAN1G_SUCCESS);
  EXPECT_EQ(Interconnect().Value(4), 0xBEEF);
  Interconnect().Set(9, 0x1234);
  std::uint16_t value = 0;
  ASSERT_EQ(lan1g_read_pvln_reg_prattonlan(hw_, 0x89, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x1234);
}

TEST_F(Prattonlan, RefusedInterconnectResourceLeavesTheWindowAlone) {
  OpenCopper();
  FirmwareHolds(LAN1G_SWFW_MAC_CSR);
  nic_->registers.log.clear();
  std::uint16_t value = 0xAAAA;
  EXPECT_EQ(lan1g_read_pvln_reg_prattonlan(hw_, 31, &value), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(lan1g_write_pvln_reg_prattonlan(hw_, 4, 0), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(value, 0xAAAA);
  EXPECT_EQ(Accesses(kInterconnectControl), 0u);
}

// ---- paged PHY access -------------------------------------------------------------------------------
TEST_F(Prattonlan, PagedAccessSelectsThePageAndChecksItWhenAsked) {
  OpenCopper();
  nic_->phy()->Poke(2, 21, 0x0123);
  nic_->phy()->Poke(3, 30, 0x0456);
  struct Case {
    bool check;
    std::uint32_t offset;
    std::uint16_t value;
    std::vector<Mdi> commands;
  };
  const Case cases[] = {
      {false, lan1g_phy_reg(2, 21), 0x0123, {{22, true, 2}, {21, false, 0x0123}}},
      {true, lan1g_phy_reg(2, 21), 0x0123, {{22, true, 2}, {22, false, 2}, {21, false, 0x0123}}},
      // Registers 30 and 31 have a page select of their own.
      {false, lan1g_phy_reg(3, 30), 0x0456, {{29, true, 3}, {30, false, 0x0456}}},
  };
  std::uint64_t unchecked = 0;  // the time of a read without the check
  std::size_t unchecked_accesses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check << " offset " << c.offset);
    hw_->chip_spec.prattonlan.mdic_page_check = c.check ? 1 : 0;
    (void)TakeMdi();
    nic_->registers.log.clear();
    std::uint16_t value = 0;
    const std::uint64_t before = machine_.clock.Now();
    ASSERT_EQ(lan1g_read_phy_reg(hw_, c.offset, &value), LAN1G_SUCCESS);
    const std::uint64_t waited = machine_.clock.Now() - before;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(TakeMdi(), c.commands);
    if (!c.check) {
      // The MDI commands' own polls only: none of the 200 us waits.
      EXPECT_LT(waited, 200 * sim::kMicrosecond);
      unchecked = waited;
    } else {
      // Three waits of 200 us and one MDI command more.
      EXPECT_GE(waited, unchecked + 600 * sim::kMicrosecond);
      EXPECT_LT(waited, unchecked * 2 + 600 * sim::kMicrosecond);
    }
    if (!c.check) {
      unchecked_accesses = nic_->registers.log.size();
    } else {
      // The read-back is one MDI command: its write and its one poll.
      EXPECT_EQ(nic_->registers.log.size(), unchecked_accesses + 2);
    }
  }
}

TEST_F(Prattonlan, APageThatReadsBackWrongFailsOnlyUnderTheCheck) {
  OpenCopper();
  nic_->phy()->page_reads_back_wrong = true;
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    hw_->chip_spec.prattonlan.mdic_page_check = check ? 1 : 0;
    (void)TakeMdi();
    EXPECT_EQ(lan1g_write_phy_reg(hw_, kPhyMacControl, 0x0015), check ? LAN1G_ERR_PHY : LAN1G_SUCCESS);
    // Under the check the register itself is never reached.
    const std::vector<Mdi> expected =
        check ? std::vector<Mdi>{{22, true, 2}, {22, false, 3}} : std::vector<Mdi>{{22, true, 2}, {21, true, 0x0015}};
    EXPECT_EQ(TakeMdi(), expected);
    EXPECT_EQ(nic_->phy()->Peek(2, 21), check ? 0 : 0x0015);
    // Neither road keeps the PHY's resource.
    EXPECT_EQ(nic_->registers.Value(sim::lan1g::kSwFwSync) & 0xFFFF, 0u);
  }
}

// ---- PHY operations -----------------------------------------------------------------------------------
TEST_F(Prattonlan, CableLengthFromTheDistanceIndex) {
  OpenCopper(std::nullopt);
  struct Case {
    std::uint16_t index;
    std::int32_t status;
    std::uint16_t min;
    std::uint16_t max;
    std::uint16_t length;
  };
  const Case cases[] = {
      {0, LAN1G_SUCCESS, 0, 60, 30},
      {4, LAN1G_SUCCESS, 150, 180, 165},
      {5, LAN1G_SUCCESS, 60, 255, 157},
      {6, LAN1G_ERR_PHY, 0, 0, 0},
      {0xFFFF, LAN1G_ERR_PHY, 0, 0, 0},  // index 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    hw_->phy.min_cable_length = hw_->phy.max_cable_length = hw_->phy.cable_length = 0;
    nic_->phy()->Poke(5, 26, c.index);
    EXPECT_EQ(lan1g_get_cable_length(hw_), c.status);
    EXPECT_EQ(hw_->phy.min_cable_length, c.min);
    EXPECT_EQ(hw_->phy.max_cable_length, c.max);
    EXPECT_EQ(hw_->phy.cable_length, c.length);
  }
}

TEST_F(Prattonlan, ConfigurationDoneIsThePortsOwnBit) {
  OpenCopper();
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  for (const std::uint16_t function : {0, 1}) {
    SCOPED_TRACE(function);
    hw_->bus.func = function;
    nic_->registers.Set(kManageabilityEeprom, 0x40000u << function);
    EXPECT_EQ(lan1g_get_cfg_done_prattonlan(hw_), LAN1G_SUCCESS);
    nic_->registers.Set(kManageabilityEeprom, 0x40000u << (1 - function));
    (void)TakeTrace();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(lan1g_get_cfg_done_prattonlan(hw_), LAN1G_ERR_RESET);
    EXPECT_GE(machine_.clock.Now() - before, 100 * sim::kMillisecond);
    EXPECT_LT(machine_.clock.Now() - before, 101 * sim::kMillisecond);
    EXPECT_TRUE(Traced(TakeTrace(), "MNG configuration cycle has not completed."));
  }
}

TEST_F(Prattonlan, ForcedSpeedSetsTheMacInterfaceSpeed) {
  OpenCopper();
  for (const auto& [forced, bits] : {std::pair{LAN1G_FORCED_10F, 0x0014}, std::pair{LAN1G_FORCED_100F, 0x0015}}) {
    SCOPED_TRACE(forced);
    nic_->phy()->Poke(2, 21, 0x0FF3);
    nic_->phy()->Poke(0, 16, 0x0068);
    hw_->mac.forced_speed_duplex = forced;
    ASSERT_EQ(lan1g_phy_force_speed_duplex_prattonlan(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->phy()->Peek(2, 21), 0x0FF0 | bits);
    EXPECT_EQ(nic_->phy()->Peek(0, 16), 0x0008) << "crossover resolution off";
  }
}

// The crossover mode and polarity go into the specific control register;
// without manageability firmware the PHY's management path is switched off.
TEST_F(Prattonlan, CopperSetupProgramsCrossoverAndTheManagementPath) {
  OpenCopper();
  struct Case {
    std::uint8_t mdix;
    bool polarity_correction_off;
    bool manageability;  // firmware mode 3 in FWSM
    std::uint16_t pscr;  // (0, 16) bits 0x0062 after
    std::uint16_t manageability_bit;  // (193, 20) bit 0x0001 after
    std::uint16_t half_duplex_bit;    // (193, 16) bit 0x0800 after
  };
  const Case cases[] = {
      {.mdix = 0, .polarity_correction_off = false, .manageability = false, .pscr = 0x0060,
       .manageability_bit = 0x0001, .half_duplex_bit = 0},
      {.mdix = 1, .polarity_correction_off = true, .manageability = false, .pscr = 0x0002,
       .manageability_bit = 0x0001, .half_duplex_bit = 0},
      {.mdix = 2, .polarity_correction_off = false, .manageability = true, .pscr = 0x0020,
       .manageability_bit = 0, .half_duplex_bit = 0x0800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mdix " << int{c.mdix} << " manageability " << c.manageability);
    nic_->firmware.firmware_semaphore = c.manageability ? 0x6 : 0x0;
    nic_->Apply();
    nic_->phy()->Poke(0, 16, 0x0042);
    nic_->phy()->Poke(193, 20, 0x0000);
    nic_->phy()->Poke(193, 16, 0x0840);
    nic_->phy()->Poke(2, 21, 0x0000);
    nic_->phy()->Poke(194, 18, 0x0000);
    hw_->phy.mdix = c.mdix;
    hw_->phy.disable_polarity_correction = c.polarity_correction_off;
    ASSERT_EQ(lan1g_copper_link_setup_thessby_prattonlan(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->phy()->Peek(0, 16) & 0x0062, c.pscr);
    EXPECT_EQ(nic_->phy()->Peek(2, 21), 0x0017);
    EXPECT_EQ(nic_->phy()->Peek(193, 20) & 0x0001, c.manageability_bit);
    EXPECT_EQ(nic_->phy()->Peek(193, 16) & 0x0800, c.half_duplex_bit);
    EXPECT_EQ(nic_->phy()->Peek(194, 18), 0x0010);
    EXPECT_EQ(Interconnect().Value(0), 0x0808);
  }
  // A PHY the open must not reset keeps its crossover settings.
  hw_->phy.reset_disable = true;
  nic_->phy()->Poke(0, 16, 0x0042);
  nic_->phy()->Poke(2, 21, 0x0000);
  ASSERT_EQ(lan1g_copper_link_setup_thessby_prattonlan(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->phy()->Peek(0, 16), 0x0042);
  EXPECT_EQ(nic_->phy()->Peek(2, 21), 0x0000);
}

// ---- link-up reconfiguration ------------------------------------------------------------------------
TEST_F(Prattonlan, LinkUpReconfiguresTheInterconnectForTheSpeed) {
  struct Case {
    const char* name;
    sim::CopperPartner partner;
    std::uint16_t speed_register;  // interconnect register 16
    std::uint32_t timing;          // 0x0410 low bits
    bool half_duplex_bit;          // (193, 16) bit 0x0800
  };
  const Case cases[] = {
      {"1000 full", sim::CopperPartner{}, 0x0000, 8, false},
      {"100 half", sim::CopperPartner{.speed = 100, .full_duplex = false}, 0x0004, 9, true},
      {"10 full", sim::CopperPartner{.speed = 10}, 0x0004, 9, false},
  };
  OpenCopper();
  hw_->mac.autoneg = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_->phy()->SetPartner(c.partner);
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    machine_.clock.AdvanceTo(machine_.clock.Now() + 50 * sim::kMillisecond);
    ASSERT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
    // The MAC interface register settles over a few reads.
    nic_->phy()->Poke(193, 16, c.half_duplex_bit ? 0x0140 : 0x0940);
    nic_->phy()->mac_interface_unsettled_reads = 3;
    nic_->phy()->ClearLog();
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    ASSERT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(Interconnect().Value(16), c.speed_register);
    EXPECT_EQ(nic_->registers.Value(kInterconnectTiming) & 0x3FF, c.timing);
    EXPECT_EQ(nic_->phy()->Peek(193, 16), c.half_duplex_bit ? 0x0940 : 0x0140);
    // The write follows two reads in a row that agreed.
    std::vector<std::pair<bool, std::uint16_t>> mac_interface;
    for (const sim::PhyAccess& access : nic_->phy()->log()) {
      if (access.page == 193 && access.reg == 16) mac_interface.emplace_back(access.write, access.value);
    }
    ASSERT_GE(mac_interface.size(), 3u);
    const auto last = mac_interface.end();
    EXPECT_TRUE(last[-1].first);
    EXPECT_FALSE(last[-2].first);
    EXPECT_FALSE(last[-3].first);
    EXPECT_EQ(last[-2].second, last[-3].second);
  }
}

// ---- reset and initialisation --------------------------------------------------------------------
TEST_F(Prattonlan, ResetHoldsThePhyAndNudgesTheInterconnect) {
  OpenCopper();
  Interconnect().Set(9, 0x0001);
  nic_->registers.log.clear();
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->device_resets, 1u);
  EXPECT_EQ(Interconnect().Value(9) & 0x0200, 0x0200);
  // The reset bit went out while the PHY's bit was held.
  bool phy_held = false;
  bool reset_while_held = false;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (access.write && access.offset == sim::lan1g::kSwFwSync) phy_held = (access.value & LAN1G_SWFW_PHY0) != 0;
    if (access.write && access.offset == 0 && (access.value & 0x04000000) != 0) reset_while_held = phy_held;
  }
  EXPECT_TRUE(reset_while_held);

  nic_->auto_read_never = true;
  EXPECT_EQ(lan1g_reset_hw(hw_), LAN1G_ERR_RESET);
}

// The page check stays on unless interconnect register 31 says the PHY
// does not need it; init_hw answers that read's status.
TEST_F(Prattonlan, InitialisationDecidesThePageCheckFromInterconnectRegisterThirtyOne) {
  struct Case {
    std::uint16_t mode;
    std::uint8_t page_check;
  };
  OpenCopper();
  hw_->mac.autoneg = true;
  for (const Case& c : {Case{0x0004, 0}, Case{0x0008, 1}, Case{0x000C, 1}, Case{0x0000, 1}}) {
    SCOPED_TRACE(c.mode);
    Interconnect().Reset();
    Interconnect().Set(31, c.mode);
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->chip_spec.prattonlan.mdic_page_check, c.page_check);
    // The copper set-up wrote the interconnect's link settings.
    EXPECT_EQ(Interconnect().Value(4), 0xFFFF);
    EXPECT_EQ(Interconnect().Value(0), 0x0808);
    EXPECT_EQ(Interconnect().Value(31) & 0x2000, 0x2000);
  }
  // On the SerDes part the link set-up never needs the interconnect: with
  // its resource refused only the last read fails, and init_hw says so.
  Fit(LAN1G_DEV_ID_PRATTONLAN_SERDES);
  Open();
  FirmwareHolds(LAN1G_SWFW_MAC_CSR);
  EXPECT_EQ(lan1g_init_hw(hw_), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(hw_->chip_spec.prattonlan.mdic_page_check, 1);
}

// ---- NVM ----------------------------------------------------------------------------------------------
// The part receives words 0x19 and 0x1B adjusted; the caller's buffer
// stays as it was given, and a write across the adjusted words still goes
// out in whole pages.
TEST_F(Prattonlan, NvmWriteAdjustsACopyNotTheCallersWords) {
  OpenCopper();
  struct Case {
    std::uint16_t offset;
    std::uint16_t count;
  };
  for (const Case& c : {Case{0x19, 1}, Case{0x18, 4}, Case{0x16, 0x10}, Case{0x1B, 1}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.count);
    std::vector<std::uint16_t> words(c.count);
    for (std::uint16_t i = 0; i < c.count; ++i) words[i] = static_cast<std::uint16_t>(0xA5C0 + c.offset + i);
    const std::vector<std::uint16_t> given = words;
    const std::size_t cycles = NvmWriteCycles();
    ASSERT_EQ(lan1g_write_nvm(hw_, c.offset, c.count, words.data()), LAN1G_SUCCESS);
    EXPECT_EQ(words, given);
    for (std::uint16_t i = 0; i < c.count; ++i) {
      const std::uint32_t word = c.offset + i;
      std::uint16_t expected = given[i];
      if (word == 0x19) expected |= 0x1000;
      if (word == 0x1B) expected &= 0xFC3F;
      EXPECT_EQ(nic_->nvm()->Word(word), expected) << word;
    }
    // One write cycle per 8-byte page touched.
    const std::size_t pages = (c.offset + c.count + 3u) / 4 - c.offset / 4u;
    EXPECT_EQ(NvmWriteCycles() - cycles, pages);
  }
  // Out of bounds: nothing written, the usual answer.
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_write_nvm(hw_, 0x19, 0, &word), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_write_nvm(hw_, 0xFF, 2, &word), LAN1G_ERR_NVM);
}

TEST_F(Prattonlan, NvmWriteWaitsForTheFirmwaresNvmBit) {
  OpenCopper();
  FirmwareHolds(LAN1G_SWFW_NVM);
  std::uint16_t word = 0x1234;
  const std::uint16_t before = nic_->nvm()->Word(0x30);
  EXPECT_EQ(lan1g_write_nvm(hw_, 0x30, 1, &word), LAN1G_ERR_SWFW_SYNC);
  EXPECT_EQ(nic_->nvm()->Word(0x30), before);
  // The request/grant was never asked for.
  EXPECT_EQ(nic_->registers.Value(sim::lan1g::kEepromControl) & 0x40, 0u);
}

}  // namespace
