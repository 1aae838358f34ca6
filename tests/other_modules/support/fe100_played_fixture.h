// The controller fixture with the CSR played by the test (Fe100PlayedCsr) in
// place of the bare one: the rings, frames, statistics and link tests fit it
// and decide what the device wrote.
#pragma once

#include <cstdint>
#include <cstring>

#include "adapters/module1/fe100_context.h"
#include "sim/hardware/pci.h"
#include "support/fe100_controller.h"
#include "support/fe100_played_csr.h"

namespace test {

class Fe100PlayedTest : public Fe100ControllerTest {
 protected:
  // The controller addresses its lists and dump area in 32 bits.
  Fe100PlayedTest() { machine_.dma.window_base = 0x40000000; }

  void FitPlayed(Fe100Board board = {}) {
    board.memory_bar = false;
    board.port_bar = false;
    Fit(board, [this](sim::PciFunction& function) {
      function.DeclareBar(0, sim::BarKind::kMemory32, 64, false, device_.Access());
    });
    machine_.pci().ConfigWrite(Key(), 0x10, kWindow + (bus_ - kFirstBus) * 0x100000, 4);
  }
  // Fitted, opened with `flags` and started.
  void StartPlayed(std::uint32_t flags = FE100_INIT_RESOURCES, Fe100Board board = {}) {
    FitPlayed(board);
    Open(flags);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  }

  // A DMA block's bytes as the device sees them.
  static std::uint8_t* Block(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<std::uint8_t*>(address); }
  static std::uint16_t Half(HWL_DEVICE_ADDRESS address, std::uint32_t offset) {
    std::uint16_t value = 0;
    std::memcpy(&value, Block(address) + offset, sizeof(value));
    return value;
  }
  static void SetHalf(HWL_DEVICE_ADDRESS address, std::uint32_t offset, std::uint16_t value) {
    std::memcpy(Block(address) + offset, &value, sizeof(value));
  }
  static std::uint32_t Word(HWL_DEVICE_ADDRESS address, std::uint32_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, Block(address) + offset, sizeof(value));
    return value;
  }

  Fe100PlayedCsr device_;
};

}  // namespace test
