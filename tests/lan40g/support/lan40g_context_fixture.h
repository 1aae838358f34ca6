// The fixture of the 40-gigabit shared code's tests: a machine with one
// 40-gigabit function of the model on its PCI bus, an adapter record whose
// register window is the function's BAR 0 mapped through the library (so
// the shared code's register accesses reach the model as after an open),
// and a zero-filled `lan40g_hw` set up on it as the module sets it up. No
// adapter is opened: the shared code runs through its own header. At the
// end of every test the admin queue is down and nothing the library took is
// left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "shared/lan40g/lan40g_hw.h"
#include "shared/lan40g/lan40g_polls.h"
#include "sim/description/bar_placement.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/module_state.h"
#include "support/operations_guard.h"

namespace lan40g_test {

class Lan40gContextTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kDeviceId = 0x5900;
  static constexpr std::uint32_t kBus = 6;
  static constexpr std::uint32_t kEntries = 32;
  static constexpr std::uint32_t kBufferSize = 4096;

  // Plugs the function (device `kDeviceId`), maps its registers and sets
  // the context up; the admin queue stays down.
  void SetUp() override;
  // Brings the admin queue down if it is up, unmaps, and checks that no
  // heap block, mapping or driver handle is left.
  void TearDown() override;

  // The context, as the module fills it before the shared code's set-up:
  // register window, adapter, IDs and revision, MAC type, ring sizes
  // 32/32/4096/4096, every descriptor dump on, the stopped flag set.
  lan40g_hw* hw() { return hw_.get(); }
  // The admin queue up (the firmware answering its version) and down.
  void StartAdminQueue();
  void StopAdminQueue();

  // The model, its firmware's settings and the admin queue the context's
  // register set reaches (the alternate one when the context chooses it).
  sim::Lan40g& nic() { return *nic_; }
  sim::Lan40gFirmwareSettings& firmware() { return nic_->firmware().settings; }
  sim::AdminQueue& queue();
  // A model register, read and set from the device's side (no behaviour).
  std::uint32_t Register(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(offset));
  }
  void SetRegister(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  // Where the register entries go: the model's BAR 0 unless a test points
  // them at a register file of its own.
  test::RegisterWindow& window() { return state_->window; }

  // The shared code's messages since the last call, as it wrote them (no
  // clock, no routine name).
  std::vector<std::string> TakeTrace();
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::description::BarPlacer placer_{machine_.pci()};
  // The write-back wait cut to 20 ms; the case that shows the full wait
  // puts the figure back.
  test::ScopedRestore<lan40g_poll_counts> polls_{lan40g_polls};
  // Set before SetUp: the model gets a protocol engine with these settings.
  std::optional<sim::Lan40gPeSettings> pe_settings_;

 private:
  std::unique_ptr<sim::Lan40g> nic_;
  HwlAdapter* adapter_ = nullptr;
  std::unique_ptr<test::ModuleState> state_;
  std::unique_ptr<lan40g_hw> hw_;
};

}  // namespace lan40g_test
