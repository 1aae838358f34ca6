// The sample gigabit machine (machines/gigabit.toml) end to end: every
// adapter it describes opens through the library with the tests' gigabit
// module, resets, initialises and links on its media, answers its PHY
// identifier through the generic API and reads its NVM image back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "hwl_internal.h"
#include "shared/lan1g/lan1g_api.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan1g_module.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

class GigabitMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = test::TestDataPath("../machines/gigabit.toml");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty()) << path;
    ASSERT_EQ(machine_.LoadDescription(text.str(), path), "");
  }
  void TearDown() override { HwlResetTraceState(); }

  // Opens the adapter on the function at `key` (bus << 8 | device << 3 | function).
  HwlAdapter* Open(std::uint32_t key) {
    HWL_DEVICE_LOCATION plain{};
    plain.packed = (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13;
    HWL_DEVICE_LOCATION location{};
    if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) return nullptr;
    HwlAdapter* adapter = nullptr;
    if (HwlInitializeAdapter(location, nullptr, &adapter, HWL_INIT_CLAIM) != HWL_SUCCESS) {
      // A failed open keeps its entry until it is released.
      if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
      return nullptr;
    }
    return adapter;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  lan1g_test::Lan1gModule module_{0};
};

TEST_F(GigabitMachine, EveryAdapterResetsInitialisesLinksAndAnswersItsPhyAndNvm) {
  int copper = 0;
  int fiber = 0;
  int serdes = 0;
  for (const auto& model : machine_.adapters()) {
    auto* nic = dynamic_cast<sim::Lan1g*>(model.get());
    ASSERT_NE(nic, nullptr);
    SCOPED_TRACE(sim::Pci::Name(nic->location));
    HwlAdapter* adapter = Open(nic->location);
    ASSERT_NE(adapter, nullptr) << "set-up status " << module_.setup_status;
    lan1g_hw* hw = lan1g_test::Lan1gModule::Context(adapter);
    ASSERT_NE(hw, nullptr);
    hw->mac.autoneg = true;

    EXPECT_EQ(lan1g_reset_hw(hw), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_init_hw(hw), LAN1G_SUCCESS);
    // Copper autonegotiation ends after set-up returned; the link check finds it.
    machine_.clock.AdvanceTo(machine_.clock.Now() + 50 * sim::kMillisecond);
    EXPECT_EQ(lan1g_check_for_link(hw), LAN1G_SUCCESS);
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
      std::uint16_t high = 0;
      std::uint16_t low = 0;
      EXPECT_EQ(HwlReadPhyRegister16(adapter, 2, &high), HWL_SUCCESS);
      EXPECT_EQ(HwlReadPhyRegister16(adapter, 3, &low), HWL_SUCCESS);
      EXPECT_EQ(static_cast<std::uint32_t>(high) << 16 | low, nic->phy()->id());
      // The plimsby's PHY is on the pins only.
      EXPECT_EQ(nic->mdio_pins().frames.size() - frames, hw->mac.type == lan1g_plimsby ? 2u : 0u);
    }

    // The image's station address, flow-control word and checksum word
    // (every word costs a Microwire cycle on the pins).
    ASSERT_NE(nic->nvm(), nullptr);
    ASSERT_EQ(hw->nvm.word_size, 64);
    for (const std::uint32_t word : {0x00u, 0x01u, 0x02u, 0x0Fu, 0x3Fu}) {
      std::uint16_t value = 0;
      ASSERT_EQ(HwlReadEeprom16(adapter, word, &value), HWL_SUCCESS) << word;
      EXPECT_EQ(value, nic->nvm()->Word(word)) << word;
    }
    std::uint16_t beyond = 0;
    EXPECT_NE(HwlReadEeprom16(adapter, hw->nvm.word_size, &beyond), HWL_SUCCESS);

    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
  EXPECT_GE(copper, 2);
  EXPECT_GE(fiber, 2);
  EXPECT_GE(serdes, 1);
}

}  // namespace
