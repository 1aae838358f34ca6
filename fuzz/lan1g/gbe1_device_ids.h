// The gigabit fuzz targets' way to fit a controller of a MAC code.
#pragma once

#include <cstdint>
#include <map>

#include "adapters/module0/gbe1_i_mac_code.h"
#include "shared/lan1g/lan1g_device_ids.h"

namespace fuzz {

// The first plain device ID (no flags) of a MAC code; 0 when it has none.
// Each row's code is a search of the table itself, so a code's ID is looked
// up once in a run, not once per input.
inline std::uint16_t DeviceIdOf(std::uint32_t code) {
  static std::map<std::uint32_t, std::uint16_t> known;
  if (const auto found = known.find(code); found != known.end()) return found->second;
  std::uint16_t id = 0;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    PCI_DEVICE ids{};
    ids.bytes[0] = static_cast<std::uint8_t>(LAN1G_VENDOR_ID);
    ids.bytes[1] = static_cast<std::uint8_t>(LAN1G_VENDOR_ID >> 8);
    ids.bytes[2] = static_cast<std::uint8_t>(entry.device_id);
    ids.bytes[3] = static_cast<std::uint8_t>(entry.device_id >> 8);
    if (entry.flags == 0 && _HwlGbe1GetMacIdFromPci(&ids, nullptr) == code) {
      id = entry.device_id;
      break;
    }
  }
  known.emplace(code, id);
  return id;
}

}  // namespace fuzz
