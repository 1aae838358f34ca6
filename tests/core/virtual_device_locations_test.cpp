// The VF locations a physical function lists, in every module that lists
// them: the count comes in as the array's room and goes out as the number of
// VFs; an array without room for them all gets nothing, and nothing past the
// room is ever written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_bios.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace virtual_device_locations_test {
namespace {

struct Pf {
  const char* name;  // the test's, as CTest lists it
  const char* machine;
  std::uint32_t bus;
  std::uint32_t flags;
};

class VirtualDeviceLocations : public testing::TestWithParam<Pf> {};

TEST_P(VirtualDeviceLocations, CountIsTheRoomInAndTheVfsOut) {
  constexpr std::uint32_t kVfs = 4;
  constexpr std::uint8_t kUntouched = 0x5C;
  const Pf& pf = GetParam();
  HwlResetMcfgCache();  // the configuration window goes with the machine
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, pf.machine), "");
  sim::ScopedMachine use(machine);
  test::HwlDriverConnection driver(machine, true);
  HWL_DEVICE_LOCATION plain{};
  plain.packed = pf.bus;
  HWL_DEVICE_LOCATION location{};
  ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, pf.flags), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter, kVfs, 1), HWL_SUCCESS);

  const struct {
    std::uint32_t room;
    HWL_STATUS status;
  } kRooms[] = {{0, HWL_NOT_ENOUGH_SPACE}, {kVfs - 1, HWL_NOT_ENOUGH_SPACE}, {kVfs, HWL_SUCCESS},
                {kVfs + 2, HWL_SUCCESS}};
  for (const auto& r : kRooms) {
    SCOPED_TRACE(r.room);
    // The room, then one guard entry past it.
    std::vector<HWL_DEVICE_LOCATION> array(r.room + 1);
    std::memset(array.data(), kUntouched, array.size() * sizeof(HWL_DEVICE_LOCATION));
    std::uint32_t count = r.room;
    EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter, array.data(), &count), r.status);
    EXPECT_EQ(count, kVfs);
    const std::uint32_t written = r.status == HWL_SUCCESS ? kVfs : 0;
    for (std::uint32_t n = 0; n < array.size(); ++n) {
      SCOPED_TRACE(n);
      if (n < written) {
        EXPECT_EQ(array[n].marker, HWL_OS_LOCATION_MARKER);
        continue;
      }
      const std::vector<std::uint8_t> untouched(sizeof(HWL_DEVICE_LOCATION), kUntouched);
      EXPECT_EQ(std::memcmp(&array[n], untouched.data(), untouched.size()), 0);
    }
  }
  EXPECT_EQ(HwlEnableVirtualDevices(adapter, kVfs, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, VirtualDeviceLocations,
    testing::Values(Pf{"Gigabit", "gigabit.toml", 17, HWL_INIT_CLAIM | HWL_INIT_TAKE_OVER},
                    Pf{"TenGigabit", "tengig.toml", 4, HWL_INIT_EEPROM | HWL_INIT_FLASH}),
    [](const testing::TestParamInfo<Pf>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virtual_device_locations_test
