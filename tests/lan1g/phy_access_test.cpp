// The PHY register paths against the simulated controller: the MDI control
// command word, its polls, waits and failures; the I2C command register for
// a PHY and for SFP module bytes; the page schemes of the PHY families as
// the MDIO frames they produce; the wake-up and debug windows; the mPHY
// window; and the PHY lock on every road out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_polls.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/operations_guard.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;
namespace reg = sim::lan1g;

// ---- a PHY that remembers: registers by (address, register), every frame ------------
struct Frame {
  bool write;
  std::uint8_t address;
  std::uint8_t reg;
  std::uint16_t value;
  bool operator==(const Frame&) const = default;
};
Frame R(std::uint8_t address, std::uint8_t reg, std::uint16_t value = 0) { return {false, address, reg, value}; }
Frame W(std::uint8_t address, std::uint8_t reg, std::uint16_t value) { return {true, address, reg, value}; }
using Frames = std::vector<Frame>;

void PrintTo(const Frame& frame, std::ostream* os) {
  *os << (frame.write ? "W(" : "R(") << int{frame.address} << ", " << int{frame.reg} << ", 0x" << std::hex
      << frame.value << std::dec << ")";
}

class RecordingPhy final : public sim::MdioDevice {
 public:
  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override {
    const std::uint16_t value = registers[{address, reg}];
    Record(R(address, reg, value));
    return value;
  }
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override {
    registers[{address, reg}] = value;
    Record(W(address, reg, value));
  }
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint16_t> registers;
  Frames frames;
  std::function<void(const Frame&)> seen;  // after each frame: a test's fault switch

 private:
  void Record(const Frame& frame) {
    frames.push_back(frame);
    if (seen) seen(frame);
  }
};

std::uint16_t& Register(RecordingPhy& phy, std::uint8_t address, std::uint8_t reg) {
  return phy.registers[{address, reg}];
}

// ---- the record with its PHY lock: the slots find the counts from the record ----------
struct LockedRecord {
  lan1g_hw hw{};
  int acquires = 0;
  int releases = 0;
  std::int32_t acquire_status = LAN1G_SUCCESS;
};
static_assert(std::is_standard_layout_v<LockedRecord>);

LockedRecord& RecordOf(lan1g_hw* hw) { return *reinterpret_cast<LockedRecord*>(hw); }
std::int32_t CountedAcquire(lan1g_hw* hw) {
  ++RecordOf(hw).acquires;
  return RecordOf(hw).acquire_status;
}
void CountedRelease(lan1g_hw* hw) { ++RecordOf(hw).releases; }

// The adapter's registers are a later controller's with the mPHY window; a
// recording PHY answers at MDIO addresses 1 and 2; the record's PHY lock
// slots count their calls.
class Lan1gPhyAccess : public Lan1gAdapterTest {
 protected:
  Lan1gPhyAccess() : model_(machine_.clock, sim::Lan1gPersonality::kGeneric) {
    UseRegisters(model_.registers);
    model_.features.mphy = true;
    model_.mdio.Attach(1, phy_);
    model_.mdio.Attach(2, phy_);
    record_.hw.back = adapter_;
    record_.hw.hw_addr = 0x1000;
    record_.hw.mac.type = lan1g_lomrey;
    record_.hw.phy.addr = 1;
    record_.hw.phy.ops.acquire = CountedAcquire;
    record_.hw.phy.ops.release = CountedRelease;
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
  }

  lan1g_hw* hw() { return &record_.hw; }
  // The diagnostics alone, without the entry lines.
  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.starts_with("00000040 ")) lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::uint32_t> Written(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : model_.registers.log) {
      if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  std::size_t Reads(std::uint32_t offset) const {
    std::size_t count = 0;
    for (const sim::RegisterAccess& access : model_.registers.log) count += !access.write && access.offset == offset;
    return count;
  }
  std::uint64_t Elapsed(std::uint64_t since) const { return machine_.clock.Now() - since; }

  sim::Lan1g model_;
  RecordingPhy phy_;
  LockedRecord record_;
};

// ---- MDI control -----------------------------------------------------------------------

TEST_F(Lan1gPhyAccess, MdicCommandWordsCarryRegisterAddressAndOpcode) {
  phy_.registers[{2, 2}] = 0x0141;
  hw()->phy.addr = 2;
  std::uint16_t value = 0;
  ASSERT_EQ(lan1g_read_phy_reg_mdic(hw(), 2, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x0141);
  ASSERT_EQ(lan1g_write_phy_reg_mdic(hw(), 4, 0x1234), LAN1G_SUCCESS);
  EXPECT_EQ(Written(reg::kMdiControl), (std::vector<std::uint32_t>{(2u << 16) | (2u << 21) | 0x08000000,
                                                                   0x1234u | (4u << 16) | (2u << 21) | 0x04000000}));
  EXPECT_EQ(phy_.frames, (Frames{R(2, 2, 0x0141), W(2, 4, 0x1234)}));
  EXPECT_TRUE(Diagnostics().empty());
}

struct MdicFailure {
  const char* name;
  void (*arrange)(sim::Lan1g&, lan1g_hw&);
  std::uint32_t reg;
  Lines read_trace;
  Lines write_trace;
};

// The wait that never ends gives up after 20 polls here; its 1920 are
// counted below.
TEST_F(Lan1gPhyAccess, MdicFailuresAreMinusTwoWithTheirText) {
  const test::ScopedRestore<lan1g_poll_counts> polls(lan1g_polls);
  lan1g_polls.mdic = 20;
  const MdicFailure failures[] = {
      {"reply names another register",
       [](sim::Lan1g& m, lan1g_hw&) { m.mdi_wrong_register = true; },
       5,
       {"00000040 lan1g_read_phy_reg_mdic: MDI Read offset error - requested 5, returned 6\n"},
       {"00000040 lan1g_write_phy_reg_mdic: MDI Write offset error - requested 5, returned 6\n"}},
      {"never ready",
       [](sim::Lan1g& m, lan1g_hw&) { m.mdi_ready_after_reads.reset(); },
       5,
       {"00000040 lan1g_read_phy_reg_mdic: MDI Read did not complete\n"},
       {"00000040 lan1g_write_phy_reg_mdic: MDI Write did not complete\n"}},
      {"nothing at the address",
       [](sim::Lan1g&, lan1g_hw& hw) { hw.phy.addr = 6; },
       5,
       {"00000040 lan1g_read_phy_reg_mdic: MDI Error\n"},
       {"00000040 lan1g_write_phy_reg_mdic: MDI Error\n"}},
      // Wider than its field it would reach another PHY or turn into a write.
      {"register past 31",
       [](sim::Lan1g&, lan1g_hw&) {},
       0x400,
       {"00000040 lan1g_read_phy_reg_mdic: MDI register 1024 is out of range\n"},
       {"00000040 lan1g_write_phy_reg_mdic: MDI register 1024 is out of range\n"}},
  };
  for (const MdicFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    sim::Lan1g model(machine_.clock, sim::Lan1gPersonality::kGeneric);
    model.mdio.Attach(1, phy_);
    UseRegisters(model.registers);
    hw()->phy.addr = 1;
    failure.arrange(model, *hw());
    phy_.registers[{1, 5}] = 0xBEEF;
    ClearTrace();
    std::uint16_t value = 0x5555;
    EXPECT_EQ(lan1g_read_phy_reg_mdic(hw(), failure.reg, &value), LAN1G_ERR_PHY);
    EXPECT_EQ(value, 0x5555);
    EXPECT_EQ(Diagnostics(), failure.read_trace);
    ClearTrace();
    EXPECT_EQ(lan1g_write_phy_reg_mdic(hw(), failure.reg, 0x0001), LAN1G_ERR_PHY);
    EXPECT_EQ(Diagnostics(), failure.write_trace);
    if (failure.reg > 31) {
      EXPECT_TRUE(model.registers.log.empty());
    }
  }
  UseRegisters(model_.registers);
}

struct MdicWait {
  const char* name;
  lan1g_mac_type mac;
  lan1g_phy_type phy;
  std::uint8_t revision;
  std::optional<std::uint32_t> busy_reads;
  std::int32_t status;
  std::size_t polls;
  std::uint64_t elapsed_us;  // the waits asked for; device accesses add a little
};

TEST_F(Lan1gPhyAccess, MdicPollsFiftyMicrosecondsApartWithTheWaitsOfPhyAndMac) {
  const MdicWait waits[] = {
      {"ready at the first poll", lan1g_lomrey, lan1g_phy_m88, 5, 0, LAN1G_SUCCESS, 1, 50},
      {"ready at the fourth poll", lan1g_lomrey, lan1g_phy_m88, 5, 3, LAN1G_SUCCESS, 4, 200},
      {"never ready: 1920 polls", lan1g_lomrey, lan1g_phy_m88, 5, std::nullopt, LAN1G_ERR_PHY, 1920, 1920 * 50},
      {"harbold revision 2 waits 10 ms first", lan1g_lomrey, lan1g_phy_harbold, 2, 0, LAN1G_SUCCESS, 1, 10050},
      {"harbold revision 3 does not", lan1g_lomrey, lan1g_phy_harbold, 3, 0, LAN1G_SUCCESS, 1, 50},
      {"strell2lan settles 100 us more", lan1g_strell2lan, lan1g_phy_m88, 5, 0, LAN1G_SUCCESS, 1, 150},
  };
  for (const MdicWait& wait : waits) {
    for (const bool read : {true, false}) {
      SCOPED_TRACE(std::string(wait.name) + (read ? " (read)" : " (write)"));
      hw()->mac.type = wait.mac;
      hw()->phy.type = wait.phy;
      hw()->revision_id = wait.revision;
      model_.mdi_ready_after_reads = wait.busy_reads;
      model_.registers.log.clear();
      std::uint16_t value = 0;
      const std::uint64_t before = machine_.clock.Now();
      EXPECT_EQ(read ? lan1g_read_phy_reg_mdic(hw(), 1, &value) : lan1g_write_phy_reg_mdic(hw(), 1, 7), wait.status);
      EXPECT_EQ(Reads(reg::kMdiControl), wait.polls);
      const std::uint64_t elapsed = Elapsed(before);
      EXPECT_GE(elapsed, wait.elapsed_us * sim::kMicrosecond);
      // Each device access costs a little virtual time of its own.
      EXPECT_LT(elapsed, (wait.elapsed_us + 49 + wait.polls) * sim::kMicrosecond);
    }
  }
}

// ---- I2C: a PHY behind the command register --------------------------------------------

TEST_F(Lan1gPhyAccess, I2cPhyReadsAndWritesSwapTheBytesOfTheRegister) {
  sim::Phy phy(machine_.clock, sim::lan1g_phy::kM88, 0x01410CC2);
  sim::I2cPhy on_i2c(phy);
  ASSERT_TRUE(on_i2c.AttachTo(model_.i2c, 3));
  hw()->phy.addr = 3;
  std::uint16_t value = 0;
  ASSERT_EQ(lan1g_read_phy_reg_i2c(hw(), 2, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x0141);
  EXPECT_EQ(Written(reg::kI2cCommand), (std::vector<std::uint32_t>{(2u << 16) | (3u << 24) | 0x08000000}));

  model_.registers.log.clear();
  ASSERT_EQ(lan1g_write_phy_reg_i2c(hw(), 4, 0x1234), LAN1G_SUCCESS);
  EXPECT_EQ(Written(reg::kI2cCommand), (std::vector<std::uint32_t>{(4u << 16) | (3u << 24) | 0x3412}));
  ASSERT_EQ(lan1g_read_phy_reg_i2c(hw(), 4, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x1234);
}

TEST_F(Lan1gPhyAccess, I2cPhyFailures) {
  std::uint16_t value = 0x5555;
  // Addresses a PHY on the bus cannot have: refused before any access.
  for (const std::uint32_t address : {0u, 8u, 200u}) {
    SCOPED_TRACE(address);
    hw()->phy.addr = address;
    ClearTrace();
    EXPECT_EQ(lan1g_write_phy_reg_i2c(hw(), 4, 0x1234), LAN1G_ERR_CONFIG);
    EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_write_phy_reg_i2c: PHY I2C Address " + std::to_string(address) +
                                    " is out of range.\n"}));
  }
  EXPECT_TRUE(model_.registers.log.empty());

  // Nothing answers at address 5: the error bit.
  hw()->phy.addr = 5;
  ClearTrace();
  EXPECT_EQ(lan1g_read_phy_reg_i2c(hw(), 2, &value), LAN1G_ERR_PHY);
  EXPECT_EQ(lan1g_write_phy_reg_i2c(hw(), 2, 1), LAN1G_ERR_PHY);
  EXPECT_EQ(value, 0x5555);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_read_phy_reg_i2c: I2CCMD Error bit set\n",
                                  "00000040 lan1g_write_phy_reg_i2c: I2CCMD Error bit set\n"}));

  // Never ready: 200 polls 50 us apart.
  model_.i2c_ready_after_reads.reset();
  model_.i2c_ready_us.reset();
  model_.registers.log.clear();
  ClearTrace();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_read_phy_reg_i2c(hw(), 2, &value), LAN1G_ERR_PHY);
  EXPECT_EQ(Reads(reg::kI2cCommand), 200u);
  EXPECT_GE(Elapsed(before), 200 * 50 * sim::kMicrosecond);
  EXPECT_EQ(lan1g_write_phy_reg_i2c(hw(), 2, 1), LAN1G_ERR_PHY);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_read_phy_reg_i2c: I2CCMD Read did not complete\n",
                                  "00000040 lan1g_write_phy_reg_i2c: I2CCMD Write did not complete\n"}));
}

// ---- I2C: SFP module bytes -------------------------------------------------------------

class Lan1gPhyAccessSfp : public Lan1gPhyAccess {
 protected:
  // The command carries the ninth address bit in the bus address field: the
  // module's two halves answer at 0 and 1.
  Lan1gPhyAccessSfp() { sfp_.AttachTo(model_.i2c, 0); }
  static std::vector<std::uint8_t> Image() {
    std::vector<std::uint8_t> image(512);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    return image;
  }
  sim::SfpModule sfp_{Image()};
};

TEST_F(Lan1gPhyAccessSfp, BytesReadAndWrittenAcrossBothHalves) {
  for (const std::uint16_t address :
       {std::uint16_t{0}, std::uint16_t{0x5F}, std::uint16_t{0x100}, std::uint16_t{511}}) {
    SCOPED_TRACE(address);
    std::uint8_t byte = 0;
    ASSERT_EQ(lan1g_read_sfp_data_byte(hw(), address, &byte), LAN1G_SUCCESS);
    EXPECT_EQ(byte, sfp_.Byte(address));
    const std::uint8_t neighbour = sfp_.Byte(address ^ 1);
    ASSERT_EQ(lan1g_write_sfp_data_byte(hw(), address, 0xA5), LAN1G_SUCCESS);
    EXPECT_EQ(sfp_.Byte(address), 0xA5);
    EXPECT_EQ(sfp_.Byte(address ^ 1), neighbour);
  }
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(Lan1gPhyAccessSfp, AWriteIsAReadPhaseThenAWritePhase) {
  ASSERT_EQ(lan1g_write_sfp_data_byte(hw(), 0x20, 0x5A), LAN1G_SUCCESS);
  const std::vector<std::uint32_t> commands = Written(reg::kI2cCommand);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (0x20u << 16) | 0x08000000);
  EXPECT_EQ(commands[1] & 0xFFFF00FF, (0x20u << 16) | 0x5A);
  ASSERT_EQ(model_.i2c_transfers.size(), 2u);
  EXPECT_FALSE(model_.i2c_transfers[0].write);
  EXPECT_TRUE(model_.i2c_transfers[1].write);
}

TEST_F(Lan1gPhyAccessSfp, Failures) {
  std::uint8_t byte = 0x55;
  // Past the 512 bytes: refused, nothing touched.
  EXPECT_EQ(lan1g_read_sfp_data_byte(hw(), 512, &byte), LAN1G_ERR_PHY);
  EXPECT_EQ(lan1g_write_sfp_data_byte(hw(), 0xFFFF, 1), LAN1G_ERR_PHY);
  EXPECT_EQ(byte, 0x55);
  EXPECT_TRUE(model_.registers.log.empty());
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_read_sfp_data_byte: I2CCMD command address exceeds upper limit\n",
                                  "00000040 lan1g_write_sfp_data_byte: I2CCMD command address exceeds upper limit\n"}));

  // The read phase completing on the last of the 200 polls has written
  // nothing yet: not a success.
  model_.i2c_ready_us.reset();
  model_.i2c_ready_after_reads = 199;
  ClearTrace();
  const std::uint8_t before = sfp_.Byte(0x30);
  EXPECT_EQ(lan1g_write_sfp_data_byte(hw(), 0x30, static_cast<std::uint8_t>(before + 1)), LAN1G_ERR_PHY);
  EXPECT_EQ(sfp_.Byte(0x30), before);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_write_sfp_data_byte: I2CCMD Write did not complete\n"}));

  // No module: the read phase ends with the error bit and nothing is written back.
  model_.i2c_ready_us = 100;
  model_.i2c_ready_after_reads.reset();
  model_.i2c.Detach(0);
  model_.i2c.Detach(1);
  model_.registers.log.clear();
  ClearTrace();
  EXPECT_EQ(lan1g_read_sfp_data_byte(hw(), 0x30, &byte), LAN1G_ERR_PHY);
  EXPECT_EQ(lan1g_write_sfp_data_byte(hw(), 0x30, 1), LAN1G_ERR_PHY);
  EXPECT_EQ(Written(reg::kI2cCommand).size(), 2u);  // one read each
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 lan1g_read_sfp_data_byte: I2CCMD Error bit set\n",
                                  "00000040 lan1g_write_sfp_data_byte: I2CCMD Error bit set\n"}));
}

// ---- the page schemes, as MDIO frames -------------------------------------------------

using ReadPath = std::int32_t (*)(lan1g_hw*, std::uint32_t, std::uint16_t*);
using WritePath = std::int32_t (*)(lan1g_hw*, std::uint32_t, std::uint16_t);

struct PagedCase {
  const char* name;
  ReadPath read;
  WritePath write;
  lan1g_phy_type type;
  std::uint32_t offset;
  Frames select;         // frames before the register itself
  std::uint8_t address;  // where the register is reached
  std::uint8_t reg;
  std::uint32_t addr_after;  // `addr` of `phy` afterwards
};

TEST_F(Lan1gPhyAccess, PageSchemesSelectThePageThenReachTheRegister) {
  const PagedCase cases[] = {
      {"m88 keeps five bits", lan1g_read_phy_reg_m88, lan1g_write_phy_reg_m88, lan1g_phy_m88, 0x35, {}, 1, 0x15, 1},
      {"quarn direct", lan1g_read_phy_reg_quarn, lan1g_write_phy_reg_quarn, lan1g_phy_quarn, 15, {}, 1, 15, 1},
      {"quarn paged: the whole offset to 31",
       lan1g_read_phy_reg_quarn,
       lan1g_write_phy_reg_quarn,
       lan1g_phy_quarn3,
       0x2F5B,
       {W(1, 31, 0x2F5B)},
       1,
       0x1B,
       1},
      {"quarn 16 selects too",
       lan1g_read_phy_reg_quarn_locked,
       lan1g_write_phy_reg_quarn_locked,
       lan1g_phy_quarn,
       16,
       {W(1, 31, 16)},
       1,
       16,
       1},
      {"grunde page 0 register 2 at 2, direct",
       lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde,
       lan1g_phy_grunde,
       lan1g_phy_reg(0, 2),
       {},
       2,
       2,
       2},
      {"grunde page 0 register 25 at 1",
       lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde,
       lan1g_phy_grunde,
       lan1g_phy_reg(0, 25),
       {W(1, 31, 0)},
       1,
       25,
       1},
      {"grunde register 31 at 1",
       lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde,
       lan1g_phy_grunde,
       lan1g_phy_reg(3, 31),
       {W(1, 31, 3 << 5)},
       1,
       31,
       1},
      {"grunde page 2 at 2 through 22",
       lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde,
       lan1g_phy_grunde,
       lan1g_phy_reg(2, 16),
       {W(2, 22, 2)},
       2,
       16,
       2},
      {"grunde page 770 at 1 through 31",
       lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde,
       lan1g_phy_grunde,
       lan1g_phy_reg(770, 4),
       {W(1, 31, 770 << 5)},
       1,
       4,
       1},
      {"grunde2 page 2 at 1 through 22",
       lan1g_read_phy_reg_grunde2,
       lan1g_write_phy_reg_grunde2,
       lan1g_phy_grunde,
       lan1g_phy_reg(2, 16),
       {W(1, 22, 2)},
       1,
       16,
       1},
      {"grunde2 page 0 direct",
       lan1g_read_phy_reg_grunde2,
       lan1g_write_phy_reg_grunde2,
       lan1g_phy_grunde,
       lan1g_phy_reg(0, 9),
       {},
       1,
       9,
       1},
      {"dresk page 768 register 16 selects page 0 at 1",
       lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk,
       lan1g_phy_grunde,
       lan1g_phy_reg(768, 16),
       {W(1, 31, 0)},
       1,
       16,
       1},
      {"dresk page 0 register 17 at 2",
       lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk,
       lan1g_phy_grunde,
       lan1g_phy_reg(0, 17),
       {W(1, 31, 0)},
       2,
       17,
       2},
      {"dresk page 0 register 3 direct at 2",
       lan1g_read_phy_reg_dresk_locked,
       lan1g_write_phy_reg_dresk_locked,
       lan1g_phy_grunde,
       lan1g_phy_reg(0, 3),
       {},
       2,
       3,
       2},
      {"dresk page 772 at 1",
       lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk,
       lan1g_phy_kestow,
       lan1g_phy_reg(772, 20),
       {W(1, 31, 772 << 5)},
       1,
       20,
       1},
      {"dresk page form: no select",
       lan1g_read_phy_reg_page_dresk,
       lan1g_write_phy_reg_page_dresk,
       lan1g_phy_grunde,
       lan1g_phy_reg(772, 20),
       {},
       1,
       20,
       1},
      {"dresk debug window at 2: 16/17",
       lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk,
       lan1g_phy_grunde,
       lan1g_phy_reg(5, 3),
       {W(2, 16, 0xA3 & 0x3F)},
       2,
       17,
       2},
      {"kestow debug window at 2: 29/30",
       lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk,
       lan1g_phy_kestow,
       lan1g_phy_reg(5, 3),
       {W(2, 29, 0xA3 & 0x3F)},
       2,
       30,
       2},
      {"wimbrel page in 22",
       lan1g_read_phy_reg_wimbrel,
       lan1g_write_phy_reg_wimbrel,
       lan1g_phy_wimbrel,
       0x20010,
       {W(1, 22, 2)},
       1,
       16,
       1},
      {"wimbrel page 0 selected too",
       lan1g_read_phy_reg_wimbrel,
       lan1g_write_phy_reg_wimbrel,
       lan1g_phy_wimbrel,
       0x1,
       {W(1, 22, 0)},
       1,
       1,
       1},
  };
  for (const PagedCase& paged : cases) {
    SCOPED_TRACE(paged.name);
    hw()->phy.type = paged.type;
    hw()->phy.addr = 1;
    phy_.registers.clear();
    phy_.registers[{paged.address, paged.reg}] = 0x4321;
    phy_.frames.clear();
    std::uint16_t value = 0;
    ASSERT_EQ(paged.read(hw(), paged.offset, &value), LAN1G_SUCCESS);
    // Register 31 is its own page select on some schemes: it reads the page.
    std::uint16_t held = 0x4321;
    for (const Frame& frame : paged.select) {
      if (frame.address == paged.address && frame.reg == paged.reg) held = frame.value;
    }
    Frames expected = paged.select;
    expected.push_back(R(paged.address, paged.reg, held));
    EXPECT_EQ(value, held);
    EXPECT_EQ(phy_.frames, expected);
    EXPECT_EQ(hw()->phy.addr, paged.addr_after);

    hw()->phy.addr = 1;
    phy_.frames.clear();
    ASSERT_EQ(paged.write(hw(), paged.offset, 0x0042), LAN1G_SUCCESS);
    expected = paged.select;
    expected.push_back(W(paged.address, paged.reg, 0x0042));
    EXPECT_EQ(phy_.frames, expected);
  }
}

TEST_F(Lan1gPhyAccess, KestowPowerDownSetsTheDebugRegisterFirst) {
  struct Case {
    const char* name;
    lan1g_phy_type type;
    std::uint32_t revision;
    std::uint16_t data;
    bool debug_first;
  };
  const Case cases[] = {
      {"kestow revision 1, power down", lan1g_phy_kestow, 1, 0x0800, true},
      {"kestow revision 0", lan1g_phy_kestow, 0, 0x0800, false},
      {"kestow, power up", lan1g_phy_kestow, 1, 0x1140, false},
      {"dresk", lan1g_phy_grunde, 1, 0x0800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw()->phy.type = c.type;
    hw()->phy.revision = c.revision;
    phy_.frames.clear();
    ASSERT_EQ(lan1g_write_phy_reg_dresk(hw(), lan1g_phy_reg(0, 0), c.data), LAN1G_SUCCESS);
    Frames expected;
    if (c.debug_first) expected = {W(2, 29, 67 & 0x3F), W(2, 30, 0x7EFF)};
    expected.push_back(W(2, 0, c.data));
    EXPECT_EQ(phy_.frames, expected);
  }
}

// The same schemes against the simulated PHYs of each kind: what a write
// leaves in the PHY's register store, and the read that finds it again.
struct ReachCase {
  const char* name;
  const sim::PhyKind& kind;
  lan1g_phy_type type;
  ReadPath read;
  WritePath write;
  std::uint32_t offset;
  std::uint16_t (*held)(const sim::Phy&);
};

TEST_F(Lan1gPhyAccess, PathsReachTheSimulatedPhysRegisters) {
  const ReachCase cases[] = {
      {"m88", sim::lan1g_phy::kM88, lan1g_phy_m88, lan1g_read_phy_reg_m88, lan1g_write_phy_reg_m88, 0x35,
       [](const sim::Phy& p) { return p.Peek(0, 0x15); }},
      {"quarn", sim::lan1g_phy::kQuarn3, lan1g_phy_quarn3, lan1g_read_phy_reg_quarn, lan1g_write_phy_reg_quarn, 0x2F5B,
       [](const sim::Phy& p) { return p.Peek(0x2F5B >> 5, 0x1B); }},
      {"grunde page 2", sim::lan1g_phy::kGrunde, lan1g_phy_grunde, lan1g_read_phy_reg_grunde, lan1g_write_phy_reg_grunde,
       lan1g_phy_reg(2, 16), [](const sim::Phy& p) { return p.Peek(2, 16, 2); }},
      {"grunde page 0 register 25", sim::lan1g_phy::kGrunde, lan1g_phy_grunde, lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde, lan1g_phy_reg(0, 25), [](const sim::Phy& p) { return p.Peek(0, 25, 1); }},
      {"grunde page 770", sim::lan1g_phy::kGrunde, lan1g_phy_grunde, lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde, lan1g_phy_reg(770, 20), [](const sim::Phy& p) { return p.Peek(770, 20, 1); }},
      {"grunde wake-up register", sim::lan1g_phy::kGrunde, lan1g_phy_grunde, lan1g_read_phy_reg_grunde,
       lan1g_write_phy_reg_grunde, lan1g_phy_reg(800, 0x41), [](const sim::Phy& p) { return p.WakeupRegister(0x41); }},
      {"grunde2 page 2", sim::lan1g_phy::kGrunde2, lan1g_phy_grunde, lan1g_read_phy_reg_grunde2,
       lan1g_write_phy_reg_grunde2, lan1g_phy_reg(2, 16), [](const sim::Phy& p) { return p.Peek(2, 16, 1); }},
      {"dresk page 768 is page 0", sim::lan1g_phy::kDresk, lan1g_phy_grunde, lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk, lan1g_phy_reg(768, 16), [](const sim::Phy& p) { return p.Peek(0, 16, 1); }},
      {"dresk page 772", sim::lan1g_phy::kDresk, lan1g_phy_grunde, lan1g_read_phy_reg_dresk, lan1g_write_phy_reg_dresk,
       lan1g_phy_reg(772, 20), [](const sim::Phy& p) { return p.Peek(772, 20, 1); }},
      {"dresk page 0 at address 2", sim::lan1g_phy::kDresk, lan1g_phy_grunde, lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk, lan1g_phy_reg(0, 20), [](const sim::Phy& p) { return p.Peek(0, 20, 2); }},
      {"dresk debug window", sim::lan1g_phy::kDresk, lan1g_phy_grunde, lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk, lan1g_phy_reg(5, 3), [](const sim::Phy& p) { return p.DebugRegister(0x23); }},
      {"kestow debug window", sim::lan1g_phy::kKestow, lan1g_phy_kestow, lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk, lan1g_phy_reg(5, 3), [](const sim::Phy& p) { return p.DebugRegister(0x23); }},
      {"dresk wake-up register", sim::lan1g_phy::kDresk, lan1g_phy_grunde, lan1g_read_phy_reg_dresk,
       lan1g_write_phy_reg_dresk, lan1g_phy_reg(800, 0x41), [](const sim::Phy& p) { return p.WakeupRegister(0x41); }},
      {"wimbrel page 2", sim::lan1g_phy::kWimbrel, lan1g_phy_wimbrel, lan1g_read_phy_reg_wimbrel,
       lan1g_write_phy_reg_wimbrel, 0x20010, [](const sim::Phy& p) { return p.Peek(2, 16); }},
  };
  for (const ReachCase& reach : cases) {
    SCOPED_TRACE(reach.name);
    sim::Phy phy(machine_.clock, reach.kind, 0x01410C00);
    phy.Poke(769, 17, 0x0031, 1);  // the port control register the wake-up window saves
    model_.mdio.Attach(1, phy);
    model_.mdio.Attach(2, phy);
    hw()->phy.type = reach.type;
    hw()->phy.addr = 1;
    ASSERT_EQ(reach.write(hw(), reach.offset, 0x5AA5), LAN1G_SUCCESS);
    EXPECT_EQ(reach.held(phy), 0x5AA5);
    std::uint16_t value = 0;
    ASSERT_EQ(reach.read(hw(), reach.offset, &value), LAN1G_SUCCESS);
    EXPECT_EQ(value, 0x5AA5);
    EXPECT_EQ(phy.Peek(769, 17, 1), 0x0031);
    EXPECT_EQ(phy.counters().wakeup_refused, 0u);
    model_.mdio.Detach(1);
    model_.mdio.Detach(2);
  }
}

// ---- wake-up registers ------------------------------------------------------------------

constexpr std::uint16_t kPortControlPage = 769 << 5;
constexpr std::uint16_t kWakeupPage = 800 << 5;

TEST_F(Lan1gPhyAccess, WakeupEnableSavesPortControlAndDisableRestoresIt) {
  phy_.registers[{1, 17}] = 0x0033;
  std::uint16_t saved = 0;
  ASSERT_EQ(lan1g_enable_phy_wakeup_reg_access_grunde(hw(), &saved), LAN1G_SUCCESS);
  EXPECT_EQ(saved, 0x0033);
  EXPECT_EQ(phy_.frames,
            (Frames{W(1, 31, kPortControlPage), R(1, 17, 0x0033), W(1, 17, 0x0007), W(1, 31, kWakeupPage)}));
  phy_.frames.clear();
  ASSERT_EQ(lan1g_disable_phy_wakeup_reg_access_grunde(hw(), &saved), LAN1G_SUCCESS);
  EXPECT_EQ(phy_.frames, (Frames{W(1, 31, kPortControlPage), W(1, 17, 0x0033)}));

  phy_.frames.clear();
  EXPECT_EQ(lan1g_enable_phy_wakeup_reg_access_grunde(hw(), nullptr), LAN1G_ERR_PARAM);
  EXPECT_EQ(lan1g_disable_phy_wakeup_reg_access_grunde(hw(), nullptr), LAN1G_ERR_PARAM);
  EXPECT_TRUE(phy_.frames.empty());
}

TEST_F(Lan1gPhyAccess, WakeupRegistersGoThroughTheAddressOpcodeAndDataRegisters) {
  phy_.registers[{1, 17}] = 0x0010;
  phy_.registers[{1, 18}] = 0xCAFE;
  const std::uint32_t offset = lan1g_phy_reg(800, 0x41);  // a register number past 31
  const Frames open = {W(1, 31, kPortControlPage), R(1, 17, 0x0010), W(1, 17, 0x0004), W(1, 31, kWakeupPage)};
  const Frames close = {W(1, 31, kPortControlPage), W(1, 17, 0x0010)};
  for (const ReadPath read : {lan1g_read_phy_reg_grunde, lan1g_read_phy_reg_grunde2, lan1g_read_phy_reg_dresk}) {
    phy_.frames.clear();
    phy_.registers[{1, 17}] = 0x0010;
    std::uint16_t value = 0;
    ASSERT_EQ(read(hw(), offset, &value), LAN1G_SUCCESS);
    EXPECT_EQ(value, 0xCAFE);
    Frames expected = open;
    expected.push_back(W(1, 17, 0x41));
    expected.push_back(R(1, 18, 0xCAFE));
    expected.insert(expected.end(), close.begin(), close.end());
    EXPECT_EQ(phy_.frames, expected);
  }
  // The page form leaves enabling to the caller.
  phy_.frames.clear();
  ASSERT_EQ(lan1g_write_phy_reg_page_dresk(hw(), offset, 0x0101), LAN1G_SUCCESS);
  EXPECT_EQ(phy_.frames, (Frames{W(1, 17, 0x41), W(1, 18, 0x0101)}));
}

TEST_F(Lan1gPhyAccess, AFailedWakeupAccessStillRestoresPortControl) {
  phy_.registers[{1, 17}] = 0x0030;
  // The data register's access fails: its reply names another register.
  phy_.seen = [this](const Frame& frame) { model_.mdi_wrong_register = frame.reg == 18; };
  std::uint16_t value = 0;
  EXPECT_EQ(lan1g_read_phy_reg_grunde(hw(), lan1g_phy_reg(800, 2), &value), LAN1G_ERR_PHY);
  EXPECT_EQ(Register(phy_, 1, 17), 0x0030);
  EXPECT_EQ(record_.acquires, 1);
  EXPECT_EQ(record_.releases, 1);
}

struct WindowFailure {
  const char* name;
  std::uint8_t absent;                                        // an address nothing answers at (0: none)
  bool (*fails)(const Frame& frame);                          // the frame whose reply names another register
  std::int32_t (*run)(lan1g_hw* hw, std::uint16_t* scratch);  // a saved value or the data
  const char* line;
};

TEST_F(Lan1gPhyAccess, WindowFailuresNameTheirStep) {
  const auto never = [](const Frame&) { return false; };
  const WindowFailure failures[] = {
      {"enable: port control page", 1, never,
       [](lan1g_hw* hw, std::uint16_t* saved) { return lan1g_enable_phy_wakeup_reg_access_grunde(hw, saved); },
       "lan1g_enable_phy_wakeup_reg_access_grunde: Could not set Port Control page\n"},
      {"enable: reading 769.17", 0, [](const Frame& f) { return !f.write && f.reg == 17; },
       [](lan1g_hw* hw, std::uint16_t* saved) { return lan1g_enable_phy_wakeup_reg_access_grunde(hw, saved); },
       "lan1g_enable_phy_wakeup_reg_access_grunde: Could not read PHY register 769.17\n"},
      {"enable: writing 769.17", 0, [](const Frame& f) { return f.write && f.reg == 17; },
       [](lan1g_hw* hw, std::uint16_t* saved) { return lan1g_enable_phy_wakeup_reg_access_grunde(hw, saved); },
       "lan1g_enable_phy_wakeup_reg_access_grunde: Could not write PHY register 769.17\n"},
      {"disable: port control page", 1, never,
       [](lan1g_hw* hw, std::uint16_t* saved) { return lan1g_disable_phy_wakeup_reg_access_grunde(hw, saved); },
       "lan1g_disable_phy_wakeup_reg_access_grunde: Could not set Port Control page\n"},
      {"disable: restoring 769.17", 0, [](const Frame& f) { return f.write && f.reg == 17; },
       [](lan1g_hw* hw, std::uint16_t* saved) { return lan1g_disable_phy_wakeup_reg_access_grunde(hw, saved); },
       "lan1g_disable_phy_wakeup_reg_access_grunde: Could not restore PHY register 769.17\n"},
      {"access: enabling", 1, never,
       [](lan1g_hw* hw, std::uint16_t* data) {
         return lan1g_access_phy_wakeup_reg_grunde(hw, lan1g_phy_reg(800, 2), data, true, false);
       },
       "lan1g_access_phy_wakeup_reg_grunde: Could not enable PHY wakeup reg access\n"},
      {"access: address opcode", 0, [](const Frame& f) { return f.write && f.reg == 17; },
       [](lan1g_hw* hw, std::uint16_t* data) {
         return lan1g_access_phy_wakeup_reg_grunde(hw, lan1g_phy_reg(800, 2), data, true, true);
       },
       "lan1g_access_phy_wakeup_reg_grunde: Could not write address opcode to page 800\n"},
      {"access: data", 0, [](const Frame& f) { return f.reg == 18; },
       [](lan1g_hw* hw, std::uint16_t* data) {
         return lan1g_access_phy_wakeup_reg_grunde(hw, lan1g_phy_reg(800, 2), data, false, true);
       },
       "lan1g_access_phy_wakeup_reg_grunde: Could not access PHY reg 800.2\n"},
      {"debug: address port", 2, never,
       [](lan1g_hw* hw, std::uint16_t* data) { return lan1g_access_phy_debug_regs_dresk(hw, 3, data, true); },
       "lan1g_access_phy_debug_regs_dresk: Could not write the Address Offset port register\n"},
      {"debug: data port", 0, [](const Frame& f) { return f.reg == 17; },
       [](lan1g_hw* hw, std::uint16_t* data) { return lan1g_access_phy_debug_regs_dresk(hw, 3, data, true); },
       "lan1g_access_phy_debug_regs_dresk: Could not access the Data port register\n"},
  };
  for (const WindowFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    model_.mdio.Attach(1, phy_);
    model_.mdio.Attach(2, phy_);
    if (failure.absent != 0) model_.mdio.Detach(failure.absent);
    phy_.seen = [this, &failure](const Frame& frame) { model_.mdi_wrong_register = failure.fails(frame); };
    ClearTrace();
    std::uint16_t scratch = 0;
    EXPECT_EQ(failure.run(hw(), &scratch), LAN1G_ERR_PHY);
    const Lines lines = Diagnostics();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("00000040 ") + failure.line), 1);
  }
}

TEST_F(Lan1gPhyAccess, WakeupAccessWarnsWhileGigabitIsEnabledOnStrelllan) {
  hw()->mac.type = lan1g_strelllan;
  for (const std::uint32_t control : {0x00u, 0x40u}) {
    SCOPED_TRACE(control);
    model_.registers.Set(LAN1G_PHY_CTRL, control);
    ClearTrace();
    std::uint16_t value = 0;
    ASSERT_EQ(lan1g_read_phy_reg_grunde(hw(), lan1g_phy_reg(800, 2), &value), LAN1G_SUCCESS);
    const Lines lines = Diagnostics();
    const std::string warning =
        "00000040 lan1g_access_phy_wakeup_reg_grunde: Attempting to access page 800 while gig enabled.\n";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), control == 0 ? 1 : 0);
  }
}

TEST_F(Lan1gPhyAccess, PhyAddressesOfThePages) {
  struct Case {
    std::uint32_t page;
    std::uint32_t reg;
    std::uint32_t grunde;
    std::uint32_t dresk;
  };
  const Case cases[] = {
      {0, 0, 2, 2},   {0, 25, 1, 2},  {1, 25, 2, 2},   {0, 31, 1, 2},  {767, 31, 1, 2},
      {767, 0, 2, 2}, {768, 0, 1, 1}, {769, 17, 1, 1}, {800, 0, 1, 1}, {0xFFFF, 0, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lan1g_phy_address_for_page_grunde(c.page, c.reg), c.grunde) << c.page << "." << c.reg;
    EXPECT_EQ(lan1g_phy_address_for_page_dresk(c.page), c.dresk) << c.page;
  }
}

// ---- the PHY lock ---------------------------------------------------------------------

struct LockedPath {
  const char* name;
  ReadPath read;
  WritePath write;
  bool without_slot_answers_zero;
};
const LockedPath kUnlockedPaths[] = {
    {"m88", lan1g_read_phy_reg_m88, lan1g_write_phy_reg_m88, true},
    {"quarn", lan1g_read_phy_reg_quarn, lan1g_write_phy_reg_quarn, true},
    {"pvln", lan1g_read_pvln_reg, lan1g_write_pvln_reg, true},
    {"grunde", lan1g_read_phy_reg_grunde, lan1g_write_phy_reg_grunde, false},
    {"grunde2", lan1g_read_phy_reg_grunde2, lan1g_write_phy_reg_grunde2, false},
    {"dresk", lan1g_read_phy_reg_dresk, lan1g_write_phy_reg_dresk, false},
    {"wimbrel", lan1g_read_phy_reg_wimbrel, lan1g_write_phy_reg_wimbrel, false},
};

TEST_F(Lan1gPhyAccess, TheLockIsReleasedOnEveryRoadOnceTaken) {
  for (const LockedPath& path : kUnlockedPaths) {
    SCOPED_TRACE(path.name);
    // Success, a failing page select (nothing at address 1 or 2), and a
    // failing register access on its own.
    for (const bool answering : {true, false}) {
      for (const std::uint32_t offset : {lan1g_phy_reg(0, 2), lan1g_phy_reg(770, 20), lan1g_phy_reg(800, 1)}) {
        if (answering) {
          model_.mdio.Attach(1, phy_);
          model_.mdio.Attach(2, phy_);
        } else {
          model_.mdio.Detach(1);
          model_.mdio.Detach(2);
        }
        record_ = LockedRecord{.hw = record_.hw};
        std::uint16_t value = 0;
        (void)path.read(hw(), offset, &value);  // both outcomes count here
        (void)path.write(hw(), offset, 1);
        EXPECT_EQ(record_.acquires, 2);
        EXPECT_EQ(record_.releases, 2);
      }
    }
  }
}

TEST_F(Lan1gPhyAccess, AFailingAcquireIsReturnedAndTouchesNothing) {
  for (const LockedPath& path : kUnlockedPaths) {
    SCOPED_TRACE(path.name);
    record_.acquires = record_.releases = 0;
    record_.acquire_status = LAN1G_ERR_SWFW_SYNC;
    model_.registers.log.clear();
    std::uint16_t value = 0;
    EXPECT_EQ(path.read(hw(), lan1g_phy_reg(770, 20), &value), LAN1G_ERR_SWFW_SYNC);
    EXPECT_EQ(path.write(hw(), lan1g_phy_reg(770, 20), 1), LAN1G_ERR_SWFW_SYNC);
    EXPECT_EQ(record_.acquires, 2);
    EXPECT_EQ(record_.releases, 0);
    EXPECT_TRUE(model_.registers.log.empty());
  }
}

TEST_F(Lan1gPhyAccess, WithoutAnAcquireSlotTheOlderFamiliesAnswerZeroAndTheLaterAccessAnyway) {
  hw()->phy.ops.acquire = nullptr;
  for (const LockedPath& path : kUnlockedPaths) {
    SCOPED_TRACE(path.name);
    model_.registers.log.clear();
    std::uint16_t value = 0x5555;
    EXPECT_EQ(path.read(hw(), lan1g_phy_reg(0, 2), &value), LAN1G_SUCCESS);
    EXPECT_EQ(model_.registers.log.empty(), path.without_slot_answers_zero);
    EXPECT_EQ(record_.releases, 0);
  }
}

TEST_F(Lan1gPhyAccess, LockedFormsLeaveTheLockAlone) {
  const std::pair<ReadPath, WritePath> locked[] = {
      {lan1g_read_phy_reg_quarn_locked, lan1g_write_phy_reg_quarn_locked},
      {lan1g_read_pvln_reg_locked, lan1g_write_pvln_reg_locked},
      {lan1g_read_phy_reg_dresk_locked, lan1g_write_phy_reg_dresk_locked},
      {lan1g_read_phy_reg_page_dresk, lan1g_write_phy_reg_page_dresk},
  };
  for (const auto& [read, write] : locked) {
    std::uint16_t value = 0;
    EXPECT_EQ(read(hw(), lan1g_phy_reg(770, 20), &value), LAN1G_SUCCESS);
    EXPECT_EQ(write(hw(), lan1g_phy_reg(770, 20), 1), LAN1G_SUCCESS);
  }
  EXPECT_EQ(record_.acquires, 0);
  EXPECT_EQ(record_.releases, 0);
}

// ---- mPHY window ------------------------------------------------------------------------

TEST_F(Lan1gPhyAccess, MphyAccessAlwaysEndsWithAccessDisabled) {
  model_.mphy_registers[0x0123] = 0xDEADBEEF;
  for (const std::uint32_t found : {0x80000000u, 0x00000000u}) {
    SCOPED_TRACE(found);
    model_.registers.Set(reg::kMphyControl, found);
    model_.registers.log.clear();
    std::uint32_t value = 0;
    ASSERT_EQ(lan1g_read_phy_reg_mphy(hw(), 0x10123, &value), LAN1G_SUCCESS);
    EXPECT_EQ(value, 0xDEADBEEF);
    std::vector<std::uint32_t> expected;
    if (found != 0) expected.push_back(0xC0000000);
    expected.push_back((found ? 0xC0000000 : 0) | 0x0123);
    expected.push_back(0x80000000);
    EXPECT_EQ(Written(reg::kMphyControl), expected);

    ASSERT_EQ(lan1g_write_phy_reg_mphy(hw(), 0x0456, 0x01020304), LAN1G_SUCCESS);
    EXPECT_EQ(model_.mphy_registers[0x0456], 0x01020304u);
    EXPECT_EQ(Written(reg::kMphyControl).back(), 0x80000000u);
  }
  EXPECT_EQ(model_.mphy_refused, 0u);
}

TEST_F(Lan1gPhyAccess, MphyBusyIsMinusTwo) {
  // Busy for one read after each access: the second read, 20 us later, finds it ready.
  model_.mphy_busy_reads = 1;
  std::uint32_t value = 0;
  ASSERT_EQ(lan1g_read_phy_reg_mphy(hw(), 1, &value), LAN1G_SUCCESS);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_TRUE(lan1g_is_mphy_ready(hw()));
  EXPECT_GE(Elapsed(before), 20 * sim::kMicrosecond);

  // Busy for ever once the window is touched: the access that opened it
  // closes it again before it gives up.
  model_.mphy_busy_reads.reset();
  model_.registers.log.clear();
  EXPECT_EQ(lan1g_read_phy_reg_mphy(hw(), 1, &value), LAN1G_ERR_PHY);
  EXPECT_EQ(Written(reg::kMphyControl), (std::vector<std::uint32_t>{0xC0000000, 0x80000000}));
  EXPECT_NE(model_.registers.Value(reg::kMphyControl) & 0x80000000, 0u);

  // Busy from the start: nothing written.
  model_.registers.log.clear();
  ClearTrace();
  EXPECT_FALSE(lan1g_is_mphy_ready(hw()));
  EXPECT_EQ(Reads(reg::kMphyControl), 2u);
  EXPECT_EQ(lan1g_read_phy_reg_mphy(hw(), 1, &value), LAN1G_ERR_PHY);
  EXPECT_EQ(lan1g_write_phy_reg_mphy(hw(), 1, 1), LAN1G_ERR_PHY);
  EXPECT_TRUE(Written(reg::kMphyControl).empty());
  EXPECT_EQ(Diagnostics(),
            Lines(3, "00000040 lan1g_is_mphy_ready: ERROR READING mPHY control register, phy is busy.\n"));
}

}  // namespace
}  // namespace lan1g_test
