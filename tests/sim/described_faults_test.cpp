// Faults a description switches on in the 10- and 40-gigabit models, met
// through the registers software reads: the link going down and coming back
// at set virtual times, counters that start where the description says,
// register bits stuck at their value, and a bus-master disable whose
// requests never drain; and what the kinds refuse of these keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"

namespace described_faults_test {
namespace {

std::string Entry(std::uint32_t function, const char* model, const char* device_id, const std::string& keys) {
  return "[[adapter]]\nbus = 2\ndevice = 0\nfunction = " + std::to_string(function) + "\nmodel = \"" + model +
         "\"\ndevice_id = " + device_id + "\n" + keys;
}
std::string Lan10gEntry(const std::string& keys) { return Entry(0, "lan10g", "0x5200", keys); }
std::string Lan40gEntry(const std::string& keys, std::uint32_t function = 0) {
  return Entry(function, "lan40g", "0x5900", keys);
}

std::uint32_t Read(sim::RegisterFile& registers, std::uint32_t offset) {
  return static_cast<std::uint32_t>(registers.Read(offset, 4));
}

// Down at 100 us, back at 300 us, down again at 500 us: the link follows
// at each time, and not before.
TEST(DescribedFaults, TheLinkGoesDownAndComesBackAtItsTimes) {
  const std::string changes =
      "link_changes = [{at_us = 100, up = false}, {at_us = 300, up = true}, {at_us = 500, up = false}]\n";
  const struct Case {
    const char* name;
    std::string description;
    bool (*up)(sim::Machine&);
  } kCases[] = {
      {"10-gigabit, as LINKS shows it", Lan10gEntry(changes),
       [](sim::Machine& m) {
         auto& nic = *m.adapter<sim::Lan10g>(sim::Pci::Key(2, 0, 0));
         return (Read(nic.registers, sim::lan10g::kLinks) & sim::lan10g::kLinksUp) != 0;
       }},
      {"40-gigabit, as the link-status answer gives it", Lan40gEntry(changes),
       [](sim::Machine& m) {
         auto& nic = *m.adapter<sim::Lan40g>(sim::Pci::Key(2, 0, 0));
         return (nic.firmware().settings.link.info & sim::kLan40gLinkUp) != 0;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(c.description, "m.toml"), "");
    ASSERT_LT(machine.clock.Now(), 99 * sim::kMicrosecond) << "times count from the machine's start";
    const auto at = [&](std::uint64_t us) {
      machine.clock.AdvanceTo(us * sim::kMicrosecond);
      return c.up(machine);
    };
    EXPECT_TRUE(at(99));
    EXPECT_FALSE(at(100));
    EXPECT_FALSE(at(299));
    EXPECT_TRUE(at(300));
    EXPECT_FALSE(at(500));
  }
}

// A 10-gigabit counter reads its starting value once (read to clear); a
// 40-gigabit one of function 1 holds its 48-bit value on that port's row.
TEST(DescribedFaults, CountersStartWhereTheDescriptionSays) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                Lan10gEntry("counters = [{register = 0x40D0, value = 7}, {register = 0x4000, value = 0xFFFFFFFF}]\n") +
                    "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 1\nmodel = \"lan40g\"\ndevice_id = 0x5900\n"
                    "counters = [{register = 0x3005A0, value = 0x123456789AB}, {register = 0x300080, value = 5}]\n",
                "m.toml"),
            "");
  auto& ten = *machine.adapter<sim::Lan10g>(sim::Pci::Key(2, 0, 0));
  EXPECT_EQ(Read(ten.registers, 0x40D0), 7u);
  EXPECT_EQ(Read(ten.registers, 0x40D0), 0u) << "read to clear";
  EXPECT_EQ(Read(ten.registers, 0x4000), 0xFFFFFFFFu);

  auto& forty = *machine.adapter<sim::Lan40g>(sim::Pci::Key(3, 0, 1));
  ASSERT_EQ(forty.port(), 1u);
  EXPECT_EQ(forty.Counter(0x3005A0), 0x123456789ABu);
  EXPECT_EQ(Read(forty.registers, 0x3005A0 + 8), 0x456789ABu) << "port 1's low dword";
  EXPECT_EQ(Read(forty.registers, 0x3005A4 + 8), 0x123u);
  EXPECT_EQ(Read(forty.registers, 0x3005A0), 0u) << "port 0's row untouched";
  EXPECT_EQ(forty.Counter(0x300080), 5u);
  const std::uint8_t frame[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  forty.CountReceived(frame);
  EXPECT_EQ(forty.Counter(0x3005A0), 0x123456789ABu + 68) << "traffic counts on from there";
}

// The register test's first register with its low byte stuck: writes reach
// the other bits only, and a machine reset leaves the byte as it was; with a
// value the byte reads that from the start, through resets too.
TEST(DescribedFaults, StuckBitsKeepTheirValue) {
  const struct Case {
    const char* stuck;
    std::uint32_t byte;
  } kCases[] = {{"{register = 0x38000, mask = 0xFF}", 0}, {"{register = 0x38000, mask = 0xFF, value = 0xA5}", 0xA5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stuck);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(Lan40gEntry(std::string("stuck_bits = [") + c.stuck + "]\n"), "m.toml"), "");
    auto& nic = *machine.adapter<sim::Lan40g>(sim::Pci::Key(2, 0, 0));
    EXPECT_EQ(Read(nic.registers, 0x38000), c.byte);
    nic.registers.Write(0x38000, 0xFFFFFFFF, 4);
    EXPECT_EQ(Read(nic.registers, 0x38000), 0xFFFFFF00u | c.byte);
    nic.registers.Write(0x38000, 0x5A, 4);
    EXPECT_EQ(Read(nic.registers, 0x38000), c.byte);
    nic.Reset();
    nic.registers.Write(0x38000, 0x1234, 4);
    EXPECT_EQ(Read(nic.registers, 0x38000), 0x1200u | c.byte);
  }
}

// Status bit 19 after the bus-master disable: still set for the reads the
// key gives, or for ever.
TEST(DescribedFaults, BusMasterRequestsDrainAfterTheirReadsOrNever) {
  const struct Case {
    const char* reads;
    std::uint32_t set_reads;  // reads that still see the bit
  } kCases[] = {{"0", 0}, {"3", 3}, {"\"never\"", 1000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reads);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(Lan10gEntry(std::string("master_disable_reads = ") + c.reads + "\n"), "m.toml"),
              "");
    auto& nic = *machine.adapter<sim::Lan10g>(sim::Pci::Key(2, 0, 0));
    nic.registers.Write(sim::lan10g::kControl, sim::lan10g::kMasterDisable, 4);
    std::uint32_t set = 0;
    while (set < 1000 && (Read(nic.registers, sim::lan10g::kStatus) & sim::lan10g::kMasterEnabled) != 0) ++set;
    EXPECT_EQ(set, c.set_reads);
  }
}

TEST(DescribedFaults, TheKindsRefuseWhatTheyCannotTake) {
  const struct Case {
    std::string description;
    const char* error;
  } kCases[] = {
      {Lan10gEntry("link_changes = [{at_us = 5, up = false}, {at_us = 4, up = true}]\n"),
       "'adapter[0].link_changes[1].at_us': comes before the change above it"},
      {Lan40gEntry("link_changes = [{at_us = 5}]\n"), "'adapter[0].link_changes[0]': needs at_us and up"},
      {Lan10gEntry("link_changes = [{at_us = 3600000001, up = true}]\n"), "adapter[0].link_changes[0].at_us"},
      {Lan10gEntry("counters = [{register = 0x8, value = 1}]\n"),
       "'adapter[0].counters[0].register': is no counter of this controller"},
      {Entry(0, "lan10g", "0x5100", "counters = [{register = 0x41A4, value = 1}]\n"),
       "'adapter[0].counters[0].register': is no counter"},
      {Lan10gEntry("counters = [{register = 0x40D0, value = 0x100000000}]\n"),
       "'adapter[0].counters[0].value': does not fit the counter's 32 bits"},
      {Lan40gEntry("counters = [{register = 0x3005A0, value = 0x1000000000000}]\n"),
       "does not fit the counter's 48 bits"},
      {Lan40gEntry("counters = [{register = 0x300080, value = 1}, {register = 0x300080, value = 2}]\n"),
       "'adapter[0].counters[1]': names a register given already"},
      {Lan40gEntry("counters = [{register = 0x300080}]\n"), "needs a register and a value"},
      {Lan40gEntry("stuck_bits = [{register = 0x4, mask = 1}]\n"),
       "'adapter[0].stuck_bits[0].register': is no register of this controller"},
      {Lan40gEntry("stuck_bits = [{register = 0x38002, mask = 1}]\n"), "is no register"},
      {Lan40gEntry("stuck_bits = [{register = 0x8080, mask = 1}]\n"), "is no register"},
      {Lan40gEntry("stuck_bits = [{register = 0x38000, mask = 0x100000000}]\n"), "adapter[0].stuck_bits[0].mask"},
      {Lan40gEntry("stuck_bits = [{register = 0x38000, mask = 0xF0, value = 0x1F}]\n"),
       "'adapter[0].stuck_bits[0].value': sets bits outside the mask"},
      {Lan10gEntry("master_disable_reads = \"soon\"\n"), "adapter[0].master_disable_reads"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.description, "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The engine's registers take stuck bits on a function with the engine.
  sim::Machine machine;
  EXPECT_EQ(machine.LoadDescription(Lan40gEntry("pe = {}\nstuck_bits = [{register = 0x8080, mask = 1}]\n"), "m.toml"),
            "");
}

}  // namespace
}  // namespace described_faults_test
