// Opening a gigabit adapter: the register roads and their fall-back, the
// power state, the queue counts, and what a failed open gives back.
#include <algorithm>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash.h"
#include "adapters/module0/gbe1_i_bus.h"
#include "adapters/module0/gbe1_txrx.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1Open = Gbe1Test;

TEST_F(Gbe1Open, BothRegisterRoadsAtOnceAnswerOneAndTakeNothing) {
  Fit(DeviceIdOfCode(20));
  machine_.allocations.requests.clear();
  EXPECT_EQ(TryOpenKept(kOpenWithNvm | GBE1_INIT_CSR_WINDOW | GBE1_INIT_PORT_IO), 1u);
  EXPECT_EQ(adapter_->ModuleContext, nullptr);
  EXPECT_EQ(std::count(machine_.allocations.requests.begin(), machine_.allocations.requests.end(),
                       sizeof(HwlGbe1ModuleContext)),
            0);
  EXPECT_TRUE(machine_.memory.mappings.empty());
  Close();
}

// Port I/O asked for on a controller without an I/O BAR: the open falls back
// to the configuration window, which only codes 54, 55 and 64 on take.
TEST_F(Gbe1Open, PortIoWithoutIoBarFallsBackToTheConfigurationWindow) {
  struct Case {
    std::uint32_t code;
    HWL_STATUS status;
  };
  const Case cases[] = {{20, status::kAdapterInitializationFailed},
                        {52, status::kAdapterInitializationFailed},
                        {55, HWL_SUCCESS},
                        {64, HWL_SUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fit(DeviceIdOfCode(c.code), [](sim::Lan1g& nic) {
      nic.io_bar = false;
      nic.bus.lan_function = 1;  // a status word that is not 0
    });
    ASSERT_EQ(TryOpenKept(kOpenWithNvm | GBE1_INIT_PORT_IO), c.status);
    EXPECT_EQ(adapter_->InitFlags & 0x3, GBE1_INIT_CSR_WINDOW);
    EXPECT_EQ(adapter_->IoBase, 0u);
    if (c.status != HWL_SUCCESS) {
      Close();
      continue;
    }
    // Registers now go through configuration dwords 0x26/0x27.
    nic_->config_window.log.clear();
    std::uint32_t status_word = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x0008, &status_word), HWL_SUCCESS);
    EXPECT_EQ(status_word, Register(0x0008));
    EXPECT_FALSE(nic_->config_window.log.empty());
    EXPECT_EQ(nic_->config_window.log.begin()->value, 0x80000008u);
    // No further than the register window, as on the other roads.
    EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x1FFFC, &status_word), HWL_SUCCESS);
    nic_->config_window.log.clear();
    for (const std::uint32_t offset : {0x20000u, 0xFFFFFFFCu}) {
      EXPECT_EQ(HwlReadMacRegister32(adapter_, offset, &status_word), status::kInvalidMacRegister) << offset;
      EXPECT_EQ(HwlWriteMacRegister32(adapter_, offset, 1), status::kInvalidMacRegister) << offset;
    }
    EXPECT_TRUE(nic_->config_window.log.empty());
    Close();
  }
}

TEST_F(Gbe1Open, ConfigurationWindowMustAnswer) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool broken;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"code 55 through a working window", 55, false, HWL_SUCCESS},
      {"code 55 with the window reading all ones", 55, true, status::kAdapterInitializationFailed},
      {"code 52 never uses it", 52, false, status::kAdapterInitializationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool broken = c.broken;
    Fit(DeviceIdOfCode(c.code), [broken](sim::Lan1g& nic) { nic.config_window.broken = broken; });
    ASSERT_EQ(TryOpenKept(kOpenWithNvm | GBE1_INIT_CSR_WINDOW), c.status);
    EXPECT_EQ(adapter_->RegisterWindow, 0u) << "the window needs no mapping";
    Close();
  }
}

TEST_F(Gbe1Open, OnlyCode55RefusesAPowerStateOtherThanD0) {
  struct Case {
    std::uint32_t code;
    std::uint8_t power_state;
    HWL_STATUS status;
  };
  const Case cases[] = {{55, 3, status::kPciDeviceInD3State},
                        {55, 1, status::kPciDeviceInD3State},
                        {55, 0, HWL_SUCCESS},
                        {54, 3, HWL_SUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " D" << int{c.power_state});
    const std::uint8_t state = c.power_state;
    Fit(DeviceIdOfCode(c.code), [state](sim::Lan1g& nic) { nic.power_state = state; });
    EXPECT_EQ(TryOpen(kOpenWithNvm), c.status);
    Close();
    ExpectNothingHeld();
  }
}

TEST_F(Gbe1Open, QueueCountsByCodeAndDevice) {
  struct Case {
    std::uint16_t device_id;
    std::uint32_t tx;
    std::uint32_t rx;
  };
  const Case cases[] = {
      {DeviceIdOfCode(8), 1, 1},   {DeviceIdOfCode(20), 2, 1},  {0x10DB, 1, 1},  // a single-queue dunvick
      {DeviceIdOfCode(31), 2, 2},  {DeviceIdOfCode(40), 2, 1},  {0x1153, 1, 1},  // a single-queue tollandlan
      {DeviceIdOfCode(50), 1, 1},  // the PHY's answer does not say two
      {DeviceIdOfCode(52), 2, 2},  {DeviceIdOfCode(55), 2, 2},  {DeviceIdOfCode(60), 4, 4},
      {DeviceIdOfCode(62), 16, 16}, {DeviceIdOfCode(64), 8, 8},  {DeviceIdOfCode(67), 8, 8},
      {DeviceIdOfCode(68), 4, 4},  {DeviceIdOfCode(69), 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    Fit(c.device_id);
    ASSERT_EQ(TryOpen(kOpenWithNvm), HWL_SUCCESS);
    EXPECT_EQ(context_->tx_queue_count, c.tx);
    EXPECT_EQ(context_->rx_queue_count, c.rx);
    EXPECT_NE(context_->tx_queues, nullptr);
    EXPECT_NE(context_->rx_queues, nullptr);
    Close();
  }
}

TEST_F(Gbe1Open, MapsWhatTheCodeHasAndReleaseGivesItBack) {
  struct Case {
    std::uint32_t code;
    std::size_t mappings;  // registers, MSI-X table, chipset flash controller
  };
  const Case cases[] = {{20, 1}, {31, 2}, {50, 2}, {64, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Fit(DeviceIdOfCode(c.code));
    ASSERT_EQ(TryOpen(kOpenWithNvm), HWL_SUCCESS);
    EXPECT_EQ(machine_.memory.mappings.size(), c.mappings);
    EXPECT_EQ(adapter_->MsixWindow != 0, c.code == 31 || c.code >= 60);
    Close();
    ExpectNothingHeld();
  }
}

// Wherever an open fails, the module's context, queue arrays, saved-register
// buffer and mappings go back before it answers: a caller that never
// releases the handle loses nothing but the library's record.
TEST_F(Gbe1Open, AFailedOpenLeavesNothingOfTheModule) {
  // The allocation that fails: the n-th of this size in the open.
  struct Case {
    const char* name;
    std::uint32_t code;
    std::uint32_t flags;
    std::size_t failing_size;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"module context", 20, kOpenWithNvm, sizeof(HwlGbe1ModuleContext), status::kResourceAllocationFailed},
      {"transmit queue records", 31, kOpenWithNvm, 2 * sizeof(Gbe1TxQueue), status::kResourceAllocationFailed},
      {"receive queue records", 64, kOpenWithNvm, 8 * sizeof(Gbe1RxQueue), status::kResourceAllocationFailed},
      {"saved registers", 40, kOpenWithNvmAndTxRx, 2 * sizeof(std::uint32_t), status::kResourceAllocationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A first open shows where the allocation falls.
    Fit(DeviceIdOfCode(c.code));
    machine_.allocations.requests.clear();
    ASSERT_EQ(TryOpen(c.flags), HWL_SUCCESS);
    const std::vector<std::size_t> requests = machine_.allocations.requests;
    Close();
    const auto at = std::find(requests.rbegin(), requests.rend(), c.failing_size);
    ASSERT_NE(at, requests.rend());
    const int nth = static_cast<int>(requests.rend() - at);

    Fit(DeviceIdOfCode(c.code));
    const std::size_t live = machine_.allocations.live.size();
    machine_.allocations.fail_nth = nth;
    EXPECT_EQ(TryOpenKept(c.flags), c.status);
    machine_.allocations.fail_nth = 0;
    EXPECT_TRUE(machine_.memory.mappings.empty());
    EXPECT_EQ(adapter_->ModuleContext, nullptr);
    EXPECT_EQ(adapter_->Operations.ReadMacRegister32, nullptr) << "no operation reaches the freed context";
    // The library's record and its extension table are all that is left.
    EXPECT_EQ(machine_.allocations.live.size(), live + 2);
    Close();
  }
}

TEST_F(Gbe1Open, FailuresAfterTheMappingsGiveThemBack) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::function<void(sim::Lan1g&)> prepare;
    std::uint32_t flags;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"no memory BAR on code 20", DeviceIdOfCode(20), [](sim::Lan1g& nic) { nic.memory_bar = false; }, kOpenWithNvm,
       status::kAdapterInitializationFailed},
      {"code 64 falling back to a broken window", DeviceIdOfCode(64),
       [](sim::Lan1g& nic) {
         nic.io_bar = false;
         nic.config_window.broken = true;
       },
       kOpenWithNvm | GBE1_INIT_PORT_IO, status::kAdapterInitializationFailed},
      {"code 20 falling back to the window", DeviceIdOfCode(20), [](sim::Lan1g& nic) { nic.io_bar = false; },
       kOpenWithNvm | GBE1_INIT_PORT_IO, status::kAdapterInitializationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, c.prepare);
    EXPECT_EQ(TryOpenKept(c.flags), c.status);
    EXPECT_TRUE(machine_.memory.mappings.empty());
    EXPECT_EQ(adapter_->ModuleContext, nullptr);
    EXPECT_EQ(adapter_->RegisterWindow, 0u);
    EXPECT_EQ(adapter_->MsixWindow, 0u);
    Close();
  }
}

}  // namespace
}  // namespace gbe1_test

namespace gbe1_test {
namespace {

// The chipset family's NVM sits behind the chipset's flash controller: an
// open for NVM use maps the controller (whose region register gives the
// size) whether or not flash use was asked for; without flash use the flash
// record shows nothing, and release gives the mapping back either way.
TEST_F(Gbe1Open, ChipsetNvmMapsTheFlashController) {
  struct Case {
    const char* name;
    std::uint32_t base_sector;
    std::uint32_t limit_sector;
    std::uint32_t flags;
    std::uint16_t flash_id;
    std::uint32_t flash_size;
  };
  const Case cases[] = {
      {"flash use", 0x10, 0xFF, kOpenWithNvm | GBE1_INIT_FLASH, 0xA086, 0xF0000},
      {"a limit below the base", 0x20, 0x10, kOpenWithNvm | GBE1_INIT_FLASH, 0xA086, 0},
      {"NVM use alone", 0x10, 0xFF, kOpenWithNvm, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(DeviceIdOfCode(50));
    sim::Lan1gFlashRegion region;
    region.base_sector = c.base_sector;
    region.limit_sector = c.limit_sector;
    nic_->UseChipsetFlash(sim::Lan1gChipsetFlashSetup(region));
    ASSERT_EQ(TryOpen(c.flags), HWL_SUCCESS);
    EXPECT_EQ(machine_.memory.mappings.size(), 2u);
    EXPECT_NE(hw_->flash_address, 0u);
    EXPECT_EQ(adapter_->FlashInfo.FlashId, c.flash_id);
    EXPECT_EQ(adapter_->FlashInfo.FlashSize, c.flash_size);
    EXPECT_EQ(adapter_->FlashInfo.WindowVirtual != 0, (c.flags & GBE1_INIT_FLASH) != 0);
    // Once mapped, the flash is not mapped again.
    const std::size_t maps = machine_.memory.mappings.size();
    (void)HwlGbe1MapAndIdFlash(adapter_);
    EXPECT_EQ(machine_.memory.mappings.size(), maps);
    Close();
    ExpectNothingHeld();
  }
}

TEST_F(Gbe1Open, Code67HasNoFlashWhateverTheFlags) {
  Fit(DeviceIdOfCode(67));
  Open(kOpenWithNvm | GBE1_INIT_FLASH);
  EXPECT_EQ(HwlGbe1MapAndIdFlash(adapter_), status::kFlashDoesNotExist);
  EXPECT_EQ(adapter_->FlashInfo.FlashId, 0xFFFF);
  EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0u);
}

TEST_F(Gbe1Open, Code52NeverReadsThroughTheWindow) {
  Fit(DeviceIdOfCode(52));
  Open(kOpenWithNvm);
  nic_->config_window.log.clear();
  nic_->registers.log.clear();
  EXPECT_FALSE(HwlGbe1IsCsrAccessThroughPciIoAllowed(adapter_));
  EXPECT_TRUE(nic_->config_window.log.empty());
  EXPECT_TRUE(nic_->registers.log.empty());
}

}  // namespace
}  // namespace gbe1_test
