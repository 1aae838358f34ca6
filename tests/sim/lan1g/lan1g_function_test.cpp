// What the gigabit controller's PCI function offers: its BARs (the MSI-X
// table of the later families), the power state, the configuration I/O
// window, and the description keys that take them away.
#include <gtest/gtest.h>

#include <string>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace {

std::string GigabitAdapter(std::uint16_t device_id, const std::string& keys = "") {
  return "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = " +
         std::to_string(device_id) + "\n" + keys;
}

TEST(Lan1gFunction, DescriptionKeysShapeTheFunction) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::string keys;
    std::uint32_t memory_bar, io_bar, msix_bar;  // 0: missing
    std::uint32_t power_state;
  };
  const Case cases[] = {
      {"a later controller", 0x1190, "", 0xF0000000, 0xE001, 0xF00C0000, 0},
      {"an older one has no MSI-X table", 0x10D0, "", 0xF0000000, 0xE001, 0, 0},
      {"no memory BAR", 0x1190, "memory = false\n", 0, 0xE001, 0xF00C0000, 0},
      {"no I/O BAR", 0x1190, "io = false\n", 0xF0000000, 0, 0xF00C0000, 0},
      {"no MSI-X BAR", 0x1190, "msix = false\n", 0xF0000000, 0xE001, 0, 0},
      {"in D3", 0x1180, "power_state = 3\n", 0xF0000000, 0xE001, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(GigabitAdapter(c.device_id, c.keys), "m.toml"), "");
    const std::uint32_t key = sim::Pci::Key(3, 0, 0);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x10, 4), c.memory_bar);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x18, 4), c.io_bar);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x1C, 4), c.msix_bar);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0xCC, 4) & 0x3, c.power_state);
    if (c.msix_bar != 0) {
      machine.memory.Write(c.msix_bar + 0x10, 0x12345678, 4);
      EXPECT_EQ(machine.memory.Read(c.msix_bar + 0x10, 4), 0x12345678u);
    }
  }
  sim::Machine refused;
  EXPECT_NE(
      refused.LoadDescription(GigabitAdapter(0x1190, "power_state = 4\n"), "m.toml").find("adapter[0].power_state"),
      std::string::npos);
}

TEST(Lan1gFunction, TheConfigurationWindowReachesTheRegisters) {
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(GigabitAdapter(0x1180, works ? "" : "csr_window = false\n"), "m.toml"), "");
    const std::uint32_t key = sim::Pci::Key(3, 0, 0);
    sim::Lan1g* nic = machine.adapter<sim::Lan1g>(key);
    ASSERT_NE(nic, nullptr);
    const std::uint64_t before = nic->registers.Value(0x5200);
    machine.pci().ConfigWrite(key, 0x98, 0x80000000 | 0x5200, 4);
    machine.pci().ConfigWrite(key, 0x9C, 0xA5A5A5A5, 4);
    EXPECT_EQ(nic->registers.Value(0x5200), works ? 0xA5A5A5A5u : before);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x9C, 4), works ? 0xA5A5A5A5u : 0xFFFFFFFFu);
    // Closed, the data dword is a plain configuration dword again.
    machine.pci().ConfigWrite(key, 0x98, 0x5200, 4);
    machine.pci().ConfigWrite(key, 0x9C, 0x11, 4);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x9C, 4), 0x11u);
    EXPECT_EQ(nic->config_window.log.size(), 6u);
  }
}

}  // namespace
