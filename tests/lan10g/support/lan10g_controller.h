// One simulated 10-gigabit controller of a chosen device ID on the machine's
// PCI bus, opened through the library with the built-in 10-gigabit module
// in slot 3: a test fits the controller (NVM, PHY, BARs, faults) between
// Fit and Open. Each Fit adds a controller on a bus of its own, its BARs
// where firmware leaves them, so a table of cases fits one per case. At the
// end of every test nothing the library took is left: no heap block, no
// mapping, no driver handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "hwl_internal.h"
#include "sim/description/bar_placement.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan10g_test {

class Lan10gControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 6;  // 6:0.0, then 7:0.0, ...

  void TearDown() override;

  // The controller of `device_id` with its generation's personality and
  // `timings`, at `revision`, its BARs placed and command 0x0007; the
  // adapter opened on the one before is released. `prepare` sees the model
  // before it is attached (missing BARs, NVM, faults).
  void Fit(std::uint16_t device_id, std::uint8_t revision = 1, const std::function<void(sim::Lan10g&)>& prepare = {},
           const sim::Lan10gTimings& timings = {});
  void Fit(std::uint16_t device_id, const std::function<void(sim::Lan10g&)>& prepare) {
    Fit(device_id, 1, prepare);
  }
  // Opens the last controller fitted through HwlInitializeAdapter.
  void Open(std::uint32_t flags = 0);
  // The open's answer, without asserting success (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t flags = 0);
  // The same, keeping the handle of a failed open in `adapter_` (Close
  // releases it), so a test sees what the failure left.
  HWL_STATUS TryOpenKept(std::uint32_t flags);
  // Releases the adapter (if open) so that the test can open it again.
  void Close();
  // No heap block, mapping or driver handle of the library is left (between
  // Close and the next Open).
  void ExpectNothingHeld();

  // Diagnostics traced since the last call, as "mask function: text".
  std::vector<std::string> TakeTrace();
  std::uint32_t Register(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(offset));
  }
  std::uint32_t Key() const;  // the PCI key of the last controller fitted
  HWL_DEVICE_LOCATION Location() const;

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::description::BarPlacer placer_{machine_.pci()};
  std::vector<std::unique_ptr<sim::Lan10g>> nics_;
  sim::Lan10g* nic_ = nullptr;  // the last one fitted
  sim::PciFunction* function_ = nullptr;
  std::uint32_t bus_ = kFirstBus;
  HwlAdapter* adapter_ = nullptr;
  Lan10gAdapterContext* context_ = nullptr;
  lan10g_hw* hw_ = nullptr;
};

}  // namespace lan10g_test
