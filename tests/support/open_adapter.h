// The fixture of the generic API's tests: a machine with one function of
// the tests' vendor, the library connected to its driver, a test module in
// slot 0, and the function opened through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/module_state.h"
#include "support/test_module.h"

namespace test {

class OpenAdapterTest : public ::testing::Test {
 protected:
  // `packed`: bus | device << 8 | function << 13 of the function.
  explicit OpenAdapterTest(std::uint32_t packed);
  // Releases the adapter; the driver connection then checks that nothing is left.
  void TearDown() override;

  HwlAdapterOperations& Ops() { return adapter_->Operations; }
  // The adapter's module state, made on first use and ended before the
  // adapter is released: entries that UseWindowRegisters fills reach its
  // window.
  ModuleState& State();
  // The trace lines as "mask text", without the clock.
  std::vector<std::string> Trace() const;
  void ClearTrace() { machine_.process.debugger_output.clear(); }
  std::uint64_t Milliseconds() const;

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
  TestModule module_{0};
  HWL_DEVICE_LOCATION location_{};
  HwlAdapter* adapter_ = nullptr;

 private:
  std::optional<ModuleState> state_;
};

}  // namespace test
