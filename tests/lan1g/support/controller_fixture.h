// One simulated gigabit controller of a chosen device ID on the machine's
// PCI bus, opened through the library's gigabit module in slot 0: a test
// fits the controller (NVM, PHY, partner) between Fit and Open. Each
// Fit adds a controller on a bus of its own (the ones before stay on theirs),
// so a table of cases fits one per case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_i.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace lan1g_test {

// The open of a test that uses the shared code in full: transmit/receive use
// (the shared code's whole set-up), NVM set-up, and the driver stopped (the
// PHY may be reset). Without the last the PHY is left unreset.
constexpr std::uint32_t kFullOpen = GBE1_INIT_TXRX | GBE1_INIT_NVM | GBE1_INIT_CLAIMED;
constexpr std::uint32_t kUnclaimedOpen = kFullOpen & ~GBE1_INIT_CLAIMED;

// 64 words: the station address in words 0-2, `word_0f` (flow control,
// pin directions), any further words given, and a checksum that makes the
// first 64 add up to 0xBABA.
std::vector<std::uint16_t> NvmImage(std::uint16_t word_0f = 0x3000,
                                    std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {});

class ControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 6;  // 6:0.0, then 7:0.0, ...
  static constexpr std::uint32_t kWindow = 0xF0000000;  // + 1 MiB per controller
  static constexpr std::uint32_t kPorts = 0xE000;       // + 0x40 per controller

  void TearDown() override;

  // The controller of `device_id` with its family's personality, its BARs
  // placed, and `image` in a Microwire part of `address_bits`; the adapter
  // opened on the one before is released.
  void Fit(std::uint16_t device_id, std::vector<std::uint16_t> image = NvmImage(), int address_bits = 6);
  // An m88 PHY of `id` at address 1 with a partner plugged in (none: no cable).
  sim::Phy& FitPhy(std::uint32_t id, std::optional<sim::CopperPartner> partner = sim::CopperPartner{});
  // Opens the last controller fitted through HwlInitializeAdapter; the
  // register log and the trace then start empty.
  void Open(std::uint32_t flags = kFullOpen);
  // The open's answer, without asserting success (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t flags = kFullOpen);
  // The shared code's whole set-up on the opened adapter's context once
  // more, for its answer: the open goes on whatever it answers.
  std::int32_t SetUpAgain();
  // Releases the adapter (if open) so that the test can open it again.
  void Close();

  // Diagnostics traced since the last call, as "mask function: text".
  std::vector<std::string> TakeTrace();
  std::uint32_t Register(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(offset));
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  std::vector<std::unique_ptr<sim::Lan1g>> nics_;
  sim::Lan1g* nic_ = nullptr;  // the last one fitted
  sim::PciFunction* function_ = nullptr;
  std::uint32_t bus_ = kFirstBus;
  HwlAdapter* adapter_ = nullptr;
  lan1g_hw* hw_ = nullptr;
};

}  // namespace lan1g_test
