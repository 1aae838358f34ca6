// The pieces the tests' own modules are built of, where a fault would hide
// behind tests that pass: the guard puts back every entry, each adapter's
// entries reach its own state and nobody else's, and a register window
// reaches what it names and refuses what lies outside it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "hwl_internal.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"
#include "support/flash_adapter.h"
#include "support/hwl_driver_connection.h"
#include "support/module_state.h"
#include "support/operations_guard.h"
#include "support/statuses.h"
#include "support/test_module.h"

namespace {

using test::ModuleState;
using test::RegisterWindow;

constexpr std::uint32_t kScratch = 0x10;
const sim::Register kRegisters[] = {{"scratch", kScratch, 4}, {"other", 0x14, 4}};

TEST(OperationsGuard, PutsBackEveryEntry) {
  // Every entry a value of its own, so an entry the guard missed shows.
  HwlAdapterOperations table{};
  for (std::size_t i = 0; i < HWL_OPERATION_COUNT; ++i) {
    const std::uintptr_t value = 0x1000 + 4 * i;
    std::memcpy(reinterpret_cast<unsigned char*>(&table) + i * sizeof(void*), &value, sizeof(value));
  }
  HwlAdapterOperations before;
  std::memcpy(&before, &table, sizeof(table));
  {
    test::OperationsGuard guard(table);
    EXPECT_EQ(std::memcmp(&guard.saved(), &before, sizeof(table)), 0);
    table = {};
    test::UseWindowRegisters(table);
  }
  EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
}

class ModuleStates : public ::testing::Test {
 protected:
  ModuleStates() {
    test::UseWindowRegisters(module_.operations);
    for (int i = 0; i < 2; ++i) {
      const HWL_DEVICE_LOCATION location = test::AddTestAdapter(machine_, kAt[i]);
      EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &adapters_[i], 0), HWL_SUCCESS);
    }
  }
  ~ModuleStates() override {
    for (HwlAdapter* adapter : adapters_) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }

  static constexpr std::uint32_t kAt[2] = {0x0007, 0x2007};  // 7:0.0 and 7:0.1

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  HwlAdapter* adapters_[2] = {};
};

TEST_F(ModuleStates, EachAdapterReachesItsOwnWindowAndNoneWithoutAState) {
  sim::RegisterFile files[2] = {{machine_.clock, 0x100, kRegisters}, {machine_.clock, 0x100, kRegisters}};
  std::uint32_t value = 0;
  {
    std::optional<ModuleState> states[2];
    for (int i = 0; i < 2; ++i) {
      states[i].emplace(adapters_[i]);
      states[i]->window = RegisterWindow(files[i]);
      EXPECT_EQ(ModuleState::Of(adapters_[i]), &*states[i]);
      EXPECT_EQ(ModuleState::Of<test::FlashAdapter>(adapters_[i]), nullptr) << "a state of another kind";
    }
    EXPECT_EQ(HwlWriteMacRegister32(adapters_[0], kScratch, 0x11111111), HWL_SUCCESS);
    EXPECT_EQ(HwlWriteMacRegister16(adapters_[1], kScratch + 2, 0x2222), HWL_SUCCESS);
    EXPECT_EQ(HwlWriteMacRegister8(adapters_[1], kScratch, 0x33), HWL_SUCCESS);
    EXPECT_EQ(files[0].Value(kScratch), 0x11111111u);
    EXPECT_EQ(files[1].Value(kScratch), 0x22220033u);
    EXPECT_EQ(HwlReadMacRegister32(adapters_[1], kScratch, &value), HWL_SUCCESS);
    EXPECT_EQ(value, 0x22220033u);
    std::uint16_t half = 0;
    EXPECT_EQ(HwlReadMacRegister16(adapters_[0], kScratch + 2, &half), HWL_SUCCESS);
    EXPECT_EQ(half, 0x1111);
    EXPECT_EQ(states[0]->window.writes, 1u);
    EXPECT_EQ(states[1]->window.writes, 2u);
    EXPECT_EQ(states[1]->window.reads, 1u);
  }
  for (HwlAdapter* adapter : adapters_) {
    EXPECT_EQ(adapter->ModuleContext, nullptr) << "the state gave the context back";
    EXPECT_EQ(HwlReadMacRegister32(adapter, kScratch, &value), status::kInvalidMacRegister);
    EXPECT_EQ(HwlWriteMacRegister32(adapter, kScratch, 1), status::kInvalidMacRegister);
  }
  EXPECT_EQ(files[0].Value(kScratch), 0x11111111u);
}

TEST_F(ModuleStates, PortWindowReachesItsRangeOnly) {
  constexpr std::uint32_t kBase = 0xD000;
  sim::RegisterFile file(machine_.clock, 0x20, kRegisters);
  sim::PortRegion region;
  static_cast<sim::DeviceAccess&>(region) = file.Access();
  region.base = kBase;
  region.size = 0x20;
  ASSERT_TRUE(machine_.ports.Add(region));
  RegisterWindow window = RegisterWindow::Ports(kBase, 0x20);

  EXPECT_TRUE(window.Write(kScratch, 4, 0x44332211));
  EXPECT_TRUE(window.Write(kScratch + 1, 1, 0xAA));
  EXPECT_EQ(file.Value(kScratch), 0x4433AA11u);
  std::uint32_t value = 0;
  EXPECT_TRUE(window.Read(kScratch + 2, 2, &value));
  EXPECT_EQ(value, 0x4433u);
  EXPECT_TRUE(window.Read(0x1C, 4, &value)) << "the last whole dword";

  const std::size_t accesses = file.log.size();
  EXPECT_FALSE(window.Read(0x1E, 4, &value)) << "runs past the range";
  EXPECT_FALSE(window.Write(0x20, 1, 0));
  EXPECT_FALSE(window.Read(kScratch, 8, &value)) << "no such width";
  EXPECT_FALSE(RegisterWindow().Read(kScratch, 4, &value)) << "an empty window";
  EXPECT_EQ(file.log.size(), accesses) << "a refused access reaches nothing";
  EXPECT_EQ(window.reads, 2u);
  EXPECT_EQ(window.writes, 2u);
  EXPECT_TRUE(machine_.ports.Remove(kBase));
}

}  // namespace
