// Resources the program image carries.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// The driver blobs the program image carries, one per target system.
std::vector<std::uint8_t> DriverBlob(std::uint16_t resource_id);

}  // namespace sim
