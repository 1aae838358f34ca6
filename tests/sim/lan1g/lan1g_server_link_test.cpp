// The gigabit model's server-controller link behaviour, switched by its
// features: the device reset of control bit 29 and its write-1-to-clear
// done bit, the 2.5 Gb/s status bits in place of the bus bits, and receive
// queues that refuse to stop; the registers around them are plain stores.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_server_link.h"
#include "support/lan1g_device.h"

namespace {

using lan1g_sim_test::Device;

TEST(Lan1gServerLink, ControlBit29IsADeviceResetThatLeavesItsDoneBit) {
  Device d(sim::Lan1gPersonality::kGeneric);
  d.nic.features.full_device_reset = true;
  d.Write(sim::lan1g::kMulticastTable, 0xFFFF);
  d.Write(sim::lan1g::kControl, sim::lan1g::kFullDeviceReset | sim::lan1g::kSetLinkUp);
  EXPECT_EQ(d.nic.full_device_resets, 1u);
  EXPECT_EQ(d.nic.device_resets, 1u);
  EXPECT_EQ(d.Read(sim::lan1g::kControl) & (sim::lan1g::kFullDeviceReset | sim::lan1g::kSetLinkUp), 0u)
      << "defaults back";
  EXPECT_EQ(d.Read(sim::lan1g::kMulticastTable), 0u);
  EXPECT_NE(d.Read(sim::lan1g::kStatus) & sim::lan1g::kFullDeviceResetDone, 0u);
  d.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset);  // a software reset leaves the done bit
  EXPECT_NE(d.Read(sim::lan1g::kStatus) & sim::lan1g::kFullDeviceResetDone, 0u);
  d.Write(sim::lan1g::kStatus, 0);
  EXPECT_NE(d.Read(sim::lan1g::kStatus) & sim::lan1g::kFullDeviceResetDone, 0u) << "a 0 written leaves it";
  d.Write(sim::lan1g::kStatus, sim::lan1g::kFullDeviceResetDone);
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & sim::lan1g::kFullDeviceResetDone, 0u);

  // Without the feature bit 29 is a plain bit.
  Device plain(sim::Lan1gPersonality::kGeneric);
  plain.Write(sim::lan1g::kControl, sim::lan1g::kFullDeviceReset);
  EXPECT_EQ(plain.nic.device_resets, 0u);
  EXPECT_NE(plain.Read(sim::lan1g::kControl) & sim::lan1g::kFullDeviceReset, 0u);
  EXPECT_EQ(plain.Read(sim::lan1g::kStatus) & sim::lan1g::kFullDeviceResetDone, 0u);
}

TEST(Lan1gServerLink, StatusBits12And13AreThe2500BitsOnlyWithTheFeature) {
  Device d(sim::Lan1gPersonality::kGeneric);
  d.nic.bus.wide = true;
  d.nic.bus.pci_x = true;
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override),
            sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override)
      << "the bus bits without the feature";
  d.nic.features.status_2500 = true;
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override), 0u);
  d.nic.rate_2500.part = true;
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override),
            sim::lan1g::kStatus2500Part);
  d.nic.rate_2500.override = true;
  EXPECT_EQ(d.Read(sim::lan1g::kStatus) & (sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override),
            sim::lan1g::kStatus2500Part | sim::lan1g::kStatus2500Override);
}

TEST(Lan1gServerLink, ServerRegistersStoreAndStuckQueuesKeepTheirEnable) {
  Device d(sim::Lan1gPersonality::kGeneric);
  for (const sim::Register& r : sim::lan1g::kServerLinkRegisters) {
    SCOPED_TRACE(r.name);
    d.Write(r.offset, 0xA5A5A5A5);
    // EEE's status bits (29-31) are the controller's: a write leaves them.
    EXPECT_EQ(d.Read(r.offset), r.offset == sim::lan1g::kEeeControl ? 0x05A5A5A5u : 0xA5A5A5A5u);
  }
  d.Write(sim::lan1g::kRxDescriptorControl + 0x100, 0);
  EXPECT_EQ(d.Read(sim::lan1g::kRxDescriptorControl + 0x100), 0u);
  d.nic.rx_queues_stuck = true;
  EXPECT_EQ(d.Read(sim::lan1g::kRxDescriptorControl + 0x100), sim::lan1g::kRxQueueEnable);
}

}  // namespace
