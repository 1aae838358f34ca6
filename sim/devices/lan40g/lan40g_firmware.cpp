#include "sim/devices/lan40g/lan40g_firmware.h"

#include <utility>

namespace sim {

Lan40gFirmware::Lan40gFirmware(Clock& clock, Lan40gFirmwareSettings given)
    : settings(std::move(given)), clock_(clock) {}

void Lan40gFirmware::Install(AdminQueue&) {}

}  // namespace sim
