// The 10-gigabit model's windows (memory BAR 0 with a flash past the
// registers, a dorran's flash BAR, the I/O port pair, the MSI-X table, the
// configuration window of tessal and orvik) and the registers software
// finds when it opens, starts, resets and closes the function.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace {

using sim::Lan10g;
using sim::Lan10gPersonality;

std::string Adapter(std::uint32_t bus, std::uint16_t device_id, const std::string& keys = "") {
  return "[[adapter]]\nbus = " + std::to_string(bus) + "\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " +
         std::to_string(device_id) + "\n" + keys;
}

const std::uint32_t key = sim::Pci::Key(3, 0, 0);

// The function at `key` the keys describe; null when the description fails.
Lan10g* Load(sim::Machine& machine, std::uint16_t device_id, const std::string& keys) {
  const std::string error = machine.LoadDescription(Adapter(3, device_id, keys), "m.toml");
  EXPECT_EQ(error, "");
  return machine.adapter<Lan10g>(key);
}

// BAR n's address as firmware left it (0: none), without its type bits.
std::uint32_t Bar(sim::Machine& machine, std::uint32_t key, int n) {
  const std::uint32_t bar = machine.pci().ConfigRead(key, 0x10 + 4 * n, 4);
  return bar & ((bar & 1) != 0 ? ~0x3u : ~0xFu);
}

TEST(Lan10gKind, WindowsFollowTheKeys) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    const char* keys;
    bool memory;
    bool flash_bar;    // memory BAR 1 (a dorran's flash)
    bool io;
    bool msix;
    std::uint64_t flash_at;  // in BAR 0 past the registers; 0: none there
    std::uint32_t present_register;
    std::uint32_t present;
  };
  const Case cases[] = {
      {"dorran with a flash", 0x5100, "flash_window = 0x10000\n", true, true, true, true, 0, 0, 0},
      {"dorran without", 0x5107, "", true, false, true, true, 0, 0, 0},
      {"velnik with a flash", 0x5208, "flash_window = 0x20000\n", true, false, true, true, 0x20000,
       sim::lan10g::kFlashPresent, sim::lan10g::kFlashShown},
      {"the validation platform, without", 0x52FF, "", true, false, true, true, 0, sim::lan10g::kFlashPresent, 0},
      {"tessal with a flash", 0x5400, "flash_window = 0x1000\n", true, false, true, true, 0x20000,
       sim::lan10g::kFlashPresent, sim::lan10g::kFlashShown},
      {"orvik with a flash", 0x5600, "flash_window = 0x40000\n", true, false, true, true, 0x40000,
       sim::lan10g::kFlashPresentOrvik, sim::lan10g::kFlashShownOrvik},
      {"no memory BAR 0", 0x5400, "memory = false\n", false, false, true, true, 0, sim::lan10g::kFlashPresent, 0},
      {"no I/O or MSI-X BAR", 0x5208, "io = false\nmsix = false\n", true, false, false, false, 0,
       sim::lan10g::kFlashPresent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    Lan10g* nic = Load(machine, c.device_id, c.keys);
    ASSERT_NE(nic, nullptr);
    const std::uint32_t bar0 = Bar(machine, key, 0);
    EXPECT_EQ(bar0 != 0, c.memory);
    EXPECT_EQ(Bar(machine, key, 1) != 0, c.flash_bar);
    EXPECT_EQ(Bar(machine, key, 2) != 0, c.io);
    EXPECT_EQ(Bar(machine, key, 3) != 0, c.msix);
    EXPECT_EQ(machine.pci().ConfigRead(key, 0x18, 4) & 1, c.io ? 1u : 0u) << "an I/O BAR";
    if (c.memory) {
      EXPECT_EQ(machine.memory.Read(bar0 + sim::lan10g::kStatus, 4), nic->registers.Peek(sim::lan10g::kStatus, 4));
      machine.memory.Write(bar0 + sim::lan10g::kInterruptAutoClear, 0x55, 4);
      EXPECT_EQ(nic->registers.Peek(sim::lan10g::kInterruptAutoClear, 4), 0x55u);
    }
    if (c.flash_at != 0) {
      EXPECT_EQ(nic->bar0_bytes(), c.flash_at * 2);
      EXPECT_EQ(machine.memory.Read(bar0 + c.flash_at, 4), 0xFFFFFFFFu) << "erased";
      machine.memory.Write(bar0 + c.flash_at + 8, 0xA5A5A5A5, 4);
      EXPECT_EQ(machine.memory.Read(bar0 + c.flash_at + 8, 4), 0xA5A5A5A5u);
      EXPECT_EQ(nic->registers.Peek(8, 4), nic->registers.Peek(sim::lan10g::kStatus, 4)) << "the registers untouched";
    } else if (c.memory) {
      EXPECT_EQ(nic->bar0_bytes(), nic->window_bytes());
    }
    if (c.flash_bar) {
      EXPECT_EQ(machine.memory.Read(Bar(machine, key, 1) + 0xFFFC, 4), 0xFFFFFFFFu);
      ASSERT_NE(nic->flash_window(), nullptr);
    }
    if (c.present_register != 0) EXPECT_EQ(nic->registers.Read(c.present_register, 4), c.present);
    if (c.io) {
      // The port pair: an offset at 0, the register at 4.
      const auto io = static_cast<std::uint16_t>(Bar(machine, key, 2));
      machine.ports.Out(io, sim::lan10g::kInterruptAutoClear, 4);
      machine.ports.Out(io + Lan10g::kPortData, 0xC0FFEE, 4);
      EXPECT_EQ(nic->registers.Peek(sim::lan10g::kInterruptAutoClear, 4), 0xC0FFEEu);
      machine.ports.Out(io, sim::lan10g::kStatus, 4);
      EXPECT_EQ(machine.ports.In(io + Lan10g::kPortData, 4), nic->registers.Peek(sim::lan10g::kStatus, 4));
    }
    if (c.msix) {
      const std::uint32_t msix = Bar(machine, key, 3);
      machine.memory.Write(msix + Lan10g::kMsixBytes - 4, 0xDEADBEEF, 4);
      EXPECT_EQ(machine.memory.Read(msix + Lan10g::kMsixBytes - 4, 4), 0xDEADBEEFu);
      EXPECT_EQ(nic->msix_table()->Read(Lan10g::kMsixBytes - 4, 4), 0xDEADBEEFu);
    } else {
      EXPECT_EQ(nic->msix_table(), nullptr);
    }
  }
}

// Software's test of the configuration window: 0x19 into the word read
// register (a read of word 6 started), its read back done and not started,
// then a read of the word the first one gave plus 2, done as well. Without
// the window, or with a broken one or a read that never ends, it fails.
TEST(Lan10gKind, ConfigurationWindowAnswersTheWindowTest) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    const char* keys;
    bool passes;
  };
  const Case cases[] = {
      {"tessal without memory BAR 0", 0x5400, "memory = false\n", true},
      {"orvik", 0x5600, "", true},
      {"a broken window", 0x5400, "memory = false\ncsr_window = false\n", false},
      {"a word read that never ends", 0x5400, "nvm_faults = {read_never_done = true}\n", false},
      {"velnik, without one", 0x5208, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    Lan10g* nic = Load(machine, c.device_id, c.keys);
    ASSERT_NE(nic, nullptr);
    std::vector<std::uint16_t> words(64);
    for (std::uint16_t i = 0; i < words.size(); ++i) words[i] = i == 6 ? 0x0010 : 0x0100 + i;
    nic->UseFlash(words);
    nic->Apply();
    sim::Pci& pci = machine.pci();
    auto reg_write = [&](std::uint32_t offset, std::uint32_t value) {
      pci.ConfigWrite(key, 0x98, offset | 0x80000000, 4);
      pci.ConfigWrite(key, 0x9C, value, 4);
    };
    auto reg_read = [&](std::uint32_t offset) {
      pci.ConfigWrite(key, 0x98, offset | 0x80000000, 4);
      return pci.ConfigRead(key, 0x9C, 4);
    };
    auto done = [](std::uint32_t value) { return (value & 0x3) == 0x2; };
    reg_write(sim::lan10g::kEepromRead, 0x19);
    const std::uint32_t first = reg_read(sim::lan10g::kEepromRead);
    bool passes = done(first);
    if (passes) {
      EXPECT_EQ(first >> 16, 0x0010u) << "word 6";
      reg_write(sim::lan10g::kEepromRead, ((first >> 16) + 2) * 4 + 1);
      const std::uint32_t second = reg_read(sim::lan10g::kEepromRead);
      passes = done(second);
      EXPECT_EQ(second >> 16, 0x0100u + 0x12) << "word 0x12";
    }
    EXPECT_EQ(passes, c.passes);
  }
}

// The registers an open, a reset and a close touch, each as software finds it.
TEST(Lan10gModel, RegistersTheLifecycleReaches) {
  sim::Clock clock;
  struct Case {
    const char* name;
    std::optional<std::uint64_t> link_reset_us;
    bool set_after_4us;
    bool set_after_1s;
  };
  const Case cases[] = {{"at once", 0, false, false}, {"after 5 us", 5, true, false}, {"never", std::nullopt, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, Lan10gPersonality::kVelnik, {.link_reset_us = c.link_reset_us});
    const std::uint64_t start = clock.Now();
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kLinkReset, 4);
    clock.AdvanceTo(start + 4 * sim::kMicrosecond);
    EXPECT_EQ((nic.registers.Read(sim::lan10g::kControl, 4) & sim::lan10g::kLinkReset) != 0, c.set_after_4us);
    clock.AdvanceTo(start + sim::kSecond);
    EXPECT_EQ((nic.registers.Read(sim::lan10g::kControl, 4) & sim::lan10g::kLinkReset) != 0, c.set_after_1s);
    EXPECT_EQ(nic.link_restarts, 1u);
  }

  Lan10g nic(clock, Lan10gPersonality::kTessal);
  // The driver-loaded bit, the auto-clear and the further clear register keep what is written.
  for (const std::uint32_t offset :
       {sim::lan10g::kExtendedControl, sim::lan10g::kInterruptAutoClear, sim::lan10g::kInterruptClearMore}) {
    nic.registers.Write(offset, offset == sim::lan10g::kExtendedControl ? sim::lan10g::kDriverLoaded : 0x000FFFFF, 4);
    EXPECT_EQ(nic.registers.Read(offset, 4),
              offset == sim::lan10g::kExtendedControl ? sim::lan10g::kDriverLoaded : 0x000FFFFFu)
        << offset;
  }
  // Mask set adds, mask clear takes away.
  nic.registers.Write(sim::lan10g::kInterruptMaskSet, 0x1, 4);
  nic.registers.Write(sim::lan10g::kInterruptMaskSet, 0x6, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskSet, 4), 0x7u);
  nic.registers.Write(sim::lan10g::kInterruptMaskClear, 0xFFFFFFFF, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskSet, 4), 0u);
  nic.registers.Write(sim::lan10g::kInterruptMaskSet, 0xFFFFFFFF, 4);
  nic.Reset();
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskSet, 4), 0u) << "a device reset masks everything";
  nic.registers.Write(sim::lan10g::kInterruptMaskSet, 0x8, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskSet, 4), 0x8u) << "and forgets the mask before it";

  // Manageability and the semaphore probe follow their switches.
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kManageability, 4), 0u);
  nic.registers.Write(sim::lan10g::kSemaphoreProbe, 0xFFFFFFFF, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSemaphoreProbe, 4), 0u);
  nic.manageability = true;
  nic.probe_writable = true;
  nic.Apply();
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kManageability, 4), 1u);
  nic.registers.Write(sim::lan10g::kSemaphoreProbe, 0xFFFFFFFF, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSemaphoreProbe, 4), 0xFFFFFFFFu);
  nic.Reset();
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kManageability, 4), 1u) << "after a device reset";
}

TEST(Lan10gKind, RegisterKeys) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                Adapter(3, 0x5208, "manageability = true\nuntrusted_semaphores = true\nlink_reset_us = 20\n") +
                    Adapter(4, 0x5208, "link_reset_us = \"never\"\n"),
                "m.toml"),
            "");
  const std::uint32_t bar = 0xF0000000;
  EXPECT_EQ(machine.memory.Read(bar + sim::lan10g::kManageability, 4), 1u);
  machine.memory.Write(bar + sim::lan10g::kSemaphoreProbe, 0x5A5A, 4);
  EXPECT_EQ(machine.memory.Read(bar + sim::lan10g::kSemaphoreProbe, 4), 0x5A5Au);
  for (const std::uint32_t slot : {0xF0000000u, 0xF0100000u}) {
    const std::uint64_t start = machine.clock.Now();
    machine.memory.Write(slot + sim::lan10g::kControl, sim::lan10g::kLinkReset, 4);
    machine.clock.AdvanceTo(start + 20 * sim::kMicrosecond);
    EXPECT_EQ(machine.memory.Read(slot + sim::lan10g::kControl, 4) & sim::lan10g::kLinkReset,
              slot == bar ? 0u : sim::lan10g::kLinkReset)
        << std::hex << slot;
  }
  const std::uint32_t other = 0xF0100000;
  EXPECT_EQ(machine.memory.Read(other + sim::lan10g::kManageability, 4), 0u);
  machine.memory.Write(other + sim::lan10g::kSemaphoreProbe, 0x5A5A, 4);
  EXPECT_EQ(machine.memory.Read(other + sim::lan10g::kSemaphoreProbe, 4), 0u);
}

TEST(Lan10gKind, RefusesBadWindowAndRegisterKeys) {
  struct Case {
    const char* keys;
    const char* error;
  };
  const Case cases[] = {
      {"memory = 0\n", "adapter[0].memory"},
      {"io = \"no\"\n", "adapter[0].io"},
      {"msix = 1\n", "adapter[0].msix"},
      {"csr_window = true\n", "'adapter[0].csr_window': only a tessal or an orvik"},
      {"flash_window = 0x3000\n", "'adapter[0].flash_window': expected a power of two"},
      {"flash_window = 0x80000\n", "adapter[0].flash_window"},
      {"manageability = 1\n", "adapter[0].manageability"},
      {"untrusted_semaphores = \"yes\"\n", "adapter[0].untrusted_semaphores"},
      {"link_reset_us = \"sometimes\"\n", "adapter[0].link_reset_us"},
      {"link_reset_us = -1\n", "adapter[0].link_reset_us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(Adapter(3, 0x5208, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
