// The lomrey family (MAC types 4 to 8) on the simulated controller, opened
// through the library with its gigabit module: media and NVM size by
// device, the PHY identifier on every media, the two reset paths, the
// station address of the second port, the SerDes amplitude, VCO and class-A
// PHY tuning of the second revisions, and the copper link.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_lomrey.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/controller_fixture.h"

namespace {

constexpr std::uint16_t kLomrey = 0x1040;
constexpr std::uint16_t kFenlow = 0x1050;
constexpr std::uint16_t kFenlowFiber = 0x1051;
constexpr std::uint16_t kFenlow2 = 0x1060;
constexpr std::uint16_t kFenlow2Serdes = 0x1062;
constexpr std::uint16_t kGrisby = 0x1070;
constexpr std::uint16_t kGrisby2 = 0x1080;
constexpr std::uint16_t kGrisby2Fiber = 0x1081;
constexpr std::uint16_t kGrisby2Serdes = 0x1083;
constexpr std::uint16_t kGrisby2ExtControl = 0x1085;
constexpr std::uint32_t kPhyId = 0x01410C20;

class Lomrey : public lan1g_test::ControllerTest {
 protected:
  // A part of `device_id` with its PHY; copper parts get a partner that
  // negotiates 1000 full, the others none.
  void FitWithPhy(std::uint16_t device_id, std::vector<std::uint16_t> image = lan1g_test::NvmImage(),
                  int address_bits = 6) {
    Fit(device_id, std::move(image), address_bits);
    const bool copper = !lan1g_device_id_has(device_id, LAN1G_ID_FIBER | LAN1G_ID_SERDES);
    FitPhy(kPhyId, copper ? std::optional<sim::CopperPartner>(sim::CopperPartner{}) : std::nullopt);
    nic_->copper = copper;
  }

  std::vector<std::pair<std::uint8_t, std::uint16_t>> PhyWrites() const {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> writes;
    for (const sim::PhyAccess& access : nic_->phy()->log()) {
      if (access.write) writes.emplace_back(access.reg, access.value);
    }
    return writes;
  }
};

// ---- parameters ------------------------------------------------------------------------------
TEST_F(Lomrey, MediaAndNvmSizeFollowTheDevice) {
  struct Case {
    std::uint16_t device_id;
    int address_bits;  // of the part fitted (the size strap follows it)
    lan1g_media_type media;
    std::uint16_t words;
    std::int32_t (*check_for_link)(lan1g_hw*);
  };
  const Case cases[] = {
      {kLomrey, 6, lan1g_media_type_copper, 64, lan1g_check_for_copper_link_generic},
      {kFenlowFiber, 8, lan1g_media_type_fiber, 256, lan1g_check_for_fiber_link_generic},
      {kFenlow2Serdes, 6, lan1g_media_type_internal_serdes, 64, lan1g_check_for_serdes_link_generic},
      {kGrisby2Fiber, 6, lan1g_media_type_fiber, 64, lan1g_check_for_fiber_link_generic},
      {kGrisby2Serdes, 8, lan1g_media_type_internal_serdes, 256, lan1g_check_for_serdes_link_generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    std::vector<std::uint16_t> image = lan1g_test::NvmImage();
    image.resize(std::size_t{1} << c.address_bits, 0xFFFF);
    FitWithPhy(c.device_id, image, c.address_bits);
    Open();
    EXPECT_EQ(hw_->phy.media_type, c.media);
    EXPECT_EQ(hw_->nvm.word_size, c.words);
    EXPECT_EQ(hw_->nvm.address_bits, c.address_bits);
    EXPECT_EQ(hw_->mac.ops.check_for_link, c.check_for_link);
    EXPECT_EQ(hw_->phy.type, lan1g_phy_m88);
    EXPECT_EQ(hw_->phy.id, kPhyId);
    // The NVM's last word, read through request and grant.
    std::uint16_t word = 0;
    ASSERT_EQ(lan1g_read_nvm(hw_, static_cast<std::uint16_t>(c.words - 1), 1, &word), LAN1G_SUCCESS);
    EXPECT_EQ(word, image[c.words - 1]);
  }
}

TEST_F(Lomrey, ASizeOverrideWinsOverTheStrap) {
  FitWithPhy(kLomrey);
  Open();
  for (const auto& [override_value, words] : {std::pair{3, 64}, std::pair{4, 256}}) {
    hw_->nvm.override = override_value;
    ASSERT_EQ(lan1g_init_nvm_params(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->nvm.word_size, words);
  }
}

// Fiber and SerDes parts read the identifier through the MDI control
// register too, and refuse anything but the family's PHY.
TEST_F(Lomrey, EveryMediaReadsThePhyIdentifier) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::optional<std::uint32_t> phy_id;
    std::int32_t setup_status;
  };
  const Case cases[] = {
      {"fiber with the PHY", kFenlowFiber, kPhyId, LAN1G_SUCCESS},
      {"fiber with another PHY", kFenlowFiber, 0x01410C30, LAN1G_ERR_PHY},
      {"SerDes with no PHY", kGrisby2Serdes, std::nullopt, LAN1G_ERR_PHY},
      {"copper with another PHY", kGrisby, 0x01410C50, LAN1G_ERR_PHY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id);
    if (c.phy_id) FitPhy(*c.phy_id, std::nullopt);
    Open();  // the module's open goes on whatever the set-up answers
    nic_->mdi_commands.clear();
    EXPECT_EQ(SetUpAgain(), c.setup_status);
    // Register 2 at address 1 first (an empty address ends it there).
    ASSERT_FALSE(nic_->mdi_commands.empty());
    EXPECT_EQ(nic_->mdi_commands[0].reg, 2);
    EXPECT_EQ(nic_->mdi_commands[0].address, 1);
  }
}

// ---- reset and initialisation -------------------------------------------------------------------
TEST_F(Lomrey, ResetGoesThroughThePortsOrTheSecondControlRegister) {
  struct Case {
    std::uint16_t device_id;
    bool through_memory;  // the reset bit written to 0x0004
  };
  const Case cases[] = {{kLomrey, false}, {kFenlow, false}, {kFenlow2, true}, {kGrisby, false}, {kGrisby2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    FitWithPhy(c.device_id);
    Open();
    nic_->registers.Set(sim::lan1g::kManageabilityControl, 0x00002001);
    nic_->registers.log.clear();
    const std::uint64_t before = machine_.clock.Now();
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    EXPECT_GE(machine_.clock.Now() - before, 15 * sim::kMillisecond);
    EXPECT_EQ(nic_->device_resets, 1u);
    bool reset_at_0x4 = false;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == 0x4 && (access.value & 0x04000000) != 0) reset_at_0x4 = true;
    }
    EXPECT_EQ(reset_at_0x4, c.through_memory);
    EXPECT_EQ(Register(sim::lan1g::kManageabilityControl) & 0x2000, 0u);
  }
}

TEST_F(Lomrey, InitialisationLinksCopperAndSetsBit17OnTwoGrisbyTwoParts) {
  for (const std::uint16_t device_id : {kGrisby2, kGrisby2ExtControl}) {
    SCOPED_TRACE(testing::Message() << std::hex << device_id);
    FitWithPhy(device_id);
    Open();
    hw_->mac.autoneg = true;
    hw_->phy.autoneg_wait_to_complete = true;
    nic_->registers.Set(sim::lan1g::kExtendedControl, 0);
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Register(sim::lan1g::kExtendedControl) & 0x00020000, device_id == kGrisby2ExtControl ? 0x00020000u : 0u);
    EXPECT_EQ(Register(0x0008) & 0x83, 0x83u) << "link up, 1000, full duplex";
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    ASSERT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, 2);
  }
}

// ---- the station address ------------------------------------------------------------------------
TEST_F(Lomrey, TheSecondPortFlipsTheLastBitOfTheNvmAddress) {
  for (const std::uint8_t function : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(function));
    FitWithPhy(kLomrey, lan1g_test::NvmImage(0x3000, {{0, 0x1100}, {1, 0x3322}, {2, 0x5544}}));
    function_->Set(0x0E, 0x80, 1);  // a multi-function device
    nic_->bus.lan_function = function;
    nic_->Apply();
    Open();
    ASSERT_EQ(lan1g_get_bus_info(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->bus.func, function);
    ASSERT_EQ(lan1g_read_mac_addr(hw_), LAN1G_SUCCESS);
    const std::vector<std::uint8_t> expected = {0x00, 0x11, 0x22, 0x33, 0x44,
                                                static_cast<std::uint8_t>(function == 1 ? 0x54 : 0x55)};
    EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.perm_addr, hw_->mac.perm_addr + 6), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.addr, hw_->mac.addr + 6), expected);
  }
}

// ---- the second revisions' tuning ---------------------------------------------------------------
TEST_F(Lomrey, SerdesAmplitudeFromTheNvmUnlessErasedThenTheVco) {
  using Writes = std::vector<std::pair<std::uint8_t, std::uint16_t>>;
  // The VCO steps: page 5 bit 8 off, page 4 bit 11 on, the page put back.
  const Writes vco = {{29, 5}, {30, 0x0000}, {29, 4}, {30, 0x0800}, {29, 0}};
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint16_t word_6;
    Writes writes;
  };
  Writes amplitude = {{26, 0x0007}};
  amplitude.insert(amplitude.end(), vco.begin(), vco.end());
  const Case cases[] = {
      {"SerDes, amplitude 0x1237", kGrisby2Serdes, 0x1237, amplitude},
      {"SerDes, erased word", kFenlow2Serdes, 0xFFFF, vco},
      {"fiber: no amplitude", kGrisby2Fiber, 0x1237, vco},
      {"first revision: nothing", kFenlowFiber, 0x1237, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitWithPhy(c.device_id, lan1g_test::NvmImage(0x3000, {{6, c.word_6}}));
    Open();
    nic_->phy()->ClearLog();
    ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(PhyWrites(), c.writes);
  }
}

TEST_F(Lomrey, ClassAPhyModeFromNvmWordSevenOnFenlowTwoOnly) {
  using Writes = std::vector<std::pair<std::uint8_t, std::uint16_t>>;
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint16_t word_7;
    bool class_a;
  };
  const Case cases[] = {
      {"fenlow_2, bit 15", kFenlow2, 0x8000, true},
      {"fenlow_2, erased", kFenlow2, 0xFFFF, false},
      {"fenlow_2, bit 15 clear", kFenlow2, 0x7FFF, false},
      {"grisby_2, bit 15", kGrisby2, 0x8000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitWithPhy(c.device_id, lan1g_test::NvmImage(0x3000, {{7, c.word_7}}));
    Open(lan1g_test::kUnclaimedOpen);  // the PHY is left unreset
    EXPECT_TRUE(hw_->phy.reset_disable);
    nic_->phy()->ClearLog();
    ASSERT_EQ(lan1g_setup_copper_link_lomrey(hw_), LAN1G_SUCCESS);
    const Writes writes = PhyWrites();
    const bool wrote_class_a = writes.size() >= 2 && writes[0] == std::pair<std::uint8_t, std::uint16_t>{29, 0x000B} &&
                               writes[1] == std::pair<std::uint8_t, std::uint16_t>{30, 0x8104};
    EXPECT_EQ(wrote_class_a, c.class_a);
    EXPECT_EQ(hw_->phy.reset_disable, !c.class_a) << "class A needs the PHY reset";
  }
}

// ---- power ------------------------------------------------------------------------------------
TEST_F(Lomrey, PowerDownLeavesThePhyToManageability) {
  for (const bool manageability : {false, true}) {
    SCOPED_TRACE(manageability);
    FitWithPhy(kLomrey);
    Open();
    nic_->registers.Set(sim::lan1g::kManageabilityControl, manageability ? 1 : 0);
    lan1g_power_down_phy(hw_);
    std::uint16_t control = 0;
    ASSERT_EQ(lan1g_read_phy_reg(hw_, 0, &control), LAN1G_SUCCESS);
    EXPECT_EQ((control & 0x0800) != 0, !manageability);
  }
}

}  // namespace
