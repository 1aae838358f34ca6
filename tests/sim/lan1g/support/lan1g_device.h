// A gigabit controller model on a machine of its own, reached through its
// register file as software reaches it, with the machine's clock to wait on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace lan1g_sim_test {

// The entry of a gigabit function at 3:0.0, and the vendor's ID.
inline const std::string kAdapterEntry = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\n";
inline constexpr std::uint16_t kVendor = 0x7A1C;

// Writes a file of bytes.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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
