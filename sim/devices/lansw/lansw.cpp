#include "sim/devices/lansw/lansw.h"

#include "sim/hardware/pci.h"

namespace sim {

Lansw::Lansw(Clock& clock, std::uint16_t device_id) : device_id_(device_id), registers_(clock, 0, {}) {}

void Lansw::Attach(PciFunction& function, std::uint8_t revision) {
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(0x2C, lansw::kVendor, 2);
  function.Set(0x2E, lansw::kSubsystem, 2);
}

}  // namespace sim
