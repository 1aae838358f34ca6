#include "support/machines.h"

namespace test {

void AddPlatform(sim::Machine& machine, std::uint16_t lpc_device_id, const StatusWords& status) {
  auto& host = machine.pci().Add(0, 0, 0, 0x7A1C, 0x3E10);
  host.SetDword(0x60, 0xE0000001);  // PCI Express base, enabled, all buses
  machine.pci().Add(0, 31, 0, 0x7A1C, lpc_device_id);
  auto& wport = machine.pci().Add(0, 22, 0, 0x7A1C, 0xA360);
  constexpr std::uint32_t kOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
  for (int i = 0; i < 6; ++i) wport.SetDword(kOffsets[i], status.fwsts[i]);
}

}  // namespace test
