#include "sim/devices/test_nic/test_nic.h"

#include <optional>

namespace sim {
namespace {

const Register kRegisters[] = {
    {.name = "CTRL", .offset = TestNic::kControl, .width = 4},
    {.name = "STATUS", .offset = TestNic::kStatus, .width = 4, .reset = TestNic::kStatusReset, .read_only = 0xFFFFFFFF},
    {.name = "ICR", .offset = TestNic::kInterruptCause, .width = 4, .read_clears = 0xFFFFFFFF},
    {.name = "RAL0", .offset = TestNic::kReceiveAddressLow, .width = 4},
    {.name = "RAH0", .offset = TestNic::kReceiveAddressHigh, .width = 4},
};

}  // namespace

TestNic::TestNic(Clock& clock) : registers(clock, kWindowBytes, kRegisters) {}

void TestNic::Attach(PciFunction& function) {
  function.DeclareBar(0, BarKind::kMemory32, kWindowBytes, false, registers.Access());
  function.DeclareBar(2, BarKind::kIo, kPortBytes, false, registers.PortPair(port_address_));

  window.Attach(function, registers);
}

}  // namespace sim
