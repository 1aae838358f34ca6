// The PCI Express topology of the library's PCI tests.
#include "support/pci_machines.h"

#include <gtest/gtest.h>

#include "sim/hardware/pci.h"

namespace test {
namespace {

constexpr sim::Register kAdapterRegisters[] = {
    {.name = "ID", .offset = 0x08, .width = 4, .reset = 0x600DF00D, .read_only = 0xFFFFFFFF},
};

sim::PciFunction& AddDevice(sim::Pci& pci, std::uint32_t packed, std::uint16_t device_id, std::uint16_t class_code,
                            bool multi_function) {
  sim::PciFunction& f = pci.Add(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7, 0x7A1C, device_id);
  f.Set(0x0A, class_code, 2);
  if (multi_function) f.config[sim::kPciHeaderType] = sim::kPciMultiFunction;
  return f;
}

}  // namespace

PciTopology::PciTopology(sim::Machine& machine) : registers(machine.clock, 0x1000, kAdapterRegisters) {
  sim::Pci& pci = machine.pci();
  AddDevice(pci, kHostBridge, 0x7A00, 0x0600, false);

  sim::PciExpressSlot slot5;
  slot5.number = 5;
  slot5.attention_indicator = false;
  sim::PciFunction& port = pci.AddBridge(0, 1, 0, 0x7A1C, 0x7A38, 1, 1);
  port.AddPciExpress(kPortExpressAt, {4, 2, 1, slot5});
  port.Set(kPortExpressAt + sim::kPcieSlotControl, port.Get(kPortExpressAt + sim::kPcieSlotControl, 2) | 0x20, 2);

  sim::PciExpressSlot slot7;
  slot7.number = 7;
  slot7.power_controller = false;
  slot7.attention_indicator = false;
  slot7.power_indicator = false;
  slot7.present = false;
  pci.AddBridge(0, 28, 0, 0x7A1C, 0x7A3C, 2, 2).AddPciExpress(kPortExpressAt, {4, 2, 1, slot7});

  AddDevice(pci, 0x1600, 0x7A60, 0x0780, false);
  AddDevice(pci, 0x3600, 0x7A61, 0x0780, false);  // 0:22.1, behind a function 0 that says it is alone
  AddDevice(pci, 0x1F00, 0x7A01, 0x0601, true);
  AddDevice(pci, 0x7F00, 0x7A23, 0x0C05, true);  // 0:31.3
  AddDevice(pci, 0xBF00, 0x7A24, 0x0C80, true);  // 0:31.5

  sim::PciFunction& adapter = AddDevice(pci, kAdapter, 0x1533, 0x0200, true);
  adapter.AddCapability(0x50, sim::kPciCapabilityMsi, {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  adapter.AddCapability(0x70, sim::kPciCapabilityMsiX, {0x03, 0x00, 0x00, 0x20, 0, 0, 0x00, 0x30, 0, 0});
  adapter.AddPciExpress(kExpressAt, {0, 2, 2, std::nullopt});
  adapter.config[0x3D] = 1;  // INTA
  adapter.DeclareBar(0, sim::BarKind::kMemory32, 0x1000, false, registers.Access());
  AddDevice(pci, kAdapterTwo, 0x1533, 0x0200, true);

  AddDevice(pci, kPlainDevice, 0x10D3, 0x0200, false).AddPciExpress(kPortExpressAt, {0, 2, 0, std::nullopt});
}

HWL_DEVICE_LOCATION Location(std::uint32_t packed) {
  HWL_DEVICE_LOCATION location{};
  location.packed = packed;
  return location;
}

}  // namespace test
