#include "support/configuration_window.h"

#include <gtest/gtest.h>

#include "sim/hardware/firmware_tables.h"
#include "sim/hardware/pci.h"

namespace test {

void AddConfigurationWindow(sim::Machine& machine) {
  sim::FirmwareTables tables;
  tables.mcfg_base = kEcamBase;
  ASSERT_EQ(tables.LayOut(machine.smbios()).Install(machine.memory), "");
  ASSERT_TRUE(machine.pci().MapEcam(kEcamBase, 0, 255));
}

}  // namespace test
