// The sample 40-gigabit machine (machines/fortygig.toml) end to end, as a
// new user's program goes, through the library's generic API alone: each
// physical function the system lists opens with the NVM flag (the tools'
// admin queue), reads its station address, a register, PHY register 2 and
// an alternate-RAM dword, resets, and closes, and nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hwl.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kSampleBus = 2;
constexpr std::uint32_t kAltRamAddress = 0x10;

class Lan40gMachine : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "fortygig.toml"), "");
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

TEST_P(Lan40gMachine, OpensReadsItsAddressRegistersPhyAndAltRamResetsAndCloses) {
  const std::uint32_t function = GetParam();
  auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, function));
  ASSERT_NE(nic, nullptr);
  nic->firmware().alt_ram[kAltRamAddress] = 0x5EED0000 | function;

  std::array<HWL_DEVICE_LOCATION, 16> locations{};
  auto count = static_cast<std::uint32_t>(locations.size());
  ASSERT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
  const auto* location = std::find_if(locations.begin(), locations.begin() + count, [&](const HWL_DEVICE_LOCATION& at) {
    return at.packed == (kSampleBus | function << 13);
  });
  ASSERT_NE(location, locations.begin() + count) << "the system lists the function";
  EXPECT_EQ(HwlGetModuleNumberForLocation(&*location), 5);

  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(*location, nullptr, &adapter, HWL_INIT_EEPROM), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(adapter), 0x50001u);

  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, nic->firmware().settings.mac);

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter, sim::lan40g::kQueueAllocation, &value), HWL_SUCCESS);
  EXPECT_EQ(value, nic->registers.Value(sim::lan40g::kQueueAllocation));

  std::uint16_t phy = 0;
  EXPECT_EQ(HwlReadPhyRegister16(adapter, 2, &phy), HWL_SUCCESS);
  EXPECT_NE(phy, 0xFFFF) << "the PHY answered";

  EXPECT_EQ(HwlReadAltRam32(adapter, kAltRamAddress, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x5EED0000 | function);

  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic->pf_resets, 1u);
  EXPECT_EQ(HwlReadAltRam32(adapter, kAltRamAddress, &value), HWL_SUCCESS) << "the queue is back after the reset";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachFunction, Lan40gMachine, ::testing::Values(0u, 1u));

}  // namespace
}  // namespace lan40g_test
