// An adapter on a machine whose driver maps fewer bytes than asked, in every
// module: the library gives a short mapping back, so an adapter whose
// register window would be short refuses its open, and one that reaches its
// registers through the configuration window, or loses only its flash, works
// on what it has.
// Either way nothing is left mapped or allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "hwl.h"
#include "hwl_bios.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace short_mapping_test {
namespace {

constexpr std::uint32_t kFullStart = HWL_INIT_CLAIM | HWL_INIT_EEPROM | HWL_INIT_FLASH | HWL_INIT_TAKE_OVER;

struct Case {
  const char* name;  // the test's, as CTest lists it
  const char* machine;
  std::uint32_t bus;
  std::uint32_t limit;  // the most bytes one mapping covers
  HWL_STATUS open;
  bool flash;  // an opened adapter still has its flash
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ShortMapping : public testing::TestWithParam<Case> {};

TEST_P(ShortMapping, RefusesTheOpenOrWorksOnWhatWasMapped) {
  const Case& c = GetParam();
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    HwlResetMcfgCache();  // the configuration window goes with the machine
    sim::Machine machine;
    ASSERT_EQ(test::LoadSampleMachine(machine, c.machine), "");
    machine.hwl_driver().map_limit = c.limit;
    sim::ScopedMachine use(machine);
    {
      test::HwlDriverConnection driver(machine, mode.map_to_user);
      HwlAdapter* adapter = nullptr;
      EXPECT_EQ(test::InitializeAdapterOnBus(c.bus, kFullStart, &adapter), c.open);
      if (c.open == HWL_SUCCESS && adapter != nullptr) {
        EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
        std::uint32_t value = 0;
        EXPECT_EQ(HwlReadMacRegister32(adapter, 0, &value), HWL_SUCCESS);
        std::uint32_t size = 0;
        const HWL_STATUS sized = HwlGetFlashSize(adapter, &size);
        if (c.flash) {
          EXPECT_EQ(sized, HWL_SUCCESS);
          EXPECT_NE(size, 0u);
        } else {
          EXPECT_NE(sized, HWL_SUCCESS);
          std::uint8_t byte = 0;
          EXPECT_NE(HwlReadFlash8(adapter, 0, &byte), HWL_SUCCESS);
        }
        EXPECT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
      }
      if (adapter != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    }
  }
  HwlResetMcfgCache();
}

// A limit below each module's register window, and where a window fits, one
// below its flash.
INSTANTIATE_TEST_SUITE_P(
    Modules, ShortMapping,
    testing::Values(
        Case{"GigabitBaltree", "gigabit.toml", 24, 0x10000, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        Case{"GigabitChipset", "gigabit.toml", 20, 0x10000, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        Case{"GigabitThroughTheConfigurationWindow", "gigabit.toml", 13, 0x10000, HWL_SUCCESS, true},
        Case{"FastEthernet", "fe100.toml", 3, 16, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        Case{"FastEthernetWithoutItsFlash", "fe100.toml", 3, 0x400, HWL_SUCCESS, false},
        Case{"EarlyTenGigabit", "xge10.toml", 3, 0x10000, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        Case{"TenGigabit", "tengig.toml", 3, 0x10000, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        // Its registers through the configuration window, its flash through FLSW.
        Case{"TenGigabitThroughTheConfigurationWindow", "tengig.toml", 6, 0x10000, HWL_SUCCESS, true},
        Case{"TenGigabitWithoutItsFlash", "tengig.toml", 4, 0x20000, HWL_SUCCESS, false},
        Case{"QueueEngine", "lan10o.toml", 3, 0x400, HWL_ADAPTER_INITIALIZATION_FAILED, false},
        Case{"FortyGigabit", "fortygig.toml", 2, 0x10000, HWL_ADAPTER_INITIALIZATION_FAILED, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace short_mapping_test
