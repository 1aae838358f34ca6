// The 10-gigabit controller model, driven as software drives it (register
// reads and writes), and its kind as a description places it.
#include "sim/devices/lan10g/lan10g.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace {

using sim::Lan10g;
using sim::Lan10gPersonality;

// The reads of `offset` that find `bits` as `set` before they change, up
// to `most`; `most` + 1 when they never do.
std::uint32_t ReadsBeforeChange(Lan10g& nic, std::uint32_t offset, std::uint32_t bits, bool set, std::uint32_t most) {
  for (std::uint32_t reads = 0; reads <= most; ++reads) {
    if (((nic.registers.Read(offset, 4) & bits) != 0) != set) return reads;
  }
  return most + 1;
}

TEST(Lan10gModel, GenerationFollowsTheDeviceIdsTypeDigit) {
  struct Case {
    std::uint16_t device_id;
    Lan10gPersonality personality;
    std::uint64_t window;
    std::uint32_t addresses;
    std::uint32_t tx_queues;
  };
  const Case cases[] = {
      {0x5100, Lan10gPersonality::kDorran, 0x20000, 16, 32},  {0x520A, Lan10gPersonality::kVelnik, 0x20000, 128, 128},
      {0x5301, Lan10gPersonality::kVelnik, 0x20000, 128, 128}, {0x54FF, Lan10gPersonality::kTessal, 0x20000, 128, 128},
      {0x5600, Lan10gPersonality::kOrvik, 0x40000, 128, 128},  {0x5701, Lan10gPersonality::kOrvik, 0x40000, 128, 128},
      {0x1234, Lan10gPersonality::kVelnik, 0x20000, 128, 128}, {0x5900, Lan10gPersonality::kVelnik, 0x20000, 128, 128},
  };
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_id);
    EXPECT_EQ(sim::Lan10gPersonalityFor(c.device_id), c.personality);
    Lan10g nic(clock, c.personality);
    EXPECT_EQ(nic.window_bytes(), c.window);
    EXPECT_EQ(nic.registers.size(), c.window);
    EXPECT_EQ(nic.receive_addresses(), c.addresses);
    EXPECT_EQ(nic.transmit_queues(), c.tx_queues);
    // The last receive address and queue have their registers; the next do not.
    // (Dorran's VLAN pool index table, 0xA200-0xA9FF, sits where the later
    // generations keep receive addresses 16 up and their pool bits.)
    EXPECT_TRUE(nic.registers.Holds(sim::lan10g::ReceiveAddress(c.addresses - 1) + 4));
    EXPECT_TRUE(nic.registers.Holds(sim::lan10g::TransmitQueueControl(c.tx_queues - 1)));
    EXPECT_FALSE(nic.registers.Holds(sim::lan10g::TransmitQueueControl(c.tx_queues)));
    EXPECT_EQ(nic.registers.Holds(sim::lan10g::kUnicastTable), c.personality != Lan10gPersonality::kDorran);
    EXPECT_EQ(
        nic.registers.Holds(sim::lan10g::kVlanPoolIndex + 4 * 511) && nic.registers.Holds(sim::lan10g::kResetOptions),
        c.personality == Lan10gPersonality::kDorran);
  }
}

// Status bit 19 clears the given number of reads after a master disable,
// or never; mastering enabled again and a device reset bring it back.
TEST(Lan10gModel, MasterDisableClearsPendingRequestsAfterItsReads) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> reads;
    std::uint32_t seen;  // reads that still see the bit
  };
  const Case cases[] = {{"at once", 0, 0}, {"after three reads", 3, 3}, {"never", std::nullopt, 11}};
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, Lan10gPersonality::kVelnik, {.master_disable_reads = c.reads});
    EXPECT_EQ(ReadsBeforeChange(nic, sim::lan10g::kStatus, sim::lan10g::kMasterEnabled, true, 10), 11u)
        << "set before the disable";
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kMasterDisable, 4);
    EXPECT_EQ(ReadsBeforeChange(nic, sim::lan10g::kStatus, sim::lan10g::kMasterEnabled, true, 10), c.seen);
    nic.registers.Write(sim::lan10g::kControl, 0, 4);
    EXPECT_NE(nic.registers.Read(sim::lan10g::kStatus, 4) & sim::lan10g::kMasterEnabled, 0u) << "enabled again";
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kMasterDisable, 4);
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kMasterDisable | sim::lan10g::kDeviceReset, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kControl, 4), 0u) << "out of reset";
    EXPECT_NE(nic.registers.Read(sim::lan10g::kStatus, 4) & sim::lan10g::kMasterEnabled, 0u) << "after the reset";
    EXPECT_EQ(nic.device_resets, 1u);
  }
}

// Security status bit 0 sets the given number of reads after the receive
// path is disabled, or never, and clears when it is enabled again.
TEST(Lan10gModel, SecurityPathReportsReadyAfterItsReads) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> reads;
    std::uint32_t seen;  // reads that still see it not ready
  };
  const Case cases[] = {{"at once", 0, 0}, {"after two reads", 2, 2}, {"never", std::nullopt, 41}};
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, Lan10gPersonality::kTessal, {.security_ready_reads = c.reads});
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kSecurityStatus, 4), 0u);
    nic.registers.Write(sim::lan10g::kSecurityControl, sim::lan10g::kReceivePathDisable, 4);
    EXPECT_EQ(ReadsBeforeChange(nic, sim::lan10g::kSecurityStatus, sim::lan10g::kSecurityReady, false, 40), c.seen);
    nic.registers.Write(sim::lan10g::kSecurityControl, 0, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kSecurityStatus, 4), 0u) << "enabled again";
  }
}

TEST(Lan10gModel, LinkRegistersShowTheLinkAndThePartner) {
  struct Case {
    const char* name;
    sim::Lan10gLink link;  // as the port came up
    sim::Phy45Partner partner;
    std::uint32_t links, links2, pcs_status, partner_ability, pcs_partner;
  };
  const Case cases[] = {
      {"10 Gb/s", {}, {}, 0xF0000000, 0x40, 0, 0xF0C00, 0x180},
      {"1 Gb/s", {.speed = sim::Lan10gSpeed::k1G}, {.speed = 1000}, 0xE0000000, 0x40, 0x10000, 0x90C00, 0x180},
      {"100 Mb/s", {.speed = sim::Lan10gSpeed::k100M}, {.speed = 100}, 0xD0000000, 0x40, 0, 0x80C00, 0x180},
      {"down", {.up = false}, {.link = false}, 0, 0, 0, 0xC00, 0x180},
      {"a partner that does not negotiate, asymmetric only",
       {.speed = sim::Lan10gSpeed::k1G},
       {.speed = 1000, .autoneg = false, .symmetric_pause = false},
       0x60000000,
       0,
       0,
       0x800,
       0x100},
  };
  sim::Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10g nic(clock, Lan10gPersonality::kVelnik);
    nic.partner = c.partner;
    nic.BootLink(c.link);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kLinks, 4), c.links);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kLinks2, 4), c.links2);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPcsStatus, 4), c.pcs_status);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPartnerAbility, 4), c.partner_ability);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kPcsPartnerAbility, 4), c.pcs_partner);
    nic.registers.Write(sim::lan10g::kLinks, 0, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kLinks, 4), c.links) << "read-only";
  }
}

// Each statistics register reads back what traffic left once, then 0; the
// two generations keep different sets around those they share.
TEST(Lan10gModel, StatisticsClearOnRead) {
  sim::Clock clock;
  for (const Lan10gPersonality personality : {Lan10gPersonality::kDorran, Lan10gPersonality::kOrvik}) {
    Lan10g nic(clock, personality);
    const std::set<std::uint32_t> counters(nic.counters().begin(), nic.counters().end());
    EXPECT_EQ(counters.size(), nic.counters().size()) << "each once";
    const bool first = personality == Lan10gPersonality::kDorran;
    EXPECT_EQ(counters.count(0x0CF60), first ? 1u : 0u);
    EXPECT_EQ(counters.count(0x041A4), first ? 0u : 1u);
    EXPECT_EQ(counters.count(0x01430), first ? 0u : 1u);
    EXPECT_EQ(counters.count(0x06034), first ? 1u : 0u);
    for (const std::uint32_t everywhere : {0x04120u, 0x03FC0u, 0x03FDCu, 0x0CF90u}) {
      EXPECT_EQ(counters.count(everywhere), 1u) << std::hex << everywhere;
    }
    std::uint32_t value = 1;
    for (const std::uint32_t offset : nic.counters()) nic.SetCounter(offset, value++);
    nic.SetCounter(sim::lan10g::kReceiveControl, 0x1234);  // not a counter: left alone
    EXPECT_EQ(nic.registers.Value(sim::lan10g::kReceiveControl), 0u);
    value = 1;
    for (const std::uint32_t offset : nic.counters()) {
      EXPECT_EQ(nic.registers.Read(offset, 4), value++) << std::hex << offset;
      EXPECT_EQ(nic.registers.Read(offset, 4), 0u) << std::hex << offset;
    }
  }
}

TEST(Lan10gModel, InterruptMaskClearAndCauseReadToClear) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kVelnik);
  nic.registers.Write(sim::lan10g::kInterruptMaskSet, 0xFF, 4);
  nic.registers.Write(sim::lan10g::kInterruptMaskClear, 0x0F, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskSet, 4), 0xF0u);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptMaskClear, 4), 0u);
  nic.registers.Set(sim::lan10g::kInterruptCause, 0x5);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptCause, 4), 0x5u);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kInterruptCause, 4), 0u);
}

// SMBI is taken by the read that finds it clear and given back by a 0
// written; one an instance left set reads set until then. SWESMBI is
// software's 1 written, or never, refused.
TEST(Lan10gModel, SoftwareSemaphoreTakenByReadAndWrite) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kVelnik);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4) & sim::lan10g::kSmbi, 0u) << "found clear: taken";
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4) & sim::lan10g::kSmbi, sim::lan10g::kSmbi) << "held";
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, sim::lan10g::kSmbi | sim::lan10g::kSwesmbi, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4), sim::lan10g::kSmbi | sim::lan10g::kSwesmbi)
      << "SWESMBI reads back";
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, 0, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4), 0u) << "given back, then taken again";
  ASSERT_EQ(nic.semaphore_log().size(), 2u);
  EXPECT_EQ(nic.semaphore_log()[0].change, sim::SemaphoreChange::kTakenByRead);
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, 0, 4);

  nic.smbi_left_set = true;
  nic.swesmbi_refused = true;
  nic.Apply();
  for (int read = 0; read < 3; ++read)
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4) & sim::lan10g::kSmbi, sim::lan10g::kSmbi) << read;
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, sim::lan10g::kSwesmbi, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kSoftwareSemaphore, 4), 0u) << "cleared by the write; SWESMBI refused";
}

// Firmware's bit of a resource is its software bit shifted by 5; it holds
// it for its time, waiting while software holds SWESMBI, and software's
// writes leave it.
TEST(Lan10gModel, FirmwareHoldsItsResourcesUnderTheSemaphore) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kTessal);
  static_cast<sim::SwFwSyncFirmware&>(nic.firmware) = {.swfw_hold = 0x408, .swfw_hold_us = 1000};
  nic.Apply();
  // Reads take REGSMP (bit 31), which this leaves aside.
  const auto sync = [&] {
    return nic.registers.Read(sim::lan10g::kSwFwSync, 4) & ~std::uint64_t{sim::lan10g::kRegsmp};
  };
  EXPECT_EQ(sync(), 0x8100u) << "MAC registers and host interface";
  nic.registers.Write(sim::lan10g::kSwFwSync, 0x2, 4);
  EXPECT_EQ(sync(), 0x8102u) << "software's bit beside firmware's";
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, sim::lan10g::kSwesmbi, 4);
  clock.AdvanceTo(clock.Now() + 2 * sim::kMillisecond);
  EXPECT_EQ(sync(), 0x8102u) << "waits for the semaphore";
  nic.registers.Write(sim::lan10g::kSoftwareSemaphore, 0, 4);
  clock.AdvanceTo(clock.Now() + sim::kMillisecond);
  EXPECT_EQ(sync(), 0x2u) << "given back";
  nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  EXPECT_EQ(sync(), 0u) << "out of reset";
}

// A message whose one-dword header says five bytes follow: the header and
// two dwords are taken, and firmware answers 1 in the response byte a
// millisecond later; a device reset drops a command in progress.
TEST(Lan10gModel, HostInterfaceTakesMessagesWithAOneDwordHeader) {
  sim::Clock clock;
  Lan10g nic(clock, Lan10gPersonality::kVelnik);
  const auto send = [&] {
    nic.registers.Write(sim::lan10g::kHostRam, 0x140005DD, 4);
    nic.registers.Write(sim::lan10g::kHostRam + 4, 0x02030400, 4);
    nic.registers.Write(sim::lan10g::kHostRam + 8, 0x00000001, 4);
    nic.registers.Write(sim::lan10g::kHostRam + 12, 0xAB, 4);
    nic.registers.Write(sim::lan10g::kHostControl, sim::lan10g::kHostEnabled | sim::lan10g::kHostCommand, 4);
  };
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostControl, 4), sim::lan10g::kHostEnabled);
  send();
  ASSERT_EQ(nic.host_commands.size(), 1u);
  EXPECT_EQ(nic.host_commands[0].ram, (std::vector<std::uint32_t>{0x140005DD, 0x02030400, 0x00000001}));
  clock.AdvanceTo(clock.Now() + sim::kMillisecond - 1);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostControl, 4), sim::lan10g::kHostEnabled | sim::lan10g::kHostCommand);
  clock.AdvanceTo(clock.Now() + 1);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostControl, 4),
            sim::lan10g::kHostEnabled | sim::lan10g::kHostStatusValid);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostRam, 4), 0x140105DDu);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostRam + sim::lan10g::kHostRamBytes - 4, 4), 0u)
      << "the RAM's last dword";

  send();
  nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  clock.AdvanceTo(clock.Now() + 2 * sim::kMillisecond);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostControl, 4), sim::lan10g::kHostEnabled);
  EXPECT_EQ(nic.registers.Read(sim::lan10g::kHostRam, 4), 0u);
}

std::string Adapter(std::uint32_t bus, std::uint32_t function, std::uint16_t device_id, const std::string& keys = "") {
  return "[[adapter]]\nbus = " + std::to_string(bus) + "\ndevice = 0\nfunction = " + std::to_string(function) +
         "\nmodel = \"lan10g\"\ndevice_id = " + std::to_string(device_id) + "\n" + keys;
}

// What a description gives a function: its BAR, its capabilities'
// configuration words, its station address, LAN function and swap, its
// link and, for two functions of one device, the multi-function header.
TEST(Lan10gKind, DescriptionKeysShapeTheFunction) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(Adapter(3, 0, 0x5100) + Adapter(4, 0, 0x5208, "personality = \"orvik\"\n") +
                                        Adapter(7, 0, 0x520A, "lan_swap = true\nlink = \"1g\"\n") +
                                        Adapter(7, 1, 0x520A, "lan_swap = true\nlink = \"down\"\n"),
                                    "m.toml"),
            "");
  struct Case {
    const char* name;
    std::uint32_t key;
    Lan10gPersonality personality;
    std::uint32_t bar0;
    std::uint32_t msix_word;  // its offset; the word is the vectors less one
    std::uint16_t vectors;
    std::uint32_t lan_id;
    std::uint32_t links;
    std::uint32_t header;
  };
  const Case cases[] = {
      {"dorran", sim::Pci::Key(3, 0, 0), Lan10gPersonality::kDorran, 0xF0000000, 0x62, 19, 0, 0xF0000000, 0},
      {"the personality key", sim::Pci::Key(4, 0, 0), Lan10gPersonality::kOrvik, 0xF0100000, 0x72, 64, 0, 0xF0000000,
       0},
      {"swapped function 0", sim::Pci::Key(7, 0, 0), Lan10gPersonality::kVelnik, 0xF0200000, 0x72, 64, 1, 0xE0000000,
       0x80},
      {"swapped function 1", sim::Pci::Key(7, 0, 1), Lan10gPersonality::kVelnik, 0xF0300000, 0x72, 64, 0, 0, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* nic = machine.adapter<Lan10g>(c.key);
    ASSERT_NE(nic, nullptr);
    EXPECT_EQ(nic->personality, c.personality);
    const sim::Pci& pci = machine.pci();
    EXPECT_EQ(pci.ConfigRead(c.key, 0x08, 4), 0x02000002u) << "class and revision";
    EXPECT_EQ(pci.ConfigRead(c.key, 0x10, 4), c.bar0);
    EXPECT_EQ(pci.ConfigRead(c.key, 0x0E, 1), c.header);
    EXPECT_EQ(pci.ConfigRead(c.key, c.msix_word, 2), c.vectors - 1u);
    EXPECT_EQ(pci.ConfigRead(c.key, 0xB2, 2), nic->pcie_link_status);
    EXPECT_EQ(pci.ConfigRead(c.key, 0xAA, 2) & 0x20, 0u);
    EXPECT_EQ(pci.ConfigRead(c.key, 0xC8, 2) & 0xF, 0u);
    // Through the BAR, as software reaches them.
    EXPECT_EQ((machine.memory.Read(c.bar0 + sim::lan10g::kStatus, 4) & sim::lan10g::kLanId) >> 2, c.lan_id);
    EXPECT_EQ(machine.memory.Read(c.bar0 + sim::lan10g::kLinks, 4), c.links);
    EXPECT_EQ(machine.memory.Read(c.bar0 + sim::lan10g::kFunctionState, 4), c.header != 0 ? sim::lan10g::kLanSwap : 0u);
    const std::uint32_t low = static_cast<std::uint32_t>(machine.memory.Read(c.bar0 + sim::lan10g::kReceiveAddress, 4));
    const std::uint32_t high =
        static_cast<std::uint32_t>(machine.memory.Read(c.bar0 + sim::lan10g::kReceiveAddress + 4, 4));
    EXPECT_EQ(low, 0x101C7A02u) << "02:7A:1C:10";
    EXPECT_EQ(high, sim::lan10g::kAddressValid | (c.key & 0xFF) << 8 | c.key >> 8);
    EXPECT_EQ(machine.memory.Read(c.bar0 + sim::lan10g::kEepromControl, 4) & sim::lan10g::kEepromPresent,
              sim::lan10g::kEepromPresent);
  }

  // The switches of the configuration words show at Apply.
  auto* nic = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
  nic->transactions_pending = true;
  nic->completion_timeout_range = 14;
  nic->msix_vectors = 64;
  nic->Apply();
  const std::uint32_t key = sim::Pci::Key(3, 0, 0);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0xAA, 2) & 0x20, 0x20u);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0xC8, 2) & 0xF, 14u);
  EXPECT_EQ(machine.pci().ConfigRead(key, 0x62, 2), 63u);
}

TEST(Lan10gKind, FirmwareHoldsItsResources) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(Adapter(3, 0, 0x5208, "firmware = {swfw_hold = 0x6, swfw_ms = 250}\n") +
                                        Adapter(4, 0, 0x5208, "firmware = {swfw_hold = 0x1}\n"),
                                    "m.toml"),
            "");
  const auto* timed = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(timed, nullptr);
  EXPECT_EQ(timed->firmware.swfw_hold, 0x6);
  EXPECT_EQ(timed->firmware.swfw_hold_us, 250000u);
  const auto* held = machine.adapter<Lan10g>(sim::Pci::Key(4, 0, 0));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->firmware.swfw_hold, 0x1);
  EXPECT_FALSE(held->firmware.swfw_hold_us.has_value()) << "for ever";
}

// How firmware takes a command, as the description says.
TEST(Lan10gKind, FirmwareHostInterfaceKey) {
  struct Case {
    const char* choice;
    std::uint32_t control;  // 10 ms after a command
    std::uint32_t header;
    std::size_t taken;
  };
  const Case cases[] = {
      {"answers", sim::lan10g::kHostEnabled | sim::lan10g::kHostStatusValid, 0x140105DD, 1},
      {"absent", sim::lan10g::kHostCommand, 0x140005DD, 0},
      {"stays_busy", sim::lan10g::kHostEnabled | sim::lan10g::kHostCommand, 0x140005DD, 1},
      {"no_status", sim::lan10g::kHostEnabled, 0x140105DD, 1},
      {"refuses", sim::lan10g::kHostEnabled | sim::lan10g::kHostStatusValid, 0x140005DD, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(
                  Adapter(3, 0, 0x5208, std::string("firmware = {host_interface = \"") + c.choice + "\"}\n"), "m.toml"),
              "");
    const std::uint64_t bar0 = 0xF0000000;
    machine.memory.Write(bar0 + sim::lan10g::kHostRam, 0x140005DD, 4);
    machine.memory.Write(bar0 + sim::lan10g::kHostControl, sim::lan10g::kHostCommand, 4);
    machine.clock.AdvanceTo(machine.clock.Now() + 10 * sim::kMillisecond);
    EXPECT_EQ(machine.memory.Read(bar0 + sim::lan10g::kHostControl, 4), c.control);
    EXPECT_EQ(machine.memory.Read(bar0 + sim::lan10g::kHostRam, 4), c.header);
    EXPECT_EQ(machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0))->host_commands.size(), c.taken);
  }
}

TEST(Lan10gKind, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char* keys;
    const char* error;
  };
  const Case cases[] = {
      {"personality = \"kelbin\"\n", "adapter[0].personality"},
      {"link = \"40g\"\n", "adapter[0].link"},
      {"lan_swap = 1\n", "adapter[0].lan_swap"},
      {"firmware = {swfw_ms = 10}\n", "'adapter[0].firmware.swfw_ms': needs swfw_hold"},
      {"firmware = {swfw_hold = 0}\n", "adapter[0].firmware.swfw_hold"},
      {"firmware = {patch_ms = 10}\n", "'adapter[0].firmware.patch_ms': unknown key"},
      {"firmware = {host_interface = \"sometimes\"}\n", "adapter[0].firmware.host_interface"},
      {"nvm = {kind = \"microwire\"}\n", "adapter[0].nvm.kind"},
      {"nvm = {kind = \"flash\", page_bytes = 32}\n", "a flash has no serial lines"},
      {"nvm = {kind = \"spi\", words = 256, address_bits = 12}\n", "an SPI part has 8 or 16"},
      {"nvm = {kind = \"spi\"}\nflsw_writes = true\n", "'adapter[0].flsw_writes': needs a flash NVM"},
      {"nvm_faults = {flsw = \"sometimes\"}\n", "adapter[0].nvm_faults.flsw"},
      {"nvm_faults = {flsw = \"error\"}\n", "needs a flash NVM"},
      {"nvm_faults = {update_ms = -1}\n", "adapter[0].nvm_faults.update_ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(Adapter(3, 0, 0x5208, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
