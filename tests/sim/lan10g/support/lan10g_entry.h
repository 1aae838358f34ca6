// A 10-gigabit function's entry of a machine description, and descriptor
// words the model's ring tests share.
#pragma once

#include <cstdint>
#include <string>

namespace lan10g_sim_test {

// Function 0 of device 0 on the bus, with further keys.
inline std::string Adapter(std::uint32_t bus, std::uint16_t device_id, const std::string& keys) {
  return "[[adapter]]\nbus = " + std::to_string(bus) +
         "\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " + std::to_string(device_id) + "\n" + keys;
}
// The same on bus 3.
inline std::string Adapter(std::uint16_t device_id, const std::string& keys) { return Adapter(3, device_id, keys); }

// An advanced data descriptor's command: end of packet, FCS, report status.
inline constexpr std::uint32_t kAdvancedCommand = 0x2B300000;

}  // namespace lan10g_sim_test
