// The sample gigabit machine (machines/gigabit.toml) end to end: every
// adapter it describes opens through the library's gigabit module, resets, initialises and links on its media, answers its PHY
// identifier through the generic API and reads its NVM image back; the
// dunvick SerDes walks its link states against its partner, a word
// written on the ombrey reaches its flash with the checksum update, the
// wrenby reads a word its integrated NVM lacks as that word's default, and
// the calbrin's SGMII PHY answers over the I2C command register.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_dunvick_mac.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kFullOpen = GBE1_INIT_TXRX | GBE1_INIT_NVM | GBE1_INIT_CLAIMED;

class GigabitMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::LoadSampleMachine(machine_, "gigabit.toml"), "");
  }
  void TearDown() override { HwlResetTraceState(); }

  // An adapter opened for one test step, released on every road out.
  struct Opened {
    HwlAdapter* adapter = nullptr;
    Opened() = default;
    explicit Opened(HwlAdapter* a) : adapter(a) {}
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() {
      if (adapter != nullptr) {
        EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
      }
    }
  };

  // The model of the adapter with `device_id`, with its function's key.
  std::pair<sim::Lan1g*, std::uint32_t> Find(std::uint16_t device_id) {
    for (const auto& model : machine_.adapters()) {
      auto* nic = dynamic_cast<sim::Lan1g*>(model.get());
      if (nic != nullptr && machine_.pci().ConfigRead(nic->location, 0x02, 2) == device_id) {
        return {nic, nic->location};
      }
    }
    return {nullptr, 0};
  }

  // Opens, resets and initialises the adapter of `device_id`.
  lan1g_hw* Bring(std::uint16_t device_id, Opened& opened) {
    const auto [nic, key] = Find(device_id);
    if (nic == nullptr) return nullptr;
    opened.adapter = Open(key);
    if (opened.adapter == nullptr) return nullptr;
    lan1g_hw* hw = Gbe1Hw(opened.adapter);
    hw->mac.autoneg = true;
    EXPECT_EQ(lan1g_reset_hw(hw), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_init_hw(hw), LAN1G_SUCCESS);
    return hw;
  }

  // Opens the adapter on the function at `key` (bus << 8 | device << 3 | function)
  // for the shared code's whole set-up: transmit/receive use, NVM set-up,
  // the driver stopped.
  HwlAdapter* Open(std::uint32_t key) { return test::OpenAdapterAt(key, kFullOpen); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

TEST_F(GigabitMachine, EveryAdapterResetsInitialisesLinksAndAnswersItsPhyAndNvm) {
  int copper = 0;
  int fiber = 0;
  int serdes = 0;
  for (const auto& model : machine_.adapters()) {
    auto* nic = dynamic_cast<sim::Lan1g*>(model.get());
    // A virtual function has no PHY, NVM or port of its own: its own test below.
    if (nic == nullptr && dynamic_cast<sim::Lan1gVf*>(model.get()) != nullptr) continue;
    ASSERT_NE(nic, nullptr);
    SCOPED_TRACE(sim::Pci::Name(nic->location));
    // An adapter whose family's chip file is not in this build cannot open yet.
    const lan1g_device_id_entry* id =
        lan1g_find_device_id(static_cast<std::uint16_t>(machine_.pci().ConfigRead(nic->location, 0x02, 2)));
    ASSERT_NE(id, nullptr);
    if (lan1g_chip_initializer(id->type) == nullptr) continue;
    Opened opened(Open(nic->location));
    HwlAdapter* adapter = opened.adapter;
    ASSERT_NE(adapter, nullptr);
    lan1g_hw* hw = Gbe1Hw(adapter);
    ASSERT_NE(hw, nullptr);
    hw->mac.autoneg = true;
    // The strell_yorvel's link check sets the platform's latency from the
    // frame size, which the module leaves to the caller.
    if (hw->mac.type == lan1g_strell_yorvel) hw->mac.max_frame_size = 1518;

    EXPECT_EQ(lan1g_reset_hw(hw), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_init_hw(hw), LAN1G_SUCCESS);
    // Copper autonegotiation ends after set-up returned; the link check
    // finds it. A SerDes state machine takes a step per check.
    machine_.clock.AdvanceTo(machine_.clock.Now() + 50 * sim::kMillisecond);
    const auto linked = [&] {
      return hw->phy.media_type == lan1g_media_type_internal_serdes ? hw->mac.serdes_has_link
                                                                     : (nic->registers.Value(0x0008) & 0x2) != 0;
    };
    EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
    for (int check = 0; check < 2 && !linked(); ++check) EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
    std::uint16_t speed = 0;
    std::uint16_t duplex = 0;
    EXPECT_EQ(lan1g_get_speed_and_duplex(hw, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, 2);
    const std::uint32_t status = static_cast<std::uint32_t>(nic->registers.Value(0x0008));
    switch (hw->phy.media_type) {
      case lan1g_media_type_copper:
        ++copper;
        EXPECT_EQ(status & 0x83, 0x83u) << "link up at 1000 full";
        EXPECT_FALSE(hw->mac.get_link_status);
        break;
      case lan1g_media_type_fiber:
        ++fiber;
        EXPECT_EQ(status & 0x2, 0x2u);
        break;
      case lan1g_media_type_internal_serdes:
        ++serdes;
        EXPECT_TRUE(hw->mac.serdes_has_link);
        break;
      default:
        ADD_FAILURE() << "media " << hw->phy.media_type;
    }

    if (nic->phy() != nullptr) {
      const std::size_t frames = nic->mdio_pins().frames.size();
      nic->mdi_commands.clear();
      std::uint16_t high = 0;
      std::uint16_t low = 0;
      EXPECT_EQ(HwlReadPhyRegister16(adapter, 2, &high), HWL_SUCCESS);
      EXPECT_EQ(HwlReadPhyRegister16(adapter, 3, &low), HWL_SUCCESS);
      EXPECT_EQ(static_cast<std::uint32_t>(high) << 16 | low, nic->phy()->id());
      // The plimsby's PHY is on the pins only.
      EXPECT_EQ(nic->mdio_pins().frames.size() - frames, hw->mac.type == lan1g_plimsby ? 2u : 0u);
      if (&nic->phy()->kind() == &sim::lan1g_phy::kThessby) {
        // Each identifier register behind a page select of page 0 (a
        // read-back of the select, if checked, aside).
        std::vector<std::pair<std::uint8_t, bool>> commands;
        for (const sim::MdioFrame& frame : nic->mdi_commands) {
          if (frame.reg == 22 && frame.write) {
            EXPECT_EQ(frame.data, 0);
          }
          if (!(frame.reg == 22 && !frame.write)) commands.emplace_back(frame.reg, frame.write);
        }
        const std::vector<std::pair<std::uint8_t, bool>> expected = {{22, true}, {2, false}, {22, true}, {3, false}};
        EXPECT_EQ(commands, expected);
      }
    }

    // A few words of the image: the station address and the checksum word.
    ASSERT_NE(hw->nvm.word_size, 0);
    for (const std::uint32_t word : {0x00u, 0x01u, 0x02u, 0x3Fu}) {
      std::uint16_t value = 0;
      ASSERT_EQ(HwlReadEeprom16(adapter, word, &value), HWL_SUCCESS) << word;
      EXPECT_EQ(value, nic->NvmWord(word)) << word;
    }
    std::uint16_t beyond = 0;
    EXPECT_NE(HwlReadEeprom16(adapter, hw->nvm.word_size, &beyond), HWL_SUCCESS);
  }
  EXPECT_GE(copper, 6);
  EXPECT_GE(fiber, 2);
  EXPECT_GE(serdes, 2);
}

// The partner loses and regains sync: the dunvick SerDes goes down, then
// negotiates and comes up, one state a check.
TEST_F(GigabitMachine, DunvickSerdesGoesDownThenNegotiatesUp) {
  Opened opened;
  lan1g_hw* hw = Bring(0x10D5, opened);
  ASSERT_NE(hw, nullptr);
  sim::Lan1g* nic = Find(0x10D5).first;
  ASSERT_EQ(hw->mac.ops.check_for_link, lan1g_check_for_serdes_link_dunvick);

  std::vector<std::uint32_t> states;
  nic->partner.sync = false;
  nic->Apply();
  EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
  states.push_back(hw->mac.serdes_link_state);
  EXPECT_FALSE(hw->mac.serdes_has_link);
  nic->partner.sync = true;
  nic->Apply();
  for (int check = 0; check < 2; ++check) {
    EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
    states.push_back(hw->mac.serdes_link_state);
  }
  EXPECT_EQ(states, (std::vector<std::uint32_t>{LAN1G_SERDES_LINK_DOWN, LAN1G_SERDES_LINK_AUTONEG_PROGRESS,
                                                LAN1G_SERDES_LINK_AUTONEG_COMPLETE}));
  EXPECT_TRUE(hw->mac.serdes_has_link);
}

// On the ombrey the words go to the flash's copy; the checksum update
// commits them.
TEST_F(GigabitMachine, OmbreyWordReachesTheFlashWithTheChecksumUpdate) {
  Opened opened;
  lan1g_hw* hw = Bring(0x10F0, opened);
  ASSERT_NE(hw, nullptr);
  sim::Lan1g* nic = Find(0x10F0).first;
  ASSERT_TRUE(nic->has_flash());
  constexpr std::uint16_t kWord = 0x30;
  const std::uint16_t value = static_cast<std::uint16_t>(nic->flash()[kWord] ^ 0x5A5A);

  std::uint16_t data = value;
  ASSERT_EQ(lan1g_write_nvm(hw, kWord, 1, &data), LAN1G_SUCCESS);
  EXPECT_NE(nic->flash()[kWord], value) << "not in the flash before the update";
  ASSERT_EQ(lan1g_update_nvm_checksum(hw), LAN1G_SUCCESS);
  EXPECT_EQ(nic->flash()[kWord], value);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i <= 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + nic->flash()[i]);
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(lan1g_validate_nvm_checksum(hw), LAN1G_SUCCESS);
}

// The wrenby's integrated NVM names no word 0x1F: the NVM read gives that
// word's default, and the station address from the iNVM's records.
TEST_F(GigabitMachine, WrenbyReadsTheDefaultOfAWordItsInvmLacks) {
  const auto [nic, key] = Find(0x11F0);
  ASSERT_NE(nic, nullptr);
  EXPECT_EQ(nic->NvmWord(0x1F), 0xFFFF) << "not in the iNVM";
  Opened opened(Open(key));
  ASSERT_NE(opened.adapter, nullptr);
  lan1g_hw* hw = Gbe1Hw(opened.adapter);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->nvm.type, lan1g_nvm_invm);
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadEeprom16(opened.adapter, 0x1F, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x200C);
  std::vector<std::uint16_t> address;
  for (const std::uint32_t word : {0x00u, 0x01u, 0x02u}) {
    ASSERT_EQ(HwlReadEeprom16(opened.adapter, word, &value), HWL_SUCCESS);
    address.push_back(value);
  }
  EXPECT_EQ(address, (std::vector<std::uint16_t>{0x7A02, 0x001C, 0xF011}));
}

// The tamsin's virtual function opens through the library, gets its
// address from its PF's scripted software and confirms its link from the
// PF's clear-to-send word.
TEST_F(GigabitMachine, VirtualFunctionGetsItsAddressAndLinkFromItsPf) {
  auto* vf = machine_.adapter<sim::Lan1gVf>(sim::Pci::Key(16, 0, 0));
  ASSERT_NE(vf, nullptr);
  ASSERT_NE(vf->mailbox(), nullptr);
  Opened opened(Open(vf->location));
  ASSERT_NE(opened.adapter, nullptr);
  lan1g_hw* hw = Gbe1Hw(opened.adapter);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->mac.type, lan1g_tamsin_vf);
  // Opened as a physical function, a virtual function keeps only the low
  // flags and gets the short set-up: the whole one, as its own open runs it.
  ASSERT_EQ(lan1g_setup_init_funcs(hw, true), LAN1G_SUCCESS);

  ASSERT_EQ(lan1g_reset_hw(hw), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_read_mac_addr(hw), LAN1G_SUCCESS);
  const std::vector<std::uint8_t> address(hw->mac.addr, hw->mac.addr + 6);
  EXPECT_EQ(address, (std::vector<std::uint8_t>{0x02, 0x7A, 0x1C, 0x00, 0x12, 0x10}));
  ASSERT_EQ(lan1g_init_hw(hw), LAN1G_SUCCESS);
  EXPECT_EQ(vf->mailbox()->counters().vf_resets, 1u);
  EXPECT_EQ(vf->mailbox()->counters().vf_messages, 2u) << "the reset and the address";

  hw->mac.get_link_status = true;
  EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
  EXPECT_FALSE(hw->mac.get_link_status) << "confirmed";
  EXPECT_NE(vf->mailbox()->Words(0)[0] & 0x20000000, 0u) << "by the PF's clear to send";
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  EXPECT_EQ(lan1g_get_speed_and_duplex(hw, &speed, &duplex), LAN1G_SUCCESS);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, 2);
}

// The calbrin's PHY sits behind SGMII on the I2C bus: the generic API's PHY
// read goes over the I2C command register, under the PHY resource, and
// never touches MDIO.
TEST_F(GigabitMachine, CalbrinSgmiiPhyAnswersOverI2c) {
  const auto [nic, key] = Find(0x11A0);
  ASSERT_NE(nic, nullptr);
  Opened opened(Open(key));
  ASSERT_NE(opened.adapter, nullptr);
  lan1g_hw* hw = Gbe1Hw(opened.adapter);
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->chip_spec.pellam.sgmii_active);
  EXPECT_TRUE(hw->chip_spec.pellam.sfp_module_present);
  EXPECT_EQ(hw->phy.addr, 2u);
  ASSERT_NE(nic->phy(), nullptr);
  EXPECT_FALSE(nic->phy_on_mdio());

  nic->i2c_transfers.clear();
  nic->mdi_commands.clear();
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  EXPECT_EQ(HwlReadPhyRegister16(opened.adapter, 2, &high), HWL_SUCCESS);
  EXPECT_EQ(HwlReadPhyRegister16(opened.adapter, 3, &low), HWL_SUCCESS);
  EXPECT_EQ(static_cast<std::uint32_t>(high) << 16 | low, nic->phy()->id());
  std::vector<std::pair<std::uint8_t, std::uint8_t>> reads;
  for (const sim::Lan1gI2cTransfer& transfer : nic->i2c_transfers) {
    EXPECT_FALSE(transfer.write);
    EXPECT_TRUE(transfer.answered);
    reads.emplace_back(transfer.address, transfer.offset);
  }
  EXPECT_EQ(reads, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{2, 2}, {2, 3}}));
  EXPECT_TRUE(nic->mdi_commands.empty());
  EXPECT_EQ(nic->registers.Value(0x5B5C), 0u) << "the PHY resource is given back";
}

}  // namespace

// The strell_yorvel's PHY answers all ones on MDIO until set-up toggles
// LANPHYPC; after reset and init software reads its identifier.
TEST_F(GigabitMachine, StrellYorvelSilentPhyAnswersAfterTheToggle) {
  sim::Lan1g* nic = Find(0x1180).first;
  ASSERT_NE(nic, nullptr);
  ASSERT_NE(nic->phy(), nullptr);
  EXPECT_TRUE(nic->phy()->silent) << "silent before software";
  Opened opened;
  lan1g_hw* hw = Bring(0x1180, opened);
  ASSERT_NE(hw, nullptr);
  EXPECT_FALSE(nic->phy()->silent);
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  EXPECT_EQ(HwlReadPhyRegister16(opened.adapter, 2, &high), HWL_SUCCESS);
  EXPECT_EQ(HwlReadPhyRegister16(opened.adapter, 3, &low), HWL_SUCCESS);
  EXPECT_EQ(static_cast<std::uint32_t>(high) << 16 | low, LAN1G_PHY_ID_AMBRY);
}

// A word written to the baltreelan's NVM lands in the flash's other bank
// when the checksum is committed: that bank becomes the valid one, with the
// word, the checksum and the signature. (The open's EEPROM detection may
// already have committed once: the bank valid after the open is the one
// the word leaves.)
TEST_F(GigabitMachine, BaltreelanWordSurvivesTheCommitIntoTheOtherBank) {
  Opened opened;
  lan1g_hw* hw = Bring(0x1132, opened);
  ASSERT_NE(hw, nullptr);
  sim::Lan1g* nic = Find(0x1132).first;
  ASSERT_NE(nic->chipset_flash(), nullptr);
  const std::vector<std::uint8_t>& image = nic->chipset_flash()->image();
  // Region sectors 1-2: two banks of 2048 words from 0x1000.
  const auto word_at = [&](std::uint32_t bank, std::uint32_t word) {
    const std::size_t at = 0x1000 + bank * 0x1000 + word * 2;
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
  };
  const auto valid = [&](std::uint32_t bank) { return (word_at(bank, 0x13) & 0xC000) == 0x8000; };
  ASSERT_NE(valid(0), valid(1)) << "one bank valid";
  const std::uint32_t from = valid(0) ? 0 : 1;
  const std::uint32_t to = 1 - from;
  constexpr std::uint16_t kWord = 0x30;
  const auto value = static_cast<std::uint16_t>(nic->NvmWord(kWord) ^ 0x5A5A);

  std::uint16_t data = value;
  ASSERT_EQ(lan1g_write_nvm(hw, kWord, 1, &data), LAN1G_SUCCESS);
  EXPECT_NE(nic->NvmWord(kWord), value) << "not in the flash before the commit";
  ASSERT_EQ(lan1g_update_nvm_checksum(hw), LAN1G_SUCCESS);
  EXPECT_EQ(word_at(to, kWord), value);
  EXPECT_TRUE(valid(to)) << "the other bank valid";
  EXPECT_FALSE(valid(from)) << "the first no longer";
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i <= 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + word_at(to, i));
  EXPECT_EQ(sum, 0xBABA);
  std::uint16_t read = 0;
  ASSERT_EQ(lan1g_read_nvm(hw, kWord, 1, &read), LAN1G_SUCCESS);
  EXPECT_EQ(read, value);
  EXPECT_EQ(lan1g_validate_nvm_checksum(hw), LAN1G_SUCCESS);
}
