// A machine as large as a platform's 32-bit window allows: sixteen
// functions of the controller in one description load, and every one of
// them opens through the generic API.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hwl.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kFunctions = 16;

std::uint32_t KeyOf(std::uint32_t i) { return 2u << 8 | (i / 8) << 3 | (i % 8); }

std::string SixteenFunctions() {
  std::string description;
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02 7A 1C 40 01 %02X", static_cast<unsigned>(i));
    description += "[[adapter]]\nbus = 2\ndevice = " + std::to_string(i / 8) + "\nfunction = " + std::to_string(i % 8) +
                   "\nmodel = \"lan40g\"\ndevice_id = 0x5900\nlink = {phy_type = 25, speed = 4, info = 0x41}\n"
                   "mac = \"" + mac + "\"\n";
  }
  return description;
}

// Each function opens with its own registers and station address; in driver
// mode, which maps no register window into the process, all sixteen are
// open at once.
TEST(Lan40gLargeMachine, SixteenFunctionsLoadAndEveryOneOpens) {
  sim::Machine machine;
  machine.KeepRecords(false);
  ASSERT_EQ(machine.LoadDescription(SixteenFunctions(), "sixteen.toml"), "");
  sim::ScopedMachine use{machine};
  test::HwlDriverConnection driver{machine, true};

  const auto expect_own_address = [](HwlAdapter* adapter, std::uint32_t i) {
    EXPECT_EQ(HwlGetMacType(adapter), 0x50001u);
    std::array<std::uint8_t, 6> address{};
    EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address.data()), HWL_SUCCESS);
    EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0x02, 0x7A, 0x1C, 0x40, 0x01, static_cast<std::uint8_t>(i)}))
        << "its own function's registers, not another's";
  };
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    SCOPED_TRACE(i);
    HwlAdapter* adapter = test::OpenAdapterAt(KeyOf(i), HWL_INIT_EEPROM);
    ASSERT_NE(adapter, nullptr);
    expect_own_address(adapter, i);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }

  driver.SetMode(false);
  std::array<HwlAdapter*, kFunctions> adapters{};
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    SCOPED_TRACE(i);
    adapters[i] = test::OpenAdapterAt(KeyOf(i), HWL_INIT_EEPROM);
    ASSERT_NE(adapters[i], nullptr);
  }
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    SCOPED_TRACE(i);
    expect_own_address(adapters[i], i);
    EXPECT_EQ(HwlReleaseAdapter(adapters[i]), HWL_SUCCESS);
  }
}  // the connection's end checks that nothing is left


}  // namespace
}  // namespace lan40g_test
