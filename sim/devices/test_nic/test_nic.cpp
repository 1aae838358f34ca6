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

  // The data dword reaches the register the address dword names while its
  // enable bit is set; otherwise both are plain configuration bytes.
  function.on_read = [this, &function](std::uint32_t offset, int width) -> std::optional<std::uint32_t> {
    if (width != 4 || (offset != kConfigAddress && offset != kConfigData)) return std::nullopt;
    const std::uint32_t address = function.Dword(kConfigAddress);
    std::uint32_t value = function.Dword(offset);
    if (offset == kConfigData && (address & kConfigEnable) != 0) {
      value = static_cast<std::uint32_t>(registers.Read(address & ~kConfigEnable, 4));
    }
    window_log.push_back({offset, value, false});
    return value;
  };
  auto chained = function.on_write;
  function.on_write = [this, chained](PciFunction& f, std::uint32_t offset, std::uint32_t value, int width) {
    if (width == 4 && (offset == kConfigAddress || offset == kConfigData)) {
      window_log.push_back({offset, value, true});
      const std::uint32_t address = f.Dword(kConfigAddress);
      if (offset == kConfigData && (address & kConfigEnable) != 0) registers.Write(address & ~kConfigEnable, value, 4);
    }
    if (chained) chained(f, offset, value, width);
  };
}

}  // namespace sim
