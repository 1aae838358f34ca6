#include "support/machines.h"

#include "sim/standins/engine.h"

namespace test {

void AddPlatform(sim::Machine& machine, std::uint16_t lpc_device_id, const StatusWords& status) {
  auto& host = machine.pci().Add(0, 0, 0, 0x7A1C, 0x3E10);
  host.SetDword(0x60, 0xE0000001);  // PCI Express base, enabled, all buses
  machine.pci().Add(0, 31, 0, 0x7A1C, lpc_device_id);
  auto& wport = machine.pci().Add(0, 22, 0, 0x7A1C, 0xA360);
  constexpr std::uint32_t kOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
  for (int i = 0; i < 6; ++i) wport.SetDword(kOffsets[i], status.fwsts[i]);
}

void AddEngine(sim::Machine& machine, std::uint32_t fwu_max_length, std::uint32_t general_max_length) {
  sim::Engine& engine = machine.engine();
  engine.present = true;
  engine.AddClient(*sim::ParseGuid("{309DCDE8-CCB1-4062-8F78-600115A34327}"), fwu_max_length)
      .On({0x00, 0, 0, 0}, sim::Reply(60).U32(16, 0x7A1C).U16(28, 16).U16(30, 1).U16(32, 25).U16(34, 1258))
      .On({0x08, 0, 0, 0}, sim::Reply(52).U32(24, 1).U32(28, 1))
      .On({0x0A, 0, 0, 0}, sim::Reply(12).U32(8, 0x414))
      .On({0x0C, 0, 0, 0}, sim::Reply(12).U32(8, 0x20005))
      .On({0x0E, 0, 0, 0}, sim::Reply(12).U32(8, 0x2))
      .On({0x12, 0, 0, 0}, sim::Reply(24).U32(0, 0x13).U32(4, 0));
  engine.AddClient(*sim::ParseGuid("{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}"), general_max_length)
      .On({0xFF, 0x02, 0, 0}, sim::Reply(28).U32(0, 0x82FF).U16(20, 1).U16(22, 16).U16(24, 1258).U16(26, 25))
      .On({0xF0, 0x13, 0, 0}, sim::Reply(8).U32(0, 0x93F0).U32(4, 79301));
}

sim::Farlink& AddFarlink(sim::Machine& machine, std::uint32_t max_length) {
  sim::Engine& engine = machine.engine();
  engine.present = true;
  sim::EngineClient& client = engine.AddClient(*sim::ParseGuid("{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}"), max_length);
  sim::Farlink& farlink = client.farlink.emplace();
  farlink.wired = {true, true, 0xC0A80114, {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}, {"fe80::21b:21ff:fe3a:4c5d"}};
  farlink.wireless = {true, true, 0xC0A80115, {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5E}, {"fe80::21b:21ff:fe3a:4c5e"}};
  farlink.config_state = 2;
  farlink.provisioning_mode = 2;
  farlink.uuid = {0x4C, 0x4C, 0x45, 0x44, 0x00, 0x30, 0x52, 0x10, 0x80, 0x4B, 0xB2, 0xC0, 0x4F, 0x58, 0x31, 0x32};
  return farlink;
}

void AddWirelessCard(sim::Machine& machine, std::uint8_t bus, std::uint16_t device_id, bool kesa) {
  machine.pci().AddBridge(0, 28, 0, 0x7A1C, 0xA338, bus, bus);  // a root port
  auto& card = machine.pci().Add(bus, 0, 0, 0x7A1C, device_id);
  card.SetDword(0x2C, (kesa ? 0x00000000u : 0x10000000u) | 0x01107A1C);
}

}  // namespace test
