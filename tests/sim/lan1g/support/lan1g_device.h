// A gigabit controller model on a machine of its own, reached through its
// register file as software reaches it, with the machine's clock to wait on.
#pragma once

#include <cstdint>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace lan1g_sim_test {

struct Device {
  explicit Device(sim::Lan1gPersonality personality, std::uint16_t device_id = 0)
      : nic(machine.clock, personality, device_id) {}
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic.registers.Write(offset, value, 4); }
  void Wait(std::uint64_t microseconds) {
    machine.clock.AdvanceTo(machine.clock.Now() + microseconds * sim::kMicrosecond);
  }

  sim::Machine machine;
  sim::Lan1g nic;
};

}  // namespace lan1g_sim_test
