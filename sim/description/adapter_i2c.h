// The `sfp` and `thermal` keys of an adapter kind whose controller has an
// I2C bus, read alike by every kind that has them: an SFP module
// (`identifier`, `ethernet`, `image`, `present`) and an external thermal
// sensor (`temperatures`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/description/description.h"

namespace sim::description {

struct AdapterSfp {
  // The module's EEPROM bytes from byte 0: the image file's (the rest of
  // 512 0xFF), or bytes 0-6 all 0 without one; `identifier` and `ethernet`
  // in bytes 0 and 6 when given. A module reads 0xFF past them.
  std::vector<std::uint8_t> bytes;
  bool present = true;  // false: not plugged in
};

bool ReadAdapterSfp(Context& context, const toml::node& node, const std::string& key, AdapterSfp& sfp);

// The sensor's temperatures, sensor 0 first (at most four; the rest 0).
bool ReadAdapterThermal(Context& context, const toml::node& node, const std::string& key,
                        std::vector<std::uint8_t>& temperatures);

}  // namespace sim::description
