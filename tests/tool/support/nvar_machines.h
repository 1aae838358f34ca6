// A machine whose engine keeps NVAR files: the platform (the reader checks
// the engine's status words through the platform library) and the engine
// with the general client's file store.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/standins/engine.h"
#include "sim/standins/engine_files.h"
#include "sim/machine.h"

namespace test {

class NvarMachineTest : public ::testing::Test {
 protected:
  NvarMachineTest();
  ~NvarMachineTest() override;
  sim::EngineClient& General();
  sim::EngineFiles& Files();

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

// GPIO pin records of 20 bytes: function, pad group, pad number, then 8
// bytes the tool does not read.
std::vector<std::uint8_t> PinRecords(std::initializer_list<std::array<std::uint32_t, 3>> records);

}  // namespace test
