// The 40-gigabit controller model, driven as software drives it (register
// reads and writes), and its kind as a description places it.
#include "lan40g/lan40g_description.h"
#include "sim/devices/lan40g/lan40g.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/description/bar_placement.h"
#include "sim/machine.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/memory.h"
#include "support/admin_ring.h"
#include "support/quilmet_run.h"

namespace {

using lan40g_sim_test::Lan40gEntry;

using sim::Lan40g;

// A model off the machine: its registers reached directly.
class SimLan40gModel : public testing::Test {
 protected:
  void SetUp() override { nic_.SetLogging(false); }

  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_.registers.Write(offset, value, 4); }
  void Wait(std::uint64_t ns) { clock_.AdvanceTo(clock_.Now() + ns); }

  // Every admin-queue register of both sets, written with a marker.
  std::vector<std::uint32_t> QueueRegisters() const {
    std::vector<std::uint32_t> offsets;
    for (const sim::AdminQueueRegisters* set : {&sim::lan40g::kPrimaryQueue, &sim::lan40g::kAlternateQueue}) {
      const auto set_offsets = sim::lan40g::RegistersOf(*set);
      offsets.insert(offsets.end(), set_offsets.begin(), set_offsets.end());
    }
    return offsets;
  }
  void MarkQueueRegisters() {
    for (const std::uint32_t offset : QueueRegisters()) nic_.registers.Set(offset, 0x1F);
  }
  // The registers of both sets that still hold something.
  std::set<std::uint32_t> QueueRegistersHeld() {
    std::set<std::uint32_t> held;
    for (const std::uint32_t offset : QueueRegisters()) {
      if (nic_.registers.Value(offset) != 0) held.insert(offset);
    }
    return held;
  }

  sim::Clock clock_;
  Lan40g nic_{clock_};
};

// What the registers show of a working PF out of reset: the straps, the
// queues the capabilities give, the filter space, the time base.
TEST_F(SimLan40gModel, RegistersShowAWorkingFunction) {
  EXPECT_EQ(Read(sim::lan40g::kNvmStraps), 5u << sim::lan40g::kNvmSizeShift | sim::lan40g::kNvmAutoload);
  EXPECT_EQ(Read(sim::lan40g::kFlashControl) & sim::lan40g::kNvmValid, sim::lan40g::kNvmValid);
  EXPECT_EQ(Read(sim::lan40g::kNvmUnitDone) & sim::lan40g::kCoreResetDone, sim::lan40g::kCoreResetDone);
  EXPECT_EQ(Read(sim::lan40g::kQueueAllocation), sim::lan40g::kQueueValid | 63u << 16 | 0u) << "queues 0-63";
  EXPECT_GE(Read(sim::lan40g::kFilterSpace) & 0xFFFF, 1024u + 512u) << "room for the smallest filter sizes";
  EXPECT_GE(Read(sim::lan40g::kFilterSpace2) & 0x3FFFFFF, 1024u + 512u);
  EXPECT_EQ(Read(sim::lan40g::kPfCount) & 0x1F, 1u);
  EXPECT_EQ(Read(sim::lan40g::kPartitionMode) & 0x2, 0u);
  EXPECT_EQ(Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone, sim::lan40g::kShadowDone)
      << "no access running";

  // Read-only registers keep their value; the set-up registers keep what is written.
  Write(sim::lan40g::kQueueAllocation, 0);
  EXPECT_EQ(Read(sim::lan40g::kQueueAllocation), sim::lan40g::kQueueValid | 63u << 16);
  for (const std::uint32_t offset :
       {sim::lan40g::kProtocolEngine, sim::lan40g::kPfResetPrepare, sim::lan40g::kResetControl,
        sim::lan40g::kPfResetDone, sim::lan40g::kFilterEnable, sim::lan40g::kFilterControl,
        sim::lan40g::kLedPins + 4 * 29, sim::lan40g::kPfQueueMap + 4 * 15, sim::lan40g::kPfQueueMap2,
        sim::lan40g::kPfQueueMap3 + 4, sim::lan40g::kPortControl, sim::lan40g::kPortControl2,
        sim::lan40g::kAutoloadDone}) {
    SCOPED_TRACE(offset);
    Write(offset, 0x5A5A0003);
    EXPECT_EQ(Read(offset), 0x5A5A0003u);
  }
  EXPECT_EQ(nic_.registers.size(), sim::lan40g::kRegisterBytes);
  EXPECT_EQ(Read(sim::lan40g::kRegisterBytes - 4), 0u) << "the last dword: no register";

  // One tick every 2 microseconds of virtual time.
  const std::uint32_t before = Read(sim::lan40g::kTimeBase);
  Wait(18 * sim::kMillisecond);
  EXPECT_EQ(Read(sim::lan40g::kTimeBase) - before, 9000u);
}

// What the switches change, shown again by Apply: the size code, a blank or
// failed NVM, queues from the capabilities, the PF count.
TEST(SimLan40gStraps, SwitchesShowInTheRegisters) {
  sim::Clock clock;
  sim::Lan40gFirmwareSettings firmware = Lan40g::DefaultFirmware();
  firmware.function_caps = {{.id = 0x0041, .number = 16, .physical = 32}, {.id = 0x0063, .number = 1, .physical = 3}};
  Lan40g nic(clock, firmware);
  nic.shadow_size_code = 2;
  nic.nvm_valid = false;
  nic.autoload_ok = false;
  nic.pf_count = 4;
  nic.partitioned = true;
  nic.Apply();
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kNvmStraps, 4), 2u << sim::lan40g::kNvmSizeShift);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kFlashControl, 4) & sim::lan40g::kNvmValid, 0u) << "blank";
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kQueueAllocation, 4), sim::lan40g::kQueueValid | 47u << 16 | 32u);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kPfCount, 4), 4u);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kPartitionMode, 4), 0x2u);
  // The PHY moved to the MDIO port the capabilities name.
  EXPECT_TRUE(nic.mdio.Answers(3));
  EXPECT_FALSE(nic.mdio.Answers(0));
}

// The shadow RAM through its control and data registers: reads, a write,
// addresses past its end, a start that never ends.
TEST_F(SimLan40gModel, ShadowRamWordsThroughTheControlRegister) {
  nic_.shadow_ram[0x2F] = 0xBEEF;
  // A read takes its time: done clears at the start and sets with the word.
  Write(sim::lan40g::kShadowControl, 0x2Fu << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart);
  EXPECT_EQ(Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone, 0u);
  clock_.AdvanceTo(clock_.Now() + nic_.timings.shadow_read_us * sim::kMicrosecond);
  EXPECT_EQ(Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone, sim::lan40g::kShadowDone);
  EXPECT_EQ(Read(sim::lan40g::kShadowData) >> 16, 0xBEEFu);
  nic_.timings.shadow_read_us = 0;  // the reads below end at once
  const auto read = [this](std::uint32_t address) {
    Write(sim::lan40g::kShadowControl, address << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart);
    EXPECT_EQ(Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone, sim::lan40g::kShadowDone);
    return Read(sim::lan40g::kShadowData) >> 16;
  };
  EXPECT_EQ(read(Lan40g::kVersionWord), 0x0440u);
  EXPECT_EQ(read(0x2F), 0xBEEFu);
  EXPECT_EQ(read(16383), 0u) << "the last word of 16384";
  EXPECT_EQ(read(16384), 0xFFFFu) << "past the end";

  Write(sim::lan40g::kShadowData, 0x1234);
  Write(sim::lan40g::kShadowControl,
        0x30u << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart | sim::lan40g::kShadowWrite);
  EXPECT_EQ(nic_.shadow_ram[0x30], 0x1234u);
  Write(sim::lan40g::kShadowControl,
        16384u << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart | sim::lan40g::kShadowWrite);
  EXPECT_EQ(nic_.shadow_ram.size(), 16384u) << "a write past the end goes nowhere";
  Write(sim::lan40g::kShadowControl, 0x31u << sim::lan40g::kShadowAddressShift);
  EXPECT_EQ(nic_.shadow_ram[0x31], 0u) << "nothing without the start bit";

  nic_.timings.shadow_never_done = true;
  Write(sim::lan40g::kShadowControl, 0x18u << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart);
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone, 0u);
}

// A write through the control register runs its time with done clear and
// lands when it is over; a start meanwhile is not taken; a reset drops it;
// a write that never ends never lands, while reads still work.
TEST_F(SimLan40gModel, ShadowRamWritesTakeTheirTimeOrNeverEnd) {
  const auto write = [this](std::uint32_t address, std::uint16_t word) {
    Write(sim::lan40g::kShadowData, word);
    Write(sim::lan40g::kShadowControl,
          address << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart | sim::lan40g::kShadowWrite);
  };
  const auto done = [this] { return (Read(sim::lan40g::kShadowControl) & sim::lan40g::kShadowDone) != 0; };
  nic_.timings.shadow_write_us = 50;
  write(0x30, 0x1234);
  EXPECT_FALSE(done());
  Wait(49 * sim::kMicrosecond);
  EXPECT_FALSE(done());
  EXPECT_EQ(nic_.shadow_ram[0x30], 0u) << "not yet";
  write(0x31, 0x5678);
  Write(sim::lan40g::kShadowControl, 0x18u << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart);
  EXPECT_EQ(Read(sim::lan40g::kShadowData) & 0xFFFF0000, 0u) << "a read while the write runs is not taken";
  Wait(sim::kMicrosecond);
  EXPECT_TRUE(done());
  EXPECT_EQ(nic_.shadow_ram[0x30], 0x1234u);
  EXPECT_EQ(nic_.shadow_ram[0x31], 0u) << "the second start was not taken";

  write(0x32, 0x9ABC);
  nic_.Reset();
  EXPECT_TRUE(done());
  Wait(sim::kMillisecond);
  EXPECT_EQ(nic_.shadow_ram[0x32], 0u) << "dropped by the reset";

  nic_.timings.shadow_write_never = true;
  write(0x33, 0xDEF0);
  Wait(sim::kSecond);
  EXPECT_FALSE(done());
  EXPECT_EQ(nic_.shadow_ram[0x33], 0u);
  Write(sim::lan40g::kShadowControl,
        Lan40g::kVersionWord << sim::lan40g::kShadowAddressShift | sim::lan40g::kShadowStart);
  Wait(nic_.timings.shadow_read_us * sim::kMicrosecond);
  EXPECT_TRUE(done());
  EXPECT_EQ(Read(sim::lan40g::kShadowData) >> 16, 0x0440u) << "reads are as before";
}

// MDIO command words of both clauses through the four ports; a frame to an
// address nothing answers reads all ones.
TEST_F(SimLan40gModel, MdioFramesOfBothClausesReachThePhy) {
  struct Case {
    const char* name;
    std::uint32_t port;
    std::uint32_t command;
    std::uint32_t data;
    std::optional<std::uint32_t> read;  // bits 16-31 after the command
  };
  nic_.phy().Poke(0, 20, 0xABCD);
  const Case cases[] = {
      {"clause 22 read of the identifier", 0, 0x58000000u | 2u << 16, 0, 0x7A1Cu},
      {"the identifier's low half on port 3", 3, 0x58000000u | 3u << 16, 0, 0x0D40u},
      {"clause 22 read of a plain register", 1, 0x58000000u | 20u << 16, 0, 0xABCDu},
      {"clause 22 write", 2, 0x54000000u | 20u << 16, 0x1357, std::nullopt},
      {"and read back", 2, 0x58000000u | 20u << 16, 0, 0x1357u},
      {"clause 22 read where nothing answers", 0, 0x58000000u | 5u << 21 | 2u << 16, 0, 0xFFFFu},
      {"clause 45 address", 0, 0x40000000u | 7u << 16 | 0x3C, 0, std::nullopt},
      {"clause 45 write", 0, 0x44000000u | 7u << 16, 0x0006, std::nullopt},
      {"clause 45 read", 0, 0x4C000000u | 7u << 16, 0, 0x0006u},
      {"clause 45 read where nothing answers", 1, 0x4C000000u | 9u << 21 | 1u << 16, 0, 0xFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(sim::lan40g::MdioData(c.port), c.data);
    Write(sim::lan40g::MdioCommand(c.port), c.command);
    EXPECT_EQ(Read(sim::lan40g::MdioCommand(c.port)) & sim::lan40g::kMdioBusy, 0u);
    if (c.read) EXPECT_EQ(Read(sim::lan40g::MdioData(c.port)) >> 16, *c.read);
  }
  EXPECT_EQ(nic_.phy().Mmd(7, 0x3C), 0x0006u) << "the clause-45 write landed";
}

// Busy for the command's time, for ever with the fault or past the
// commands that complete; a command written while one runs is not taken.
TEST_F(SimLan40gModel, MdioBusyLastsItsTimeOrForEver) {
  constexpr std::uint32_t kRead = 0x58000000u | 2u << 16;
  nic_.timings.mdio_us = 50;
  Write(sim::lan40g::MdioCommand(0), kRead);
  EXPECT_NE(Read(sim::lan40g::MdioCommand(0)) & sim::lan40g::kMdioBusy, 0u);
  Write(sim::lan40g::MdioCommand(0), 0x54000000u | 20u << 16);  // not taken
  EXPECT_EQ(Read(sim::lan40g::MdioCommand(0)), kRead);
  Wait(50 * sim::kMicrosecond);
  EXPECT_EQ(Read(sim::lan40g::MdioCommand(0)), kRead & ~sim::lan40g::kMdioBusy);
  EXPECT_EQ(Read(sim::lan40g::MdioData(0)) >> 16, 0x7A1Cu);
  EXPECT_EQ(nic_.mdio_frames.size(), 0u) << "logging is off";

  // The first command completes, the second never does.
  nic_.timings.mdio_us = 0;
  nic_.mdio_commands_done = 2;  // counting the one above
  Write(sim::lan40g::MdioCommand(1), 0x40000000u | 1u << 16);
  EXPECT_EQ(Read(sim::lan40g::MdioCommand(1)) & sim::lan40g::kMdioBusy, 0u);
  Write(sim::lan40g::MdioCommand(1), 0x4C000000u | 1u << 16);
  Wait(sim::kSecond);
  EXPECT_NE(Read(sim::lan40g::MdioCommand(1)) & sim::lan40g::kMdioBusy, 0u);

  // A reset drops what runs.
  nic_.mdio_commands_done.reset();
  Write(sim::lan40g::kResetTrigger, sim::lan40g::kCoreReset);
  EXPECT_EQ(Read(sim::lan40g::MdioCommand(1)), 0u);
  nic_.timings.mdio_never_done = true;
  Write(sim::lan40g::MdioCommand(2), kRead);
  Wait(sim::kSecond);
  EXPECT_NE(Read(sim::lan40g::MdioCommand(2)) & sim::lan40g::kMdioBusy, 0u);
}

// A PF reset clears both admin-queue register sets at once and reads set
// for its time (or for ever); a core or global reset clears every register,
// shows its own status bit and holds the core-done bit clear for its time.
TEST_F(SimLan40gModel, ResetsClearTheAdminQueuesAndShowTheirBits) {
  struct Case {
    const char* name;
    std::uint32_t trigger;
    std::uint32_t value;
    std::uint32_t busy_register;
    std::uint32_t busy_bits;
    std::uint64_t busy_ns;
  };
  const Case cases[] = {
      {"PF reset", sim::lan40g::kPfReset, sim::lan40g::kPfResetStart, sim::lan40g::kPfReset, sim::lan40g::kPfResetStart,
       100 * sim::kMillisecond},
      {"core reset", sim::lan40g::kResetTrigger, sim::lan40g::kCoreReset, sim::lan40g::kResetStatus, 0x1,
       200 * sim::kMillisecond},
      {"global reset", sim::lan40g::kResetTrigger, sim::lan40g::kGlobalReset, sim::lan40g::kResetStatus, 0x2,
       200 * sim::kMillisecond},
  };
  for (const bool never : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (never ? ", never done" : ""));
      nic_.timings.pf_reset_never = never;
      nic_.timings.reset_never_done = never;
      MarkQueueRegisters();
      Write(sim::lan40g::kLedPins, 0x3000);
      Write(c.trigger, c.value);
      EXPECT_EQ(QueueRegistersHeld(), std::set<std::uint32_t>{});
      EXPECT_EQ(Read(sim::lan40g::kLedPins), c.trigger == sim::lan40g::kPfReset ? 0x3000u : 0u)
          << "a PF reset keeps the other registers";
      EXPECT_EQ(Read(c.busy_register) & 0x3, c.busy_bits);
      const bool core_done_waits = c.trigger == sim::lan40g::kResetTrigger;
      EXPECT_EQ(Read(sim::lan40g::kNvmUnitDone) & sim::lan40g::kCoreResetDone,
                core_done_waits ? 0u : sim::lan40g::kCoreResetDone);
      Wait(c.busy_ns - 1);
      EXPECT_EQ(Read(c.busy_register) & 0x3, c.busy_bits) << "still running";
      Wait(1);
      EXPECT_EQ(Read(c.busy_register) & 0x3, never ? c.busy_bits : 0u);
      EXPECT_EQ(Read(sim::lan40g::kNvmUnitDone) & sim::lan40g::kCoreResetDone,
                never && core_done_waits ? 0u : sim::lan40g::kCoreResetDone);
      nic_.Reset();
    }
  }
  EXPECT_EQ(nic_.pf_resets, 2u);
  EXPECT_EQ(nic_.core_resets, 2u);
  EXPECT_EQ(nic_.global_resets, 2u);
}

// The machine's own reset: every register as out of reset, at once.
TEST_F(SimLan40gModel, MachineResetIsOverAtOnce) {
  MarkQueueRegisters();
  Write(sim::lan40g::kPfReset, sim::lan40g::kPfResetStart);
  nic_.Reset();
  EXPECT_EQ(QueueRegistersHeld(), std::set<std::uint32_t>{});
  EXPECT_EQ(Read(sim::lan40g::kPfReset), 0u);
  EXPECT_EQ(Read(sim::lan40g::kResetStatus), 0u);
  EXPECT_EQ(Read(sim::lan40g::kNvmUnitDone) & sim::lan40g::kCoreResetDone, sim::lan40g::kCoreResetDone);
  EXPECT_EQ(Read(sim::lan40g::kQueueAllocation), sim::lan40g::kQueueValid | 63u << 16) << "the straps shown again";
  EXPECT_EQ(clock_.scheduled(), 0u);
}

// The registers software's register test walks hold what is written, ends
// of each run included; stuck bits keep what they held at the last Apply
// while the register's other bits take writes, and are freed by the next.
TEST_F(SimLan40gModel, TestedRegistersHoldWhatIsWrittenButStuckBits) {
  struct Run {
    std::uint32_t first, count, stride;
  };
  const Run runs[] = {{0x104000, 64, 4}, {0x38000, 3, 0x80}, {0x30000, 64, 4},  {0x30800, 64, 4},
                      {0x31000, 64, 4},  {0x38400, 1, 0},    {0x38500, 1, 0},   {0x35000, 511, 4},
                      {0x3C000, 1536, 4}, {0x3A000, 1536, 4}, {0x38800, 1, 0}};
  for (const Run& run : runs) {
    for (const std::uint32_t offset : {run.first, run.first + (run.count - 1) * run.stride}) {
      SCOPED_TRACE(offset);
      for (const std::uint32_t value : {0x5A5A5A5Au, 0xA5A5A5A5u}) {
        Write(offset, value);
        EXPECT_EQ(Read(offset), value);
      }
    }
  }
  EXPECT_EQ(Read(0x35000 + 4 * 511), 0u) << "no register past the run";

  Write(0x38080, 0x00000F00);
  nic_.stuck_bits = {{0x38080, {.mask = 0x00000F0F, .value = std::nullopt}}};
  nic_.Apply();
  Write(0x38080, 0x5A5A5A5A);
  EXPECT_EQ(Read(0x38080), 0x5A5A5F50u) << "bits 8-11 stuck at 1, bits 0-3 at 0";
  EXPECT_EQ(Read(0x38000), 0xA5A5A5A5u) << "its neighbours untouched";
  nic_.stuck_bits.clear();
  nic_.Apply();
  Write(0x38080, 0x5A5A5A5A);
  EXPECT_EQ(Read(0x38080), 0x5A5A5A5Au);
}

// Both register sets' queues on one firmware, as software programs them:
// a version command answered through each; a PF reset drops a command the
// firmware has taken and not yet written back, and the queue takes new
// ones once programmed again.
TEST(SimLan40gAdminQueues, BothSetsReachTheFirmwareAndResetsDropPendingWork) {
  constexpr std::uint32_t kEntries = 4;
  sim::Clock clock;
  sim::PhysicalMemory memory;
  sim::DmaPool dma{memory};
  Lan40g nic(clock);
  nic.SetLogging(false);
  for (sim::AdminQueue* queue : {&nic.primary_queue(), &nic.alternate_queue()}) queue->memory = &memory;
  const sim::DmaBlock ring = *dma.Allocate(kEntries * 32);
  const sim::DmaBlock events = *dma.Allocate(kEntries * 32);
  const auto program = [&](const sim::AdminQueueRegisters& set) {
    nic.registers.Write(set.send_base_high, static_cast<std::uint32_t>(ring.physical >> 32), 4);
    nic.registers.Write(set.send_base_low, static_cast<std::uint32_t>(ring.physical), 4);
    nic.registers.Write(set.receive_base_high, static_cast<std::uint32_t>(events.physical >> 32), 4);
    nic.registers.Write(set.receive_base_low, static_cast<std::uint32_t>(events.physical), 4);
    nic.registers.Write(set.send_head, 0, 4);
    nic.registers.Write(set.send_tail, 0, 4);
    nic.registers.Write(set.send_length, sim::lan40g::kQueueEnable | kEntries, 4);
    nic.registers.Write(set.receive_length, sim::lan40g::kQueueEnable | kEntries, 4);
  };
  auto* slots = static_cast<std::uint8_t*>(ring.host);
  // A command (by default the versions) in the slot at the tail, sent.
  const auto send = [&](const sim::AdminQueueRegisters& set, std::uint16_t opcode = 0x0001) {
    const auto slot = static_cast<std::uint32_t>(nic.registers.Value(set.send_tail));
    std::uint8_t* d = slots + 32 * slot;
    std::memset(d, 0, 32);
    admin_ring::Put16(d, 0, admin_ring::kDefault);
    admin_ring::Put16(d, 2, opcode);
    nic.registers.Write(set.send_tail, (slot + 1) % kEntries, 4);
    return d;
  };

  for (const sim::AdminQueueRegisters* set : {&sim::lan40g::kPrimaryQueue, &sim::lan40g::kAlternateQueue}) {
    SCOPED_TRACE(set->send_tail);
    program(*set);
    const std::uint8_t* d = send(*set);
    EXPECT_EQ(admin_ring::U16(d, 0) & admin_ring::kDone, admin_ring::kDone);
    EXPECT_EQ(admin_ring::U16(d, 6), 0u);
    EXPECT_EQ(admin_ring::U16(d, 28), nic.firmware().settings.api_major);
    EXPECT_EQ(nic.registers.Value(set->send_head), 1u);
  }

  nic.firmware().settings.nvm_event_ms = 100;
  EXPECT_EQ(admin_ring::U16(send(sim::lan40g::kAlternateQueue, 0x0703), 6), 0u) << "an empty update of the shadow RAM";
  EXPECT_EQ(nic.firmware().pending_events(), 1u);
  nic.primary_queue().writeback_us = 1000;
  const std::uint8_t* pending = send(sim::lan40g::kPrimaryQueue);
  nic.registers.Write(sim::lan40g::kPfReset, sim::lan40g::kPfResetStart, 4);
  EXPECT_EQ(nic.firmware().pending_events(), 0u) << "its completion dropped";
  clock.AdvanceTo(clock.Now() + sim::kSecond);
  EXPECT_EQ(admin_ring::U16(pending, 0), admin_ring::kDefault) << "never written back";
  EXPECT_EQ(nic.registers.Value(sim::lan40g::kPrimaryQueue.send_head), 0u);
  EXPECT_EQ(nic.registers.Value(sim::lan40g::kAlternateQueue.send_length), 0u);

  program(sim::lan40g::kPrimaryQueue);
  const std::uint8_t* again = send(sim::lan40g::kPrimaryQueue);
  clock.AdvanceTo(clock.Now() + sim::kMillisecond);
  EXPECT_EQ(admin_ring::U16(again, 0) & admin_ring::kDone, admin_ring::kDone);
  dma.Free(ring.host);
  dma.Free(events.host);
}

// The per-VF register sets: VFs below the key's count have a queue of their
// own (a command on VF 3's set reaches its handler, never the PF's
// firmware), the rest plain registers; a device reset clears the sets and
// drops a write-back still to come.
TEST(SimLan40gAdminQueues, VfSetsBelowTheCountAreQueuesOfTheirOwn) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(Lan40gEntry(2, 0, "vf_admin_queues = 4\n"), "m.toml"), "");
  Lan40g& nic = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  ASSERT_NE(nic.vf_queue(3), nullptr);
  EXPECT_EQ(nic.vf_queue(4), nullptr);
  const sim::AdminQueueRegisters set = sim::lan40g::VfQueue(3);
  EXPECT_EQ(set.send_length, 0x8180Cu);
  EXPECT_EQ(set.receive_tail, 0x82C0Cu);
  const sim::DmaBlock ring = *machine.dma.Allocate(4 * 32);
  const sim::DmaBlock events = *machine.dma.Allocate(4 * 32);
  nic.registers.Write(set.send_base_high, static_cast<std::uint32_t>(ring.physical >> 32), 4);
  nic.registers.Write(set.send_base_low, static_cast<std::uint32_t>(ring.physical), 4);
  nic.registers.Write(set.receive_base_high, static_cast<std::uint32_t>(events.physical >> 32), 4);
  nic.registers.Write(set.receive_base_low, static_cast<std::uint32_t>(events.physical), 4);
  nic.registers.Write(set.send_length, sim::lan40g::kQueueEnable | 4, 4);
  nic.registers.Write(set.receive_length, sim::lan40g::kQueueEnable | 4, 4);
  EXPECT_TRUE(nic.vf_queue(3)->Running());
  EXPECT_FALSE(nic.vf_queue(2)->Running());

  nic.vf_queue(3)->Handle(0x0801, [](sim::AdminCommand&) { return std::uint16_t{0}; });
  auto* slots = static_cast<std::uint8_t*>(ring.host);
  for (std::uint32_t slot : {0u, 1u}) {
    admin_ring::Put16(slots + 32 * slot, 0, admin_ring::kDefault);
    admin_ring::Put16(slots + 32 * slot, 2, 0x0801);
  }
  nic.registers.Write(set.send_tail, 1, 4);
  EXPECT_EQ(admin_ring::U16(slots, 0) & admin_ring::kDone, admin_ring::kDone);
  EXPECT_EQ(admin_ring::U16(slots, 6), 0u) << "its own handler";
  EXPECT_EQ(nic.registers.Value(set.send_head), 1u);
  EXPECT_EQ(nic.vf_queue(3)->log.size(), 1u);
  EXPECT_TRUE(nic.primary_queue().log.empty());
  EXPECT_EQ(nic.vf_queue(2)->counters.commands, 0u);

  nic.registers.Write(sim::lan40g::VfQueue(255).send_length, 0x1234, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::VfQueue(255).send_length, 4), 0x1234u) << "a plain register";

  nic.vf_queue(3)->writeback_us = 1000;
  nic.registers.Write(set.send_tail, 2, 4);
  EXPECT_EQ(nic.vf_queue(3)->pending(), 1u);
  nic.registers.Write(sim::lan40g::kResetTrigger, sim::lan40g::kGlobalReset, 4);
  EXPECT_EQ(nic.vf_queue(3)->pending(), 0u);
  EXPECT_EQ(nic.registers.Value(set.send_length), 0u);
  EXPECT_EQ(nic.registers.Value(sim::lan40g::VfQueue(255).send_length), 0u);
  machine.clock.AdvanceTo(machine.clock.Now() + sim::kSecond);
  EXPECT_EQ(admin_ring::U16(slots + 32, 0), admin_ring::kDefault) << "never written back";
  machine.dma.Free(ring.host);
  machine.dma.Free(events.host);
}

// The placement: BAR 0 (32 MB) and BAR 1 (32 KB) naturally aligned from
// the 32-bit window, sixteen functions of two devices fitting in it, each
// BAR reaching its model; the sample machine's functions among them.
TEST(SimLan40gPlacement, LargeBarsDecodeNaturallyAlignedFromTheWindow) {
  constexpr std::uint32_t kFunctions = 16;
  std::string description;
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    description += "[[adapter]]\nbus = 2\ndevice = " + std::to_string(i / 8) + "\nfunction = " + std::to_string(i % 8) +
                   "\nmodel = \"lan40g\"\ndevice_id = 0x5900\n";
  }
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(description, "m.toml"), "");
  std::set<std::uint64_t> bars;
  for (std::uint32_t i = 0; i < kFunctions; ++i) {
    const std::uint32_t key = sim::Pci::Key(2, i / 8, i % 8);
    SCOPED_TRACE(i);
    Lan40g* nic = machine.adapter<Lan40g>(key);
    ASSERT_NE(nic, nullptr);
    const std::uint64_t bar0 = machine.pci().ConfigRead(key, 0x10, 4) & ~0xFu;
    const std::uint64_t bar1 = machine.pci().ConfigRead(key, 0x14, 4) & ~0xFu;
    EXPECT_EQ(bar0, sim::description::BarPlacer::kWindow32 + i * 0x4000000u);
    EXPECT_EQ(bar1, bar0 + sim::lan40g::kRegisterBytes);
    bars.insert({bar0, bar1});
    nic->registers.Set(sim::lan40g::kLedPins + 4 * 29, 0x100 + i);
    EXPECT_EQ(machine.memory.Read(bar0 + sim::lan40g::kLedPins + 4 * 29, 4), 0x100u + i);
    machine.memory.Write(bar1 + sim::lan40g::kMsixBytes - 4, 0xC0DE0000 + i, 4);
    EXPECT_EQ(nic->msix()->Read(sim::lan40g::kMsixBytes - 4, 4), 0xC0DE0000u + i) << "the MSI-X window's last dword";
    EXPECT_EQ(machine.pci().ConfigRead(key, machine.pci().Find(key)->FindCapability(0x11) + 2, 2),
              sim::lan40g::kMsixVectors - 1u);
  }
  EXPECT_EQ(bars.size(), 2 * kFunctions);

  sim::Machine sample;
  ASSERT_EQ(test::LoadSampleMachine(sample, "fortygig.toml"), "");
  ASSERT_EQ(sample.adapters().size(), 5u);
  for (const auto& adapter : sample.adapters()) {
    SCOPED_TRACE(adapter->location);
    ASSERT_NE(dynamic_cast<Lan40g*>(adapter.get()), nullptr);
    EXPECT_NE(sample.pci().ConfigRead(adapter->location, 0x10, 4) & ~0xFu, 0u) << "placed";
    EXPECT_NE(sample.pci().ConfigRead(adapter->location, 0x14, 4) & ~0xFu, 0u);
  }
}

// What the keys give the model and its firmware.
TEST(SimLan40gKind, DescriptionKeysShapeTheModel) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "sim_lan40g_kind";
  std::filesystem::create_directories(folder);
  {
    std::ofstream image(folder / "shadow.bin", std::ios::binary);
    image.write("\x34\x12\x78\x56\xBC", 4);
  }
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(
          Lan40gEntry(2, 0,
                      "mac = \"02 11 22 33 44 55\"\n"
                      "firmware = {major = 6, minor = 2, api_major = 1, api_minor = 1, nvm_held_ms = 500, "
                      "nvm_grant_ms = 100, writeback_us = 40, failing_tests = 4, "
                      "return_codes = [{opcode = 0x0212, code = 12}, {opcode = 0x0001, code = 5}]}\n"
                      "capabilities = {function = [{id = 0x41, number = 8, logical = 1, physical = 16}], "
                      "device = [], reported = 9}\n"
                      "switch = {elements = [{type = 19, revision = 1, seid = 512, uplink = 16, downlink = 0}], "
                      "reported = 40}\n"
                      "link = {phy_type = 12, speed = 4, info = 0, an_info = 1, ext_info = 2, phy_types = 0x20006, "
                      "speeds = 0x14}\n"
                      "shadow_ram = {size_code = 1, words = [1, 2, 3], blank = true}\n"
                      "nvm = {read_only = [0x10, 0x3FF, 0x10], completion = \"error\", event_return = 3, "
                      "event_ms = 250, write_us = 5000, write_never = true}\n"
                      "faults = {no_writeback = true, event_error = true, event_datalen = 9, "
                      "writeback_datalen = 7, pf_reset_never = true, reset_never_done = true, "
                      "shadow_never_done = true, mdio_never_done = true, autoload_failed = true}\n"
                      "hmc = {queue_max = 128, fcoe_context_max = 0, tx_size_code = 8, rx_size_code = 6, "
                      "fcoe_context_size_code = 0, fcoe_filter_size_code = 15}\n"
                      "msix = false\n"
                      "vf_admin_queues = 2\n") +
              Lan40gEntry(3, 0, "shadow_ram = {size_code = 0, image = \"shadow.bin\"}\n"),
          (folder / "m.toml").string()),
      "");
  Lan40g& nic = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  const sim::Lan40gFirmwareSettings& firmware = nic.firmware().settings;
  EXPECT_EQ(firmware.mac, (std::array<std::uint8_t, 6>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(firmware.fw_major, 6);
  EXPECT_EQ(firmware.fw_minor, 2);
  EXPECT_EQ(firmware.api_minor, 1);
  EXPECT_EQ(firmware.nvm_held_ms, 500u);
  EXPECT_EQ(firmware.nvm_grant_ms, 100u);
  EXPECT_EQ(firmware.failing_tests, 4);
  EXPECT_EQ(firmware.return_codes, (std::map<std::uint16_t, std::uint16_t>{{0x0212, 12}, {0x0001, 5}}));
  ASSERT_EQ(firmware.function_caps.size(), 1u);
  EXPECT_EQ(firmware.function_caps[0].physical, 16u);
  EXPECT_TRUE(firmware.device_caps.empty());
  EXPECT_EQ(firmware.caps_count, 9u);
  ASSERT_EQ(firmware.switch_elements.size(), 1u);
  EXPECT_EQ(firmware.switch_elements[0].seid, 512);
  EXPECT_EQ(firmware.switch_reported, 40);
  EXPECT_EQ(firmware.link.phy_type, 12);
  EXPECT_EQ(firmware.link.info, 0);
  EXPECT_EQ(firmware.link.ext_info, 2);
  EXPECT_EQ(firmware.abilities.phy_types, 0x20006u);
  EXPECT_EQ(firmware.abilities.speeds, 0x14);
  EXPECT_EQ(firmware.nvm_read_only, (std::set<std::uint32_t>{0x10, 0x3FF}));
  EXPECT_EQ(firmware.nvm_completion, sim::Lan40gNvmCompletion::kErrorEvent);
  EXPECT_EQ(firmware.nvm_event_return, 3);
  EXPECT_EQ(firmware.nvm_event_ms, 250u);
  EXPECT_EQ(nic.timings.shadow_write_us, 5000u);
  EXPECT_TRUE(nic.timings.shadow_write_never);
  for (sim::AdminQueue* queue : {&nic.primary_queue(), &nic.alternate_queue()}) {
    EXPECT_EQ(queue->writeback_us, 40u);
    EXPECT_TRUE(queue->faults.writeback_never);
    EXPECT_TRUE(queue->faults.event_error);
    EXPECT_EQ(queue->faults.event_datalen, 9);
    EXPECT_EQ(queue->faults.datalen, 7);
  }
  EXPECT_TRUE(nic.timings.pf_reset_never && nic.timings.reset_never_done && nic.timings.shadow_never_done &&
              nic.timings.mdio_never_done);
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kNvmStraps, 4), 1u << sim::lan40g::kNvmSizeShift)
      << "size code 1, the autoload failed";
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kFlashControl, 4) & sim::lan40g::kNvmValid, 0u) << "blank";
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kQueueAllocation, 4), sim::lan40g::kQueueValid | 23u << 16 | 16u);
  ASSERT_EQ(nic.shadow_ram.size(), 1024u);
  EXPECT_EQ(nic.shadow_ram[2], 3);
  EXPECT_EQ(nic.shadow_ram[3], 0xFFFF) << "padded";
  EXPECT_EQ(nic.msix(), nullptr);
  EXPECT_NE(nic.vf_queue(1), nullptr);
  EXPECT_EQ(nic.vf_queue(2), nullptr);
  EXPECT_EQ(machine.pci().ConfigRead(sim::Pci::Key(2, 0, 0), 0x14, 4), 0u) << "no BAR 1";
  for (const auto& [offset, value] : std::map<std::uint32_t, std::uint32_t>{{sim::lan40g::kHmcQueueMax, 128},
                                                                            {sim::lan40g::kHmcFcoeContextMax, 0},
                                                                            {sim::lan40g::kHmcTxSize, 8},
                                                                            {sim::lan40g::kHmcRxSize, 6},
                                                                            {sim::lan40g::kHmcFcoeContextSize, 0},
                                                                            {sim::lan40g::kHmcFcoeFilterSize, 15}}) {
    EXPECT_EQ(nic.registers.Read(offset, 4), value) << std::hex << offset;
  }

  Lan40g& other = *machine.adapter<Lan40g>(sim::Pci::Key(3, 0, 0));
  ASSERT_EQ(other.shadow_ram.size(), 512u);
  EXPECT_EQ(other.shadow_ram[0], 0x1234);
  EXPECT_EQ(other.shadow_ram[1], 0x5678);
  EXPECT_EQ(other.firmware().settings.fw_major, Lan40g::DefaultFirmware().fw_major) << "defaults";
  EXPECT_EQ(other.firmware().settings.switch_elements.size(), 3u);
  EXPECT_EQ(other.firmware().settings.nvm_completion, sim::Lan40gNvmCompletion::kEvent);
  EXPECT_TRUE(other.firmware().settings.nvm_read_only.empty());
  EXPECT_EQ(other.timings.shadow_write_us, 0u);
  EXPECT_FALSE(other.timings.shadow_write_never);
  EXPECT_EQ(other.registers.Read(sim::lan40g::kHmcQueueMax, 4), 1536u) << "room for 64 queues of each kind and more";
  EXPECT_EQ(other.registers.Read(sim::lan40g::kHmcTxSize, 4), 7u);
  EXPECT_EQ(other.registers.Read(sim::lan40g::kHmcRxSize, 4), 5u);
  EXPECT_EQ(other.vf_queue(0), nullptr) << "no VF queue unless asked";
  std::filesystem::remove_all(folder);
}

// A malformed entry is refused with the key and what is wrong.
TEST(SimLan40gKind, MalformedKeysAreRefusedClearly) {
  struct Case {
    std::string keys;
    const char* error;
  };
  std::string words = "0";
  for (int i = 0; i < 512; ++i) words += ", 0";
  const Case cases[] = {
      {"mac = \"02 11 22\"\n", "'adapter[0].mac': expected 6 bytes"},
      {"mac = \"zz\"\n", "adapter[0].mac"},
      {"firmware = {major = 70000}\n", "adapter[0].firmware.major"},
      {"firmware = {build = 1}\n", "'adapter[0].firmware.build': unknown key"},
      {"firmware = {return_codes = [{code = 5}]}\n", "opcode': is required"},
      {"firmware = {return_codes = [{opcode = 1, code = 5}, {opcode = 1, code = 6}]}\n", "names an opcode given already"},
      {"capabilities = {function = [{id = 0x41, count = 2}]}\n", "'adapter[0].capabilities.function[0].count': unknown key"},
      {"capabilities = {function = 3}\n", "adapter[0].capabilities.function"},
      {"switch = {elements = [{type = 300}]}\n", "adapter[0].switch.elements[0].type"},
      {"link = {phy_type = -1}\n", "adapter[0].link.phy_type"},
      {"link = {speeds = 256}\n", "adapter[0].link.speeds"},
      {"shadow_ram = {size_code = 8}\n", "adapter[0].shadow_ram.size_code"},
      {"shadow_ram = {size_code = 0, words = [" + words + "]}\n", "more words than the size code's 512"},
      {"shadow_ram = {words = [1], image = \"x.bin\"}\n", "takes an image or words, not both"},
      {"shadow_ram = {image = \"nowhere.bin\"}\n", "adapter[0].shadow_ram.image"},
      {"nvm = {completion = \"late\"}\n", "adapter[0].nvm.completion"},
      {"nvm = {read_only = [1, 65536]}\n", "adapter[0].nvm.read_only[1]"},
      {"nvm = {read_only = 16}\n", "adapter[0].nvm.read_only"},
      {"nvm = {event_return = 0x10000}\n", "adapter[0].nvm.event_return"},
      {"nvm = {event_ms = -1}\n", "adapter[0].nvm.event_ms"},
      {"nvm = {write_never = 1}\n", "adapter[0].nvm.write_never"},
      {"nvm = {erase_ms = 1}\n", "'adapter[0].nvm.erase_ms': unknown key"},
      {"faults = {no_writeback = 1}\n", "adapter[0].faults.no_writeback"},
      {"faults = {sometimes = true}\n", "'adapter[0].faults.sometimes': unknown key"},
      {"hmc = {queue_max = 2049}\n", "adapter[0].hmc.queue_max"},
      {"hmc = {tx_size_code = 16}\n", "adapter[0].hmc.tx_size_code"},
      {"hmc = {rx_size = 5}\n", "'adapter[0].hmc.rx_size': unknown key"},
      {"vf_admin_queues = 257\n", "adapter[0].vf_admin_queues"},
      {"personality = \"orvik\"\n", "'adapter[0].personality': unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(Lan40gEntry(2, 0, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
  }
}

}  // namespace
