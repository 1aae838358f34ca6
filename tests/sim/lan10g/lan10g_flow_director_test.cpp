// The velnik model's flow director: the table initialised some time after a
// control write (or never), the commands that add, remove and query filters
// by hash word and stay busy for some reads (or for ever), the clear-table
// bit, the statistics read to clear, a device reset, and the queue a
// perfect-match filter gives a received frame of its flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "sim/machine.h"

namespace {

using sim::Lan10g;
using sim::Lan10gFdirFilter;
using sim::Lan10gPersonality;

class Lan10gFlowDirectorModel : public ::testing::Test {
 protected:
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_.registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_.registers.Write(offset, value, 4); }
  // A command on a hash word.
  void Command(std::uint32_t hash, std::uint32_t command) {
    Write(sim::lan10g::kFdirHash, hash);
    Write(sim::lan10g::kFdirCommand, command);
  }
  bool Holds(std::uint32_t hash) {
    Command(hash, sim::lan10g::kFdirQuery);
    return (Read(sim::lan10g::kFdirCommand) & sim::lan10g::kFdirValid) != 0;
  }

  sim::Clock clock_;
  Lan10g nic_{clock_, Lan10gPersonality::kVelnik};
  sim::Lan10gFlowDirector& fdir_ = *nic_.flow_director();
};

TEST_F(Lan10gFlowDirectorModel, ControlWriteInitialisesTheTableInItsTime) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> init_us;
    std::uint64_t still_clear_us;  // after the write, bit 3 still reads clear this long
    bool comes;
  };
  const Case cases[] = {
      {"at once", 0, 0, true},
      {"2 ms", 2000, 1999, true},
      {"never", std::nullopt, 60000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fdir_.init_us = c.init_us;
    Command(0x00120034, 0x8809);
    const std::uint64_t start = clock_.Now();
    Write(sim::lan10g::kFdirControl, 0x4A060002 | sim::lan10g::kFdirInitDone);  // software cannot set the bit
    EXPECT_TRUE(fdir_.filters().empty()) << "initialising empties the table";
    clock_.AdvanceTo(start + c.still_clear_us * sim::kMicrosecond);
    if (c.still_clear_us > 0 || !c.comes) EXPECT_EQ(Read(sim::lan10g::kFdirControl), 0x4A060002u);
    clock_.AdvanceTo(start + (c.still_clear_us + 1) * sim::kMicrosecond);
    EXPECT_EQ(Read(sim::lan10g::kFdirControl), c.comes ? 0x4A06000Au : 0x4A060002u);
  }
  // Written again while it initialises: the earlier one's time no longer counts.
  fdir_.init_us = 1000;
  Write(sim::lan10g::kFdirControl, 0);
  clock_.AdvanceTo(clock_.Now() + 600 * sim::kMicrosecond);
  Write(sim::lan10g::kFdirControl, 0);
  clock_.AdvanceTo(clock_.Now() + 600 * sim::kMicrosecond);
  EXPECT_EQ(Read(sim::lan10g::kFdirControl) & sim::lan10g::kFdirInitDone, 0u);
  clock_.AdvanceTo(clock_.Now() + 400 * sim::kMicrosecond);
  EXPECT_EQ(Read(sim::lan10g::kFdirControl) & sim::lan10g::kFdirInitDone, sim::lan10g::kFdirInitDone);
}

TEST_F(Lan10gFlowDirectorModel, CommandsKeepATableOfHashWords) {
  // A perfect filter: its flow first, then the hash word and the command.
  Write(sim::lan10g::kFdirSecondAddress, 0x0200000B);
  Write(sim::lan10g::kFdirFirstAddress, 0x0100000A);
  Write(sim::lan10g::kFdirPorts, 0x5000901F);
  Write(sim::lan10g::kFdirVlanFlex, 0x00000064);
  Command(0x00070123, 0x05098829);
  Command(0x4B0A0555, 0x00098809);  // a signature filter
  Command(0x4B0A0555, 0x000A8809);  // the same hash again replaces it
  EXPECT_EQ(fdir_.filters(), (std::map<std::uint32_t, Lan10gFdirFilter>{
                                 {0x00070123, {.command = 0x05098829,
                                               .first_address = 0x0100000A,
                                               .second_address = 0x0200000B,
                                               .ports = 0x5000901F,
                                               .vlan_flex = 0x64}},
                                 {0x4B0A0555, {.command = 0x000A8809,
                                               .first_address = 0x0100000A,
                                               .second_address = 0x0200000B,
                                               .ports = 0x5000901F,
                                               .vlan_flex = 0x64}}}));
  EXPECT_TRUE(Holds(0x00070123));
  EXPECT_FALSE(Holds(0x00070124)) << "a query clears the bit an earlier one set";
  EXPECT_TRUE(Holds(0x4B0A0555));
  Command(0x00070123, sim::lan10g::kFdirRemove);
  EXPECT_FALSE(Holds(0x00070123));
  EXPECT_EQ(fdir_.filters().size(), 1u);
  Command(0x00070123, sim::lan10g::kFdirRemove);  // removing what is not there changes nothing
  EXPECT_EQ(fdir_.filters().size(), 1u);

  // Bit 8 empties the table; written back clear, it reads clear.
  Write(sim::lan10g::kFdirCommand, Read(sim::lan10g::kFdirCommand) | sim::lan10g::kFdirClearTable);
  EXPECT_TRUE(fdir_.filters().empty());
  Write(sim::lan10g::kFdirCommand, Read(sim::lan10g::kFdirCommand) & ~sim::lan10g::kFdirClearTable);
  EXPECT_EQ(Read(sim::lan10g::kFdirCommand) & (sim::lan10g::kFdirClearTable | sim::lan10g::kFdirOp), 0u);

  nic_.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  Command(0x11, 0x8809);
  nic_.registers.Write(sim::lan10g::kControl, sim::lan10g::kDeviceReset, 4);
  EXPECT_TRUE(fdir_.filters().empty()) << "a device reset empties the table";
}

TEST_F(Lan10gFlowDirectorModel, CommandsStayBusyForTheirReads) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> busy_reads;
    int busy_seen;  // reads that still see bits 0-1 set
  };
  const Case cases[] = {{"prompt", 0, 0}, {"three reads", 3, 3}, {"stuck", std::nullopt, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fdir_.busy_reads = c.busy_reads;
    Command(0x2A, 0x8809);
    for (int i = 0; i < c.busy_seen; ++i) ASSERT_EQ(Read(sim::lan10g::kFdirCommand) & sim::lan10g::kFdirOp, 1u) << i;
    if (c.busy_reads) EXPECT_EQ(Read(sim::lan10g::kFdirCommand), 0x8808u);
    EXPECT_TRUE(fdir_.filters().contains(0x2A)) << "the table changes at the write";
    Write(sim::lan10g::kFdirCommand, 0);
  }
  // A query answers at once; bit 2 is there while bits 0-1 still read set.
  fdir_.busy_reads = 1;
  Command(0x2A, sim::lan10g::kFdirQuery);
  EXPECT_EQ(Read(sim::lan10g::kFdirCommand), sim::lan10g::kFdirValid | sim::lan10g::kFdirQuery);
  EXPECT_EQ(Read(sim::lan10g::kFdirCommand), sim::lan10g::kFdirValid);
}

TEST_F(Lan10gFlowDirectorModel, StatisticsReadToClearAndOnlyVelnikHasIt) {
  for (const std::uint32_t offset :
       {sim::lan10g::kFdirLength, sim::lan10g::kFdirStatistics, sim::lan10g::kFdirStatistics + 12}) {
    nic_.registers.Set(offset, 0x00050003);
    EXPECT_EQ(Read(offset), 0x00050003u);
    EXPECT_EQ(Read(offset), 0u) << offset;
  }
  Write(sim::lan10g::kFdirBucketKey, 0x3DAD14E2);
  EXPECT_EQ(Read(sim::lan10g::kFdirBucketKey), 0x3DAD14E2u);
  for (const Lan10gPersonality other :
       {Lan10gPersonality::kDorran, Lan10gPersonality::kTessal, Lan10gPersonality::kOrvik}) {
    Lan10g nic(clock_, other);
    EXPECT_EQ(nic.flow_director(), nullptr);
    nic.registers.Write(sim::lan10g::kFdirControl, 0x2, 4);
    EXPECT_EQ(nic.registers.Read(sim::lan10g::kFdirControl, 4), 0u);
  }
}

// A TCP/IPv4 frame from 10.0.5.1 port 1029 to 10.0.0.2 port 80, and the
// flow registers of a filter for it.
std::vector<std::uint8_t> TcpFrame(std::uint8_t protocol = 6) {
  std::vector<std::uint8_t> frame(64, 0);
  const std::uint8_t header[] = {0x08, 0x00, 0x45, 0, 0, 50, 0,  0, 0, 0, 64, protocol, 0, 0,
                                 10,   0,    5,    1, 10, 0,  0, 2, 0x04, 0x05, 0, 80};
  std::copy(std::begin(header), std::end(header), frame.begin() + 12);
  return frame;
}

TEST_F(Lan10gFlowDirectorModel, PerfectFilterSteersItsFlowToItsQueue) {
  const auto add = [this](std::uint32_t hash, std::uint32_t flow_type, std::uint32_t queue) {
    Write(sim::lan10g::kFdirSecondAddress, 0x0105000A);
    Write(sim::lan10g::kFdirFirstAddress, 0x0200000A);
    Write(sim::lan10g::kFdirPorts, 80u << 16 | 0x0405);
    Command(hash, 0x8809 | flow_type << 5 | queue << 16);
  };
  Write(sim::lan10g::kFdirControl, 0x4A067F33);  // perfect match
  add(0x10, 2, 5);
  EXPECT_EQ(fdir_.Steer(TcpFrame()), 5u);
  EXPECT_EQ(fdir_.Steer(TcpFrame(17)), std::nullopt) << "another protocol";
  std::vector<std::uint8_t> other = TcpFrame();
  other[29] = 3;  // another source
  EXPECT_EQ(fdir_.Steer(other), std::nullopt);
  const std::vector<std::uint8_t> whole = TcpFrame();
  EXPECT_EQ(fdir_.Steer(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 36)), std::nullopt) << "no ports";

  Write(sim::lan10g::kFdirControl, 0x4A060003);  // signature filters steer nothing here
  add(0x10, 2, 5);
  EXPECT_EQ(fdir_.Steer(TcpFrame()), std::nullopt);
  Write(sim::lan10g::kFdirControl, 0x4A067F30);  // no room given: off
  add(0x10, 2, 5);
  EXPECT_EQ(fdir_.Steer(TcpFrame()), std::nullopt);
}

// The `flow_director` key sets a described velnik's timing; other
// generations and counts out of range are refused.
TEST(Lan10gFlowDirectorKey, SetsTheTimingOfAVelnikOnly) {
  const auto adapter = [](std::uint16_t device_id, const std::string& keys) {
    return "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " +
           std::to_string(device_id) + "\n" + keys;
  };
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(adapter(0x5208, "flow_director = {init_us = 2000, busy_reads = \"never\"}\n"),
                                    (machine.files.cwd / "m.toml").string()),
            "");
  const sim::Lan10gFlowDirector* fdir = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0))->flow_director();
  ASSERT_NE(fdir, nullptr);
  EXPECT_EQ(fdir->init_us, std::optional<std::uint64_t>(2000));
  EXPECT_EQ(fdir->busy_reads, std::nullopt);

  struct Refused {
    std::uint16_t device_id;
    const char* keys;
    const char* error;
  };
  const Refused refused[] = {
      {0x5107, "flow_director = {}\n", "'adapter[0].flow_director': only a velnik"},
      {0x5208, "flow_director = {busy_reads = 1001}\n", "adapter[0].flow_director.busy_reads"},
      {0x5208, "flow_director = {init_us = \"soon\"}\n", "adapter[0].flow_director.init_us"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.keys);
    sim::Machine again;
    const std::string error = again.LoadDescription(adapter(r.device_id, r.keys), (again.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
  }
}

}  // namespace
