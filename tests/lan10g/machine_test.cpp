// The sample 10-gigabit machine (machines/tengig.toml) through the library's
// 10-gigabit module, as a user's program goes with src/hwl.h alone: every
// function the system lists is module 3's, and every physical one opens
// with InitFlags 0 and with the library owning it (bit 31), answers its MAC
// type word and a register, starts, resets, stops and is released, and
// nothing is left behind. The placed virtual function is left to the
// module's virtual-function open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "adapters/module3/lan10g_context.h"
#include "hwl.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kOwned = 0x80000000;  // InitFlags: the library owns the adapter
constexpr std::uint32_t kStatusRegister = 0x0008;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kDriverLoaded = 1u << 28;

// A function of the sample machine by its place, with its MAC type word.
struct SampleAdapter {
  std::uint32_t bus;
  std::uint32_t function;
  std::uint32_t word;
  // A virtual function's device ID on a physical function: its reset
  // answers without touching the device.
  bool vf_id = false;
};
void PrintTo(const SampleAdapter& adapter, std::ostream* out) {
  *out << "bus " << adapter.bus << ", function " << adapter.function << ", word 0x" << std::hex << adapter.word;
}

// Three groups, so that CTest runs them side by side, each in a process
// small enough under emulation: the early generations' single ports, the
// velnik's dual-port boards (the swapped pair and the bypass board), and
// the later generations with the VF's ID on a physical function.
constexpr SampleAdapter kEarly[] = {{3, 0, LAN10G_CODE_DORRAN},
                                    {10, 0, LAN10G_CODE_DORRAN},
                                    {4, 0, LAN10G_CODE_VELNIK},
                                    {8, 0, LAN10G_CODE_VELNIK},
                                    {9, 0, LAN10G_CODE_VELNIK}};
constexpr SampleAdapter kDualPort[] = {
    {7, 0, LAN10G_CODE_VELNIK}, {7, 1, LAN10G_CODE_VELNIK}, {12, 0, LAN10G_CODE_VELNIK}, {12, 1, LAN10G_CODE_VELNIK}};
constexpr SampleAdapter kLater[] = {
    {5, 0, LAN10G_CODE_TESSAL}, {6, 0, LAN10G_CODE_ORVIK}, {13, 0, LAN10G_CODE_VF, true}};
constexpr std::span<const SampleAdapter> kGroups[] = {kEarly, kDualPort, kLater};
// The velnik's VF 0 where enabling puts it (04:10.1).
constexpr std::uint32_t kPlacedVf = 4 | 16 << 8 | 1 << 13;

std::string PlaceName(const ::testing::TestParamInfo<SampleAdapter>& info) {
  return "Bus" + std::to_string(info.param.bus) + "Function" + std::to_string(info.param.function);
}

class Lan10gMachine : public ::testing::Test {
 protected:
  // A machine of the test's own, or one a suite shares.
  explicit Lan10gMachine(sim::Machine* shared = nullptr)
      : own_(shared == nullptr ? std::make_unique<sim::Machine>() : nullptr), machine_(shared ? *shared : *own_) {}
  void SetUp() override {
    if (own_ != nullptr) {
      machine_.KeepRecords(false);
      ASSERT_EQ(test::LoadSampleMachine(*own_, "tengig.toml"), "");
    }
  }
  void TearDown() override { HwlResetTraceState(); }

  // The locations the system lists.
  std::vector<HWL_DEVICE_LOCATION> Listed() {
    std::vector<HWL_DEVICE_LOCATION> locations(32);
    auto count = static_cast<std::uint32_t>(locations.size());
    EXPECT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
    locations.resize(count);
    return locations;
  }

  std::unique_ptr<sim::Machine> own_;
  sim::Machine& machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

std::uint32_t PlaceOf(const HWL_DEVICE_LOCATION& location) { return location.packed & 0xFFFF; }

// Every function the system lists is the module's, and every physical one
// has its round below, each MAC type word among them.
TEST_F(Lan10gMachine, EveryListedFunctionIsTheModulesAndHasItsRound) {
  std::set<std::uint32_t> places = {kPlacedVf};
  std::set<std::uint32_t> words;
  for (const std::span<const SampleAdapter> group : kGroups) {
    for (const SampleAdapter& adapter : group) {
      places.insert(adapter.bus | adapter.function << 13);
      words.insert(adapter.word);
    }
  }
  EXPECT_EQ(words, (std::set<std::uint32_t>{LAN10G_CODE_DORRAN, LAN10G_CODE_VELNIK, LAN10G_CODE_TESSAL,
                                            LAN10G_CODE_ORVIK, LAN10G_CODE_VF}));

  std::set<std::uint32_t> listed;
  for (const HWL_DEVICE_LOCATION& location : Listed()) {
    SCOPED_TRACE(::testing::Message() << "location 0x" << std::hex << location.packed);
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(location, &device), HWL_SUCCESS);
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), 3);
    listed.insert(PlaceOf(location));
  }
  EXPECT_EQ(listed, places);
}

// One physical function: it opens with InitFlags 0 and with bit 31 and goes
// through its round each time. Each case works on its own function alone,
// so a suite's cases share one loaded machine.
class Lan10gMachineAdapter : public Lan10gMachine, public ::testing::WithParamInterface<SampleAdapter> {
 public:
  static void SetUpTestSuite() {
    sample_.Load("tengig.toml");
    if (sample_.loaded()) sample_.machine().KeepRecords(false);
  }
  static void TearDownTestSuite() { sample_.Drop(); }

 protected:
  Lan10gMachineAdapter() : Lan10gMachine(sample_.loaded() ? &sample_.machine() : nullptr) {}
  void SetUp() override {
    ASSERT_EQ(sample_.error(), "");
    Lan10gMachine::SetUp();
  }

  // Open, MAC type word, a register, start, reset, stop, release.
  void Round(const HWL_DEVICE_LOCATION& location, sim::Lan10g& nic, std::uint32_t flags);

 private:
  static test::SuiteMachine sample_;
};
test::SuiteMachine Lan10gMachineAdapter::sample_;

void Lan10gMachineAdapter::Round(const HWL_DEVICE_LOCATION& location, sim::Lan10g& nic, std::uint32_t flags) {
  SCOPED_TRACE(::testing::Message() << "InitFlags 0x" << std::hex << flags);
  const SampleAdapter& sample = GetParam();
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, flags);
  EXPECT_EQ(opened, HWL_SUCCESS);
  if (opened != HWL_SUCCESS) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    return;
  }
  EXPECT_EQ(HwlGetMacType(adapter), sample.word);
  EXPECT_EQ(HwlGetModuleNumber(adapter), 3);
  // A virtual function's ID keeps only the low InitFlags.
  const bool owned = (flags & kOwned) != 0 && !sample.vf_id;
  EXPECT_EQ((nic.registers.Value(kExtendedControl) & kDriverLoaded) != 0, owned) << "driver loaded";

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter, kStatusRegister, &value), HWL_SUCCESS);
  EXPECT_EQ(value, static_cast<std::uint32_t>(nic.registers.Value(kStatusRegister))) << "device status";

  const lan10g_hw* hw = Lan10gHw(adapter);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(hw->is_stopped, 0);
  const std::uint32_t resets = nic.device_resets + nic.link_restarts;
  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  if (sample.vf_id) {
    EXPECT_EQ(nic.device_resets + nic.link_restarts, resets) << "left untouched";
  } else {
    EXPECT_GT(nic.device_resets + nic.link_restarts, resets) << "the device or its link was reset";
    EXPECT_EQ(adapter->EnabledFeatures, 0x50u);
    EXPECT_EQ(hw->is_stopped, 0) << "a reset ends started";
    EXPECT_EQ((nic.registers.Value(kExtendedControl) & kDriverLoaded) != 0, owned) << "driver loaded again";
  }
  EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(hw->is_stopped, 1);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic.registers.Value(kExtendedControl) & kDriverLoaded, 0u) << "driver loaded after the release";
}

TEST_P(Lan10gMachineAdapter, OpensStartsResetsStopsAndIsReleased) {
  const SampleAdapter& sample = GetParam();
  const std::vector<HWL_DEVICE_LOCATION> listed = Listed();
  const auto location = std::find_if(listed.begin(), listed.end(), [&](const HWL_DEVICE_LOCATION& at) {
    return PlaceOf(at) == (sample.bus | sample.function << 13);
  });
  ASSERT_NE(location, listed.end()) << "the system lists the function";
  auto* nic = machine_.adapter<sim::Lan10g>(sim::Pci::Key(sample.bus, 0, sample.function));
  ASSERT_NE(nic, nullptr);
  for (const std::uint32_t flags : {0u, kOwned}) Round(*location, *nic, flags);
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Early, Lan10gMachineAdapter, ::testing::ValuesIn(kEarly), PlaceName);
INSTANTIATE_TEST_SUITE_P(DualPort, Lan10gMachineAdapter, ::testing::ValuesIn(kDualPort), PlaceName);
INSTANTIATE_TEST_SUITE_P(Later, Lan10gMachineAdapter, ::testing::ValuesIn(kLater), PlaceName);

}  // namespace
}  // namespace lan10g_test
