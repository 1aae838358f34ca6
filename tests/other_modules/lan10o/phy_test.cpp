// The lan10o PHY slots against the board's MDIO register and the PHYs on its
// bus: the frames of both clauses, arguments that do not fit a frame,
// completion waits, the PHY identifier, and the bring-up scripts of the
// 10-gigabit firmware PHYs and the gigabit PHY.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/module4/lan10o_phy.h"
#include "adapters/module4/lan10o_phy_bringup.h"
#include "adapters/module4/lan10o_polls.h"
#include "support/lan10o_controller.h"
#include "support/operations_guard.h"

namespace lan10o_phy_test {
namespace {

using Frames = std::vector<std::uint32_t>;
using Script = std::vector<std::tuple<std::uint8_t, std::uint16_t, std::uint16_t>>;  // device, register, value

constexpr std::uint32_t kId0 = 0x11112223;  // the PHY at address 2 (function 0)
constexpr std::uint32_t kId1 = 0x33334445;  // the PHY at address 3 (function 1)
constexpr std::uint32_t kMs = 1000000;

class Lan10oPhy : public test::Lan10oControllerTest {
 protected:
  // A board whose ports carry PHYs of `kind` (and `kind1` on port 1) at
  // addresses 2 and 3, the EEPROM giving `types` (function 0 in the high
  // byte) and `addresses`.
  void FitPhy(std::uint16_t types, const std::string& kind, std::uint32_t functions = 2,
              const std::string& kind1 = "") {
    test::Lan10oBoardSpec spec{.functions = functions, .eeprom = test::Lan10oPhyImage(types, 0x0203)};
    spec.phy[0] = "{ kind = \"" + kind + "\", address = 2, id = " + std::to_string(kId0) + " }";
    spec.phy[1] =
        "{ kind = \"" + (kind1.empty() ? kind : kind1) + "\", address = 3, id = " + std::to_string(kId1) + " }";
    Fit(spec);
  }
  // The frames written to the MDIO register since `from`.
  Frames MdioFrames(std::size_t from) const {
    Frames frames;
    for (const auto& [reg, value] : IndirectWrites(from)) {
      if (reg == LAN10O_IR_MDIO) frames.push_back(value);
    }
    return frames;
  }
  std::size_t Count(std::size_t from, std::uint32_t reg, std::uint32_t value) const {
    const auto writes = IndirectWrites(from);
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), std::pair{reg, value}));
  }
  sim::FirmwarePhy45& Firmware(std::uint32_t f = 0) { return *board().mdio().firmware(f); }
  sim::Phy& Gigabit(std::uint32_t f = 0) { return *board().mdio().gigabit(f); }
  // The writes a firmware PHY took, in order.
  Script Written(std::uint32_t f = 0) {
    Script script;
    const auto& log = Firmware(f).log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].op == sim::Mdio45Op::kWrite) script.emplace_back(log[i].device, log[i].reg, log[i].value);
    }
    return script;
  }
  std::uint64_t Now() const { return machine_.clock.Now(); }
};

// Clause-45 frames: an address frame, then a read or write frame, each
// waited for and acknowledged; device 32 * f + n reaches device n at PHY
// address P | f.
TEST_F(Lan10oPhy, Clause45FramesReachTheDeviceAndAddressTheyName) {
  FitPhy(0x0404, "firmware10g");
  Open(0, test::kLan10oOpenPhy);
  const struct {
    std::uint32_t device, reg;
    Frames frames;
    std::uint16_t value;
  } kReads[] = {
      {1, 2, {0x01060002, 0x31060000}, 0x1111}, {33, 3, {0x01860003, 0x31860000}, 0x4445},  // function 1's PHY
  };
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.device);
    const std::size_t from = LogSize();
    std::uint16_t value = 0;
    ASSERT_EQ(HwlReadPhyRegister16Ex(adapter_, c.device, c.reg, &value), HWL_SUCCESS);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(MdioFrames(from), c.frames);
    EXPECT_EQ(Count(from, LAN10O_IR_MDIO_STATUS, 1), 2u);  // each completion acknowledged
  }
  const std::size_t from = LogSize();
  HwlSetDebugMask(LAN10O_TRACE);
  (void)TakeTrace();
  ASSERT_EQ(HwlWritePhyRegister16Ex(adapter_, 3, 0x26, 0x0E03), HWL_SUCCESS);
  EXPECT_EQ(MdioFrames(from), (Frames{0x010E0026, 0x110E0E03}));
  // A write traces only its two completion waits.
  const std::string wait = "00000800 Entering Function _HwlLan10oCheckPhyInterruptStatus.\n";
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{wait, wait}));
  HwlSetDebugMask(0);
  EXPECT_EQ(Firmware().Peek(3, 0x26), 0x0E03);
  // The plain slots reach device 1.
  ASSERT_EQ(HwlWritePhyRegister16(adapter_, 0xC316, 0x000A), HWL_SUCCESS);
  std::uint16_t value = 0;
  ASSERT_EQ(HwlReadPhyRegister16(adapter_, 0xC316, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x000A);
  EXPECT_EQ(Firmware().Peek(1, 0xC316), 0x000A);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 2);
}

// Clause-22 frames: one frame each, 3 ms, no completion wait; the device of
// an Ex operation is not used.
TEST_F(Lan10oPhy, Clause22FramesTakeThreeMilliseconds) {
  FitPhy(0x0202, "gigabit", 1);
  Open(0, test::kLan10oOpen);
  std::size_t from = LogSize();
  std::uint64_t start = Now();
  std::uint16_t value = 0;
  ASSERT_EQ(HwlReadPhyRegister16Ex(adapter_, 7, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1111);
  EXPECT_GE(Now() - start, 3 * kMs);
  EXPECT_EQ(MdioFrames(from), (Frames{0x610A0000}));
  EXPECT_EQ(Count(from, LAN10O_IR_MDIO_STATUS, 1), 0u);
  from = LogSize();
  start = Now();
  ASSERT_EQ(HwlWritePhyRegister16(adapter_, 23, 0xB000), HWL_SUCCESS);
  EXPECT_GE(Now() - start, 3 * kMs);
  EXPECT_EQ(MdioFrames(from), (Frames{0x515EB000}));
  EXPECT_EQ(Gigabit().Peek(0, 23), 0xB000);
}

// A device, register or PHY address that does not fit its field answers 1
// and sends nothing, where it once reached the operation and address bits.
TEST_F(Lan10oPhy, ArgumentsThatDoNotFitTheFrameSendNothing) {
  FitPhy(0x0404, "firmware10g", 1);
  Open(0, test::kLan10oOpen);
  ASSERT_EQ(_HwlLan10oIdentifyPhy(adapter_), HWL_SUCCESS);
  const ::Lan10oPhy identified = context()->phy;
  const struct {
    const char* name;
    std::uint8_t clause22;
    std::uint32_t address, device, reg;
  } kCases[] = {
      {"device 64", 0, 2, 64, 2},
      {"clause-45 register past 16 bits", 0, 2, 1, 0x10000},
      {"clause-22 register 32", 1, 2, 1, 32},
      {"PHY address 32 from the EEPROM", 0, 32, 1, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    context()->phy.clause22 = c.clause22;
    context()->phy.address = c.address;
    const std::size_t from = LogSize();
    std::uint16_t value = 0x5A5A;
    EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, c.device, c.reg, &value), 1u);
    EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, c.device, c.reg, 0x1234), 1u);
    EXPECT_EQ(value, 0x5A5A);
    EXPECT_TRUE(MdioFrames(from).empty());
    EXPECT_EQ(board().mdio().frames.size(), 0u);
    context()->phy = identified;
  }
}

// A clause-45 frame that never completes answers "Timeout Error" after 1000
// polls, and so does one whose status shows other bits but never bit 0 (it
// was once taken for success); nothing after the failing wait is sent.
TEST_F(Lan10oPhy, AFrameThatNeverCompletesTimesOut) {
  FitPhy(0x0404, "firmware10g", 1);
  Open(0, test::kLan10oOpen);
  board().mdio().never_completes = true;
  for (const std::uint32_t status : {0u, 2u}) {
    SCOPED_TRACE(status);
    board().indirect.Set(LAN10O_IR_MDIO_STATUS, status);
    const std::size_t from = LogSize();
    std::uint16_t value = 0x5A5A;
    EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, 1, 2, &value), HWL_TIMEOUT_ERROR);
    EXPECT_EQ(value, 0x5A5A);
    EXPECT_EQ(MdioFrames(from), (Frames{0x01060002}));
    const auto writes = Writes(from);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair{0x50u, LAN10O_IR_MDIO_STATUS}), 1000);
  }
}

// The identifier is read once from device 1 (revision in the low nibble);
// the gigabit PHY's is 0 and costs no frame.
TEST_F(Lan10oPhy, PhyIdIsReadOnce) {
  FitPhy(0x0402, "firmware10g", 2, "gigabit");
  Open(0, test::kLan10oOpen);
  Open(1, test::kLan10oOpen);
  // An identifier that did not read is answered as a failure and not kept.
  board().mdio().never_completes = true;
  std::uint32_t unread = 0x5A5A5A5A;
  EXPECT_EQ(HwlGetPhyId(adapter_, &unread), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(unread, 0x5A5A5A5Au);
  EXPECT_EQ(context()->phy.id, 0u);
  board().mdio().never_completes = false;
  const struct {
    std::uint32_t f, id, revision;
    std::size_t frames;
  } kCases[] = {{0, 0x11112220, 3, 4}, {1, 0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(HwlGetPhyId(adapters_[c.f], nullptr), 1u);
    for (int call = 0; call < 2; ++call) {
      const std::size_t from = LogSize();
      std::uint32_t id = 0xFFFFFFFF;
      ASSERT_EQ(HwlGetPhyId(adapters_[c.f], &id), HWL_SUCCESS);
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(context(c.f)->phy.revision, c.revision);
      EXPECT_EQ(MdioFrames(from).size(), call == 0 ? c.frames : 0u);
    }
  }
}

Script Rows10g(std::uint32_t type) {
  Script script = {{1, 0x0000, 0x8000}, {1, 0xC300, 0x0000}, {1, 0xC316, 0x000A}, {1, 0xC318, 0x0052}};
  if (type == 4 || type == 8) {
    script.insert(script.end(), {{1, 0xC302, 0x000C}, {1, 0xC319, 0x0008}, {3, 0x0027, 0x0001}});
  } else {
    script.insert(script.end(), {{1, 0xC302, 0x0004}, {1, 0xC319, 0x0038}, {3, 0x0027, 0x0013}});
  }
  script.insert(script.end(), {{1, 0xC31A, 0x0098},
                               {3, 0x0026, 0x0E00},
                               {1, 0xD006, 0x0007},
                               {1, 0xD007, 0x000A},
                               {1, 0xD008, 0x0009},
                               {3, 0x0028, 0xA528},
                               {1, 0xC300, 0x0002}});
  return script;
}

const Script kReadyRows = {
    {1, 0xD003, 0x0000}, {1, 0xF00D, 0x00FE}, {1, 0xF00E, 0x0032}, {1, 0xF00F, 0x0002}, {1, 0xC314, 0x0063}};

// The open with bit 29 sets the port's bits 0x15 on external PHYs; the
// adapter's first reset starts the firmware by the script of its type, waits
// 690 ms and a heartbeat, waits for the ready state and writes five rows.
TEST_F(Lan10oPhy, FirmwareStartsByTheScriptOfItsType) {
  FitPhy(0x0403, "firmware10g");
  for (const std::uint32_t f : {0u, 1u}) {
    SCOPED_TRACE(f);
    const std::size_t from = LogSize();
    Open(f, test::kLan10oOpenPhy);
    EXPECT_EQ(Count(from, LAN10O_IR_PORT_SETUP, 0x15), f == 0 ? 1u : 0u);  // type 4, not type 3
    const std::uint64_t start = Now();
    ASSERT_EQ(HwlResetAdapter(adapters_[f]), HWL_SUCCESS);
    EXPECT_GE(Now() - start, 690 * kMs);
    Script expected = Rows10g(f == 0 ? 4 : 3);
    expected.insert(expected.end(), kReadyRows.begin(), kReadyRows.end());
    EXPECT_EQ(Written(f), expected);
    EXPECT_TRUE(Firmware(f).Ready());
  }
  // A firmware already beating is not started again.
  Firmware().ClearLog();
  ASSERT_EQ(_HwlLan10oResetPhy(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Written(), kReadyRows);
}

// A firmware without heartbeat, one that never gets ready and a bus that
// never completes fail the reset; one that waits for a nudge gets it on the
// opening pass.
TEST_F(Lan10oPhy, FirmwareFailuresEndTheReset) {
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.PhyFirmwareState = 3;
  FitPhy(0x0808, "firmware10g", 1);
  Open(0, test::kLan10oOpenPhy);
  sim::FirmwarePhy45& phy = Firmware();
  const struct {
    const char* fault;
    bool* on;
    HWL_STATUS status;
    std::size_t nudges;
  } kCases[] = {
      {"dead", &phy.dead, HWL_ADAPTER_INITIALIZATION_FAILED, 0},
      {"never ready", &phy.never_ready, HWL_ADAPTER_INITIALIZATION_FAILED, 0},
      {"needs a nudge", &phy.needs_nudge, HWL_SUCCESS, 2},
      {"never completes", &board().mdio().never_completes, HWL_TIMEOUT_ERROR, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    phy.Reset();
    phy.ClearLog();
    *c.on = true;
    EXPECT_EQ(_HwlLan10oResetPhy(adapter_), c.status);
    *c.on = false;
    const Script written = Written();
    EXPECT_EQ(std::count(written.begin(), written.end(), Script::value_type{3, 0xE854, 0x00C0}) +
                  std::count(written.begin(), written.end(), Script::value_type{3, 0xE854, 0x0040}),
              static_cast<std::ptrdiff_t>(c.nudges));
    const bool finished =
        std::search(written.begin(), written.end(), kReadyRows.begin(), kReadyRows.end()) != written.end();
    EXPECT_EQ(finished, c.status == HWL_SUCCESS);
  }
}

// A reset whose PHY firmware never starts answers that failure, its queues
// back all the same; the PHY is still owed its reset, so the next (warm)
// reset tries again and answers 0 once the firmware starts.
TEST_F(Lan10oPhy, ResetAnswersAPhyThatNeverStarts) {
  FitPhy(0x0808, "firmware10g", 1);
  Open(0, test::kLan10oOpenPhy);
  Firmware().dead = true;
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_ADAPTER_INITIALIZATION_FAILED);
  EXPECT_EQ(adapter_->HardwareInitialized, 1);
  EXPECT_FALSE(Firmware().Ready());
  Firmware().dead = false;
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Firmware().Ready());
}

// Type 9 runs a script of its own, its loopback row following the
// PHY-loopback word; without heartbeat it gives up after 11 checks.
TEST_F(Lan10oPhy, TypeNineScriptFollowsThePhyLoopback) {
  FitPhy(0x0909, "firmware10g", 1);
  Open(0, test::kLan10oOpenPhy);
  for (const std::uint32_t loopback : {0u, 1u}) {
    SCOPED_TRACE(loopback);
    context()->phy.loopback_engaged = loopback;
    Firmware().ClearLog();
    const std::size_t from = LogSize();
    ASSERT_EQ(_HwlLan10oResetPhy(adapter_), HWL_SUCCESS);
    // 19 writes and the two heartbeat reads of the first check, two frames each.
    EXPECT_EQ(MdioFrames(from).size(), 42u);
    const Script expected = {{1, 0x0000, 0x8000},
                             {1, 0xC300, 0x0000},
                             {1, 0xC302, 0x000C},
                             {1, 0xC316, 0x000A},
                             {1, 0xC318, 0x0052},
                             {1, 0xC31A, 0x0080},
                             {3, 0x0026, static_cast<std::uint16_t>(loopback == 1 ? 0x0E03 : 0x0E00)},
                             {1, 0xC319, 0x0010},
                             {3, 0x0027, 0x0013},
                             {1, 0xD006, 0x0007},
                             {1, 0xD007, 0x000A},
                             {1, 0xD008, 0x0009},
                             {3, 0x0028, 0xA528},
                             {3, 0x0022, 0x406D},
                             {3, 0x0023, 0x0020},
                             {1, 0xC300, 0x0002},
                             {1, 0xD006, 0x000B},
                             {1, 0xD007, 0x0003},
                             {1, 0xD008, 0x0004}};
    EXPECT_EQ(Written(), expected);
  }
  Firmware().dead = true;
  const std::uint64_t start = Now();
  EXPECT_EQ(_HwlLan10oResetPhy(adapter_), HWL_ADAPTER_INITIALIZATION_FAILED);
  // 10 ms, then 11 checks of 10 ms with 100 ms between them.
  EXPECT_GE(Now() - start, (10 + 11 * 10 + 10 * 100) * kMs);
  EXPECT_LT(Now() - start, 1300 * kMs);
}

// Type 2 at open with bit 29: the port's bit 2, register 23, the core reset,
// the control word and the advertisement registers, in order; function 1
// uses its own port block. A core reset that never ends answers "Timeout
// Error" after 100 reads and goes no further.
TEST_F(Lan10oPhy, GigabitSetUp) {
  FitPhy(0x0202, "gigabit");
  const std::size_t from = LogSize();
  Open(1, test::kLan10oOpenPhy);
  EXPECT_EQ(Count(from, LAN10O_IR_PORT_SETUP + 0x200, 0x4), 1u);
  std::vector<std::pair<std::uint8_t, std::uint16_t>> writes;
  const auto& log = Gigabit(1).log();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].write) writes.emplace_back(log[i].reg, log[i].value);
  }
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[0], (std::pair<std::uint8_t, std::uint16_t>{23, 0xB000}));
  EXPECT_EQ(writes[1], (std::pair<std::uint8_t, std::uint16_t>{0, 0x8000}));
  EXPECT_EQ(writes[2].first, 0);
  EXPECT_EQ(writes[2].second & 0x5140, 0x1140);  // autonegotiation, full duplex, 1 Gb/s, no loopback
  EXPECT_EQ(writes[3], (std::pair<std::uint8_t, std::uint16_t>{25, 0xFFEE}));
  EXPECT_EQ(writes[4].first, 4);
  EXPECT_EQ(writes[4].second & 0xC3E0, 0xC000);
  EXPECT_EQ(writes[5].first, 9);
  EXPECT_EQ(writes[5].second & 0x0100, 0);
  EXPECT_EQ(_HwlLan10oSetPhyControl(adapters_[1], false), HWL_NOT_IMPLEMENTED);

  Gigabit(1).reset_ns = 1000000 * kMs;
  Gigabit(1).ClearLog();
  EXPECT_EQ(_HwlLan10oResetPhy(adapters_[1]), HWL_TIMEOUT_ERROR);
  std::size_t reads = 0;
  for (std::size_t i = 0; i < Gigabit(1).log().size(); ++i) {
    const sim::PhyAccess& access = Gigabit(1).log()[i];
    EXPECT_FALSE(access.write && access.reg != 0 && access.reg != 23) << int{access.reg};
    if (!access.write && access.reg == 0) ++reads;
  }
  EXPECT_EQ(reads, 100u);
}

}  // namespace
}  // namespace lan10o_phy_test
