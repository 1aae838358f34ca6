// The sample 10-gigabit machine (machines/tengig.toml) end to end, as a new
// user's program goes: with the tests' module in registry slot 3 standing
// in for the 10-gigabit module, each function the system lists opens
// through the library's generic API, reads its station address, stops,
// starts, lights LED 2, reports its link and closes, and nothing is left
// behind. One suite per function, so that CTest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "hwl.h"
#include "shared/lan10g/lan10g_hw.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan10g_module.h"
#include "support/quilmet_run.h"

namespace lan10g_test {
namespace {

struct SampleFunction {
  const char* name;
  std::uint32_t bus;
  std::uint32_t function;
  lan10g_mac_type type;
  // Whether its link check is one the shared code has yet: the first
  // generation's is its own, to come.
  bool link_check = true;
};

std::string FunctionName(const ::testing::TestParamInfo<SampleFunction>& info) { return info.param.name; }

class TengigMachine : public ::testing::TestWithParam<SampleFunction> {
 protected:
  void SetUp() override {
    // Nothing here reads the machine's records: the models keep no logs.
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), "");
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  Lan10gModule module_;
};

TEST_P(TengigMachine, OpensReadsItsAddressStopsStartsLightsItsLedAndCloses) {
  const SampleFunction& sample = GetParam();
  const std::uint32_t key = sim::Pci::Key(sample.bus, 0, sample.function);
  auto* nic = machine_.adapter<sim::Lan10g>(key);
  ASSERT_NE(nic, nullptr);

  std::array<HWL_DEVICE_LOCATION, 16> locations{};
  auto count = static_cast<std::uint32_t>(locations.size());
  ASSERT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
  const auto* location = std::find_if(locations.begin(), locations.begin() + count, [&](const HWL_DEVICE_LOCATION& at) {
    return at.packed == (sample.bus | sample.function << 13);
  });
  ASSERT_NE(location, locations.begin() + count) << "the system lists the function";
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(*location, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(adapter), Lan10gModule::kSlot << 16 | static_cast<std::uint32_t>(sample.type));
  // The open read the MSI-X word through the machine's configuration window.
  EXPECT_EQ(Lan10gHw(adapter)->mac.msix_vector_count, nic->msix_vectors);
  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, nic->StationAddress());

  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kReceiveControl), 0u) << "reception off";
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kStatus) & sim::lan10g::kMasterEnabled, 0u) << "mastering off";
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_NE(nic->registers.Value(sim::lan10g::kExtendedControl) & 0x10000, 0u) << "no snooping";

  EXPECT_EQ(HwlSetLed(adapter, 1), HWL_SUCCESS);
  EXPECT_EQ(nic->registers.Value(sim::lan10g::kLedControl) >> 16 & 0xF, 0xEu) << "LED 2 on";

  HwlLinkState link{};
  link.Size = sizeof(HwlLinkState);
  if (sample.link_check) {
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HWL_SUCCESS);
    EXPECT_EQ(link.LinkEstablished, 1);
    EXPECT_EQ(link.LinkSpeedDuplex, HWL_SPEED_10G_FULL);
  } else {
    EXPECT_EQ(HwlGetLinkState(adapter, &link), HwlStatus(kHwlNotImplemented));
  }

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  // The connection checks the rest when it closes.
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Dorran, TengigMachine,
                         ::testing::Values(SampleFunction{"dorran", 3, 0, lan10g_mac_dorran, false}), FunctionName);
INSTANTIATE_TEST_SUITE_P(Velnik, TengigMachine, ::testing::Values(SampleFunction{"velnik", 4, 0, lan10g_mac_velnik}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Tessal, TengigMachine, ::testing::Values(SampleFunction{"tessal", 5, 0, lan10g_mac_tessal}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(Orvik, TengigMachine, ::testing::Values(SampleFunction{"orvik", 6, 0, lan10g_mac_orvik}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort1, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_pair_function_0", 7, 0, lan10g_mac_velnik}),
                         FunctionName);
INSTANTIATE_TEST_SUITE_P(VelnikPort0, TengigMachine,
                         ::testing::Values(SampleFunction{"velnik_pair_function_1", 7, 1, lan10g_mac_velnik}),
                         FunctionName);

}  // namespace
}  // namespace lan10g_test
