#include "support/machines.h"

#include "sim/engine.h"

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

}  // namespace test
