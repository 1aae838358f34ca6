// One simulated 40-gigabit controller's physical function on the machine's
// PCI bus, opened through the library with the built-in 40-gigabit module in
// slot 5: a test fits the controller (firmware answers, BARs, faults)
// between Fit and Open. Each Fit adds a controller on a bus of its own, its
// BARs where firmware leaves them, so a table of cases fits one per case.
// At the end of every test nothing the library took is left: no heap block,
// no mapping, no driver handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_context.h"
#include "hwl_internal.h"
#include "sim/description/bar_placement.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan40g_test {

class Lan40gControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 6;  // 6:0.0, then 7:0.0, ...
  static constexpr std::uint16_t kPhysicalFunction = 0x5900;
  // InitFlags of the tools' open (the alternate admin queue) and of an open
  // that owns the LAN function (the primary one).
  static constexpr std::uint32_t kToolsFlags = 0x20000000;
  static constexpr std::uint32_t kLanFlags = 0x80000000;

  void TearDown() override;

  // The controller of `device_id` with the firmware's defaults and
  // `timings`, its BARs placed and command 0x0007; the adapter opened on
  // the one before is released. `prepare` sees the model before it is
  // attached (firmware answers, missing BARs, faults); the model's register
  // log is off unless `prepare` turns it on, its admin queues' logs are on.
  void Fit(std::uint16_t device_id = kPhysicalFunction, const std::function<void(sim::Lan40g&)>& prepare = {},
           const sim::Lan40gTimings& timings = {});
  void Fit(const std::function<void(sim::Lan40g&)>& prepare) { Fit(kPhysicalFunction, prepare); }
  // Opens the last controller fitted through HwlInitializeAdapter.
  void Open(std::uint32_t flags = kToolsFlags);
  // The open's answer, without asserting success (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t flags = kToolsFlags);
  // Releases the adapter (if open) so that the test can open it again.
  void Close();
  // Closes, then reaches device and DMA memory in MapToUser or driver mode
  // from the next open on: an address is good only in the mode it came from.
  void UseAccessMode(const test::AccessMode& mode) {
    Close();
    driver_.SetMode(mode.map_to_user);
  }
  // No heap block, mapping or driver handle of the library is left (between
  // Close and the next Open).
  void ExpectNothingHeld();

  // Diagnostics traced since the last call, as "mask function: text".
  std::vector<std::string> TakeTrace();
  // Traces every category from here on (the tests that read traces), the
  // lines so far dropped.
  void WatchTrace();
  // Whether a trace line (as TakeTrace gives it) holds `text`.
  static bool Traced(const std::vector<std::string>& lines, const std::string& text);
  std::uint32_t Register(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(offset));
  }
  std::uint32_t Key() const;  // the PCI key of the last controller fitted

  // The firmware of the last controller fitted: its answers (settings) and
  // what it keeps; its two admin queues with their faults and logs.
  sim::Lan40gFirmwareSettings& Firmware() { return nic_->firmware().settings; }
  sim::AdminQueue& PrimaryQueue() { return nic_->primary_queue(); }
  sim::AdminQueue& AlternateQueue() { return nic_->alternate_queue(); }
  // The opcodes `queue` took since the last call, its log emptied.
  static std::vector<std::uint16_t> TakeOpcodes(sim::AdminQueue& queue);

  // A protocol engine for the controllers fitted from here on; none unset.
  std::optional<sim::Lan40gPeSettings> pe_;

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::description::BarPlacer placer_{machine_.pci()};
  std::vector<std::unique_ptr<sim::Lan40g>> nics_;
  sim::Lan40g* nic_ = nullptr;  // the last one fitted
  sim::PciFunction* function_ = nullptr;
  std::uint32_t bus_ = kFirstBus;
  HwlAdapter* adapter_ = nullptr;
  Lan40gAdapterContext* context_ = nullptr;
  lan40g_hw* hw_ = nullptr;
};

}  // namespace lan40g_test
