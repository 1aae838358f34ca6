// The 10-gigabit module's tests fit and open one simulated controller at a
// time, each on a bus of its own with its BARs where firmware leaves them,
// through the built-in module in slot 3; at the end of every test nothing
// the library took is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hwl_internal.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/description/bar_placement.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_bar_layout.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan10g_test {

// One controller per Fit on a bus of its own, its BARs where firmware
// leaves them; at the end nothing the library took is left.
class Lan10gModuleTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 6;

  void TearDown() override {
    Close();
    ExpectNothingHeld();
  }

  void Fit(std::uint16_t device_id, std::uint8_t revision = 1, const std::function<void(sim::Lan10g&)>& prepare = {},
           const sim::Lan10gTimings& timings = {}) {
    Close();
    bus_ = kFirstBus + static_cast<std::uint32_t>(nics_.size());
    sim::PciFunction& function = machine_.pci().Add(bus_, 0, 0, LAN10G_VENDOR_ID, device_id);
    function.Set(0x2C, 0x00017A1C, 4);
    nics_.push_back(std::make_unique<sim::Lan10g>(machine_.clock, sim::Lan10gPersonalityFor(device_id), timings));
    nic_ = nics_.back().get();
    if (prepare) prepare(*nic_);
    nic_->Attach(function, revision);
    placer_.Place(sim::Pci::Key(bus_, 0, 0), function, sim::kLan10gBarLayout);
    machine_.pci().ConfigWrite(sim::Pci::Key(bus_, 0, 0), 0x04, 0x0007, 2);
  }

  HWL_DEVICE_LOCATION Location() const {
    HWL_DEVICE_LOCATION plain{};
    plain.packed = bus_;
    HWL_DEVICE_LOCATION location{};
    EXPECT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
    return location;
  }

  // The open's answer; a failed open is released at once.
  HWL_STATUS TryOpen(std::uint32_t flags) {
    const HWL_STATUS status = HwlInitializeAdapter(Location(), nullptr, &adapter_, flags);
    if (status != HWL_SUCCESS) Close();
    return status;
  }

  void Close() {
    if (adapter_ != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    adapter_ = nullptr;
  }

  void ExpectNothingHeld() {
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::description::BarPlacer placer_{machine_.pci()};
  std::vector<std::unique_ptr<sim::Lan10g>> nics_;
  sim::Lan10g* nic_ = nullptr;
  std::uint32_t bus_ = 0;
  HwlAdapter* adapter_ = nullptr;
};

}  // namespace lan10g_test
