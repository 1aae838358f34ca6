// One simulated gigabit controller of a chosen device ID on the machine's
// PCI bus, opened through the library with the built-in gigabit module in
// slot 0 (the gigabit module's tests and the shared code's): a test fits the controller (NVM, PHY, partner, BARs, faults)
// between Fit and Open. Each Fit adds a controller on a bus of its own, so a
// table of cases fits one per case. At the end of every test nothing the
// library took is left: no heap block and no mapping.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace test {

// 64 words: the station address 00-1B-21-3A-4C-5D in words 0-2, `word_0f`,
// any further words given, and a checksum that makes the first 64 add up to
// 0xBABA.
std::vector<std::uint16_t> NvmImage(std::uint16_t word_0f = 0x3000,
                                    std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {});

// `count` words: the 64 of NvmImage with `words` set among them (checksum
// included), then a pattern that tells each further word apart, then the
// further `words`.
std::vector<std::uint16_t> LongNvmImage(std::uint32_t count,
                                        const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words = {});

// The first device ID of a MAC code's shared-code MAC types (0 for none).
std::uint16_t DeviceIdOfCode(std::uint32_t code);

class Gbe1ControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 6;         // 6:0.0, then 7:0.0, ...
  static constexpr std::uint32_t kWindow = 0xF0000000;  // + 1 MiB per controller
  static constexpr std::uint32_t kPorts = 0xE000;       // + 0x40 per controller

  void TearDown() override;

  // The controller of `device_id` with its family's personality, its BARs
  // placed (memory 0x10, flash 0x14, ports 0x18, MSI-X 0x1C), command
  // 0x0007, and `image` in a Microwire part of `address_bits`; the adapter
  // opened on the one before is released. `prepare` sees the model before
  // it is attached (missing BARs, power state).
  void Fit(std::uint16_t device_id, std::vector<std::uint16_t> image = NvmImage(), int address_bits = 6,
           const std::function<void(sim::Lan1g&)>& prepare = {});
  void Fit(std::uint16_t device_id, const std::function<void(sim::Lan1g&)>& prepare) {
    Fit(device_id, NvmImage(), 6, prepare);
  }
  // An m88 PHY of `id` at address 1 with a partner plugged in (none: no cable).
  sim::Phy& FitPhy(std::uint32_t id, std::optional<sim::CopperPartner> partner = sim::CopperPartner{});
  // Opens the last controller fitted through HwlInitializeAdapter.
  void Open(std::uint32_t flags = GBE1_INIT_CLAIMED);
  // The open's answer, without asserting success (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t flags = GBE1_INIT_CLAIMED);
  // The same, keeping the handle of a failed open in `adapter_` (Close
  // releases it), so a test sees what the failure left.
  HWL_STATUS TryOpenKept(std::uint32_t flags);
  // Starts the open adapter, switches both units on and puts it in MAC
  // loopback; the link comes later, frames loop already.
  void StartInMacLoopback();
  // Releases the adapter (if open) so that the test can open it again.
  void Close();
  // No heap block and no mapping of the library is left (between Close and
  // the next Open).
  void ExpectNothingHeld();

  // Diagnostics traced since the last call, as "mask function: text".
  std::vector<std::string> TakeTrace();
  std::uint32_t Register(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(offset));
  }
  std::uint32_t Key() const;  // the PCI key of the last controller fitted

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
  std::vector<std::unique_ptr<sim::Lan1g>> nics_;
  sim::Lan1g* nic_ = nullptr;  // the last one fitted
  sim::PciFunction* function_ = nullptr;
  std::uint32_t bus_ = kFirstBus;
  HwlAdapter* adapter_ = nullptr;
  HwlGbe1ModuleContext* context_ = nullptr;
  lan1g_hw* hw_ = nullptr;
};

}  // namespace test
