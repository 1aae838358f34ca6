// Machines for the report: the bundled one, and a few that differ from it
// only where the capability words should come out differently.
#pragma once

#include "sim/machine.h"

namespace test {

enum class ReportMachine {
  kDefault,  // machines/default.toml as it stands
  // A server chipset on the server layout of the SPI controller, engine
  // firmware without a manageability application (Lockbox only), nothing
  // enabled: no touch, no sensor hub, no wireless card.
  kServer,
  // Engine firmware without a manageability application and no
  // remote-management client at all.
  kNoRemoteManagement,
};

// Loads the bundled description into a blank machine and applies the
// kind's changes.
void LoadReportMachine(sim::Machine& machine, ReportMachine kind);

// Sets the 32-bit value at offset 8 of the firmware-update client's reply
// to the one-byte message `message` (0x0A enablement, 0x0C capabilities,
// 0x0E platform type).
void SetFwuWord(sim::Machine& machine, std::uint8_t message, std::uint32_t value);

}  // namespace test
