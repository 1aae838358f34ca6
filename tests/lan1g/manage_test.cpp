// The manageability host interface on the simulated controller: payload
// packing into the shared RAM, the DHCP command, raw commands with their
// reply, the cookie that decides transmit filtering, and pass-through.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_manage.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
namespace reg = sim::lan1g;

std::uint8_t Sum(const Bytes& bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// What a case's set-up may change.
struct Env {
  lan1g_hw& hw;
  sim::Lan1g& model;
};

// The MAC registers of the adapter reach the controller model instead of the
// fixture's small register file.
class Lan1gManage : public Lan1gAdapterTest {
 protected:
  Lan1gManage() : model_(machine_.clock, sim::Lan1gPersonality::kGeneric) {
    UseRegisters(model_.registers);
    hw_.mac.type = lan1g_dunvick;
    hw_.mac.arc_subsystem_valid = true;
    hw_.mac.asf_firmware_present = true;
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
  }

  void FillRam(std::uint8_t value) { model_.SetHostBytes(0, Bytes(reg::kHostRamBytes, value)); }
  std::vector<sim::RegisterAccess> Accesses() const { return model_.registers.log; }

  sim::Lan1g model_;
};

TEST(Lan1gManageChecksum, MakesTheBytesSumToZero) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(lan1g_calculate_checksum(abc, 3), 0xDA);
  EXPECT_EQ(lan1g_calculate_checksum(abc, 0), 0);
  EXPECT_EQ(lan1g_calculate_checksum(nullptr, 3), 0);
}

// ---- payload write ----------------------------------------------------------------------
TEST_F(Lan1gManage, PayloadBoundsAreCheckedBeforeAnyAccess) {
  struct Case {
    std::uint16_t offset;
    std::uint16_t length;
    std::int32_t status;
  };
  const Case cases[] = {
      {8, 1776, LAN1G_SUCCESS},  // ends at the last byte allowed
      {8, 1777, LAN1G_ERR_PARAM},
      {1783, 1, LAN1G_SUCCESS},
      {1784, 1, LAN1G_ERR_PARAM},
      {0, 0, LAN1G_ERR_PARAM},
      {0xFFFF, 2, LAN1G_ERR_PARAM},  // would wrap to 1 in 16 bits
  };
  const Bytes payload(1777, 0x01);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    model_.registers.log.clear();
    std::uint8_t sum = 0x10;
    EXPECT_EQ(lan1g_mng_host_if_write_generic(&hw_, payload.data(), c.length, c.offset, &sum), c.status);
    if (c.status == LAN1G_SUCCESS) {
      EXPECT_EQ(sum, static_cast<std::uint8_t>(0x10 + c.length));
      EXPECT_EQ(model_.HostBytes(c.offset + c.length - 1, 2), (Bytes{0x01, 0}));  // the last byte, then padding
    } else {
      EXPECT_EQ(sum, 0x10);
      EXPECT_TRUE(Accesses().empty());
    }
  }
  std::uint8_t sum = 0;
  EXPECT_EQ(lan1g_mng_host_if_write_generic(&hw_, nullptr, 4, 8, &sum), LAN1G_ERR_PARAM);
  EXPECT_EQ(lan1g_mng_host_if_write_generic(&hw_, payload.data(), 4, 8, nullptr), LAN1G_ERR_PARAM);
}

TEST_F(Lan1gManage, PayloadIsPackedIntoWordsKeepingTheBytesBeforeIt) {
  struct Case {
    std::uint16_t offset;
    std::uint16_t length;
    Bytes ram;  // RAM bytes 8-15 afterwards, over a RAM filled with 0xEE
    std::vector<std::uint32_t> writes;
  };
  const Case cases[] = {
      {9, 5, {0xEE, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0}, {0x8808, 0x880C}},
      {10, 1, {0xEE, 0xEE, 0xA0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, {0x8808}},  // the word's last byte kept too
      {8, 3, {0xA0, 0xA1, 0xA2, 0, 0xEE, 0xEE, 0xEE, 0xEE}, {0x8808}},
      {8, 8, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}, {0x8808, 0x880C}},
  };
  const Bytes payload = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    FillRam(0xEE);
    model_.registers.log.clear();
    std::uint8_t sum = 0;
    ASSERT_EQ(lan1g_mng_host_if_write_generic(&hw_, payload.data(), c.length, c.offset, &sum), LAN1G_SUCCESS);
    EXPECT_EQ(model_.HostBytes(8, 8), c.ram);
    EXPECT_EQ(sum, Sum(Bytes(payload.begin(), payload.begin() + c.length)));
    std::vector<std::uint32_t> writes;
    for (const sim::RegisterAccess& access : Accesses()) {
      if (access.write) writes.push_back(access.offset);
    }
    EXPECT_EQ(writes, c.writes);
  }
}

TEST_F(Lan1gManage, HeaderChecksumCoversThePayloadSumAndEachWordIsFlushed) {
  lan1g_host_mng_command_header header{};
  header.command_id = 0x40;
  header.checksum = 0x33;  // the payload's running sum
  header.command_length = 0x0105;
  EXPECT_EQ(lan1g_mng_write_cmd_header_generic(&hw_, &header), LAN1G_SUCCESS);
  EXPECT_EQ(static_cast<std::uint8_t>(0x40 + 0x33 + 0x05 + 0x01 + header.checksum), 0);
  const Bytes written = model_.HostBytes(0, 8);
  EXPECT_EQ(written, (Bytes{0x40, header.checksum, 0, 0, 0, 0, 0x05, 0x01}));
  std::vector<std::pair<std::uint32_t, bool>> order;
  for (const sim::RegisterAccess& access : Accesses()) order.emplace_back(access.offset, access.write);
  EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, bool>>{
                       {0x8800, true}, {LAN1G_STATUS, false}, {0x8804, true}, {LAN1G_STATUS, false}}));
}

// ---- DHCP information ---------------------------------------------------------------------
TEST_F(Lan1gManage, DhcpInfoHandsTheFirmwareAPayloadThatSumsToZero) {
  FillRam(0xEE);
  const Bytes payload = {0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(lan1g_mng_write_dhcp_info_generic(&hw_, payload.data(), 5), LAN1G_SUCCESS);
  ASSERT_EQ(model_.host_commands.size(), 1u);
  const Bytes ram = model_.HostBytes(0, 16);
  EXPECT_EQ(ram[0], 0x40);
  EXPECT_EQ(Bytes(ram.begin() + 2, ram.end()),
            (Bytes{0, 0, 0, 0, 5, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0}));
  EXPECT_EQ(Sum(Bytes(ram.begin(), ram.begin() + 13)), 0);
  EXPECT_EQ(Milliseconds(), 0u);  // the firmware is not waited for
}

TEST_F(Lan1gManage, DhcpInfoStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::function<void(Env&)> setup;
    std::uint16_t length;
    std::int32_t status;
    Lines trace;
    std::uint64_t milliseconds;
  };
  const Case cases[] = {
      {"no ARC", [](Env& e) { e.hw.mac.arc_subsystem_valid = false; }, 4, -11,
       {"00000040 lan1g_mng_enable_host_if_generic: ARC subsystem not valid.\n"}, 0},
      {"host interface off",
       [](Env& e) {
         e.model.firmware.host_interface = false;
         e.model.Apply();
       },
       4, -11, {"00000040 lan1g_mng_enable_host_if_generic: LAN1G_HOST_EN bit disabled.\n"}, 0},
      {"previous command pending",
       [](Env& e) { e.model.registers.SetBits(reg::kHostControl, reg::kHostCommand); }, 4, -11,
       {"00000040 lan1g_mng_enable_host_if_generic: Previous command timeout failed .\n"}, 10},
      {"empty payload", [](Env&) {}, 0, LAN1G_ERR_PARAM, {}, 0},
  };
  const Bytes payload(4, 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env{hw_, model_};
    c.setup(env);
    ClearTrace();
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(lan1g_mng_write_dhcp_info_generic(&hw_, payload.data(), c.length), c.status);
    EXPECT_EQ(Trace(), c.trace);
    EXPECT_EQ(Milliseconds() - start, c.milliseconds);
    EXPECT_TRUE(model_.host_commands.empty());
    EXPECT_EQ(model_.HostBytes(0, 12), Bytes(12, 0));  // nothing written
    // Back to a ready interface for the next case.
    hw_.mac.arc_subsystem_valid = true;
    model_.firmware.host_interface = true;
    model_.Apply();
    model_.registers.ClearBits(reg::kHostControl, reg::kHostCommand);
  }
}

// ---- raw commands ---------------------------------------------------------------------------
TEST_F(Lan1gManage, CommandReturnsTheFirmwaresReply) {
  model_.firmware.command_us = 3000;
  model_.firmware.reply = [](std::vector<std::uint32_t>& ram) {
    ram[0] |= 0x01000000;  // answer status in byte 3
    ram[2] = 0xCAFEF00D;
  };
  std::vector<std::uint32_t> buffer = {0x0000002F, 0x11111111, 0x22222222};
  EXPECT_EQ(lan1g_host_interface_command(&hw_, buffer.data(), 12), LAN1G_SUCCESS);
  EXPECT_EQ(buffer, (std::vector<std::uint32_t>{0x0100002F, 0x11111111, 0xCAFEF00D}));
  ASSERT_EQ(model_.host_commands.size(), 1u);
  EXPECT_EQ(model_.host_commands[0].ram[1], 0x11111111u);
  EXPECT_EQ(Milliseconds(), 3u);

  // The whole RAM is one command.
  std::vector<std::uint32_t> whole(448, 0x5A5A5A5A);
  model_.firmware.reply = nullptr;
  EXPECT_EQ(lan1g_host_interface_command(&hw_, whole.data(), 1792), LAN1G_SUCCESS);
  EXPECT_EQ(model_.HostBytes(1788, 4), Bytes(4, 0x5A));
}

TEST_F(Lan1gManage, CommandFailuresAndUnsupportedCases) {
  struct Case {
    const char* name;
    std::function<void(Env&)> setup;
    std::uint32_t length;
    std::int32_t status;
    const char* trace;
    bool sent;
    std::uint64_t milliseconds;
  };
  const Case cases[] = {
      {"6 bytes", [](Env&) {}, 6, -11, "lan1g_host_interface_command: Buffer length failure.\n", false, 0},
      {"0 bytes", [](Env&) {}, 0, -11, "lan1g_host_interface_command: Buffer length failure.\n", false, 0},
      {"past the RAM", [](Env&) {}, 1796, -11, "lan1g_host_interface_command: Buffer length failure.\n",
       false, 0},
      {"no ARC", [](Env& e) { e.hw.mac.arc_subsystem_valid = false; }, 8, 0,
       "lan1g_host_interface_command: Hardware doesn't support host interface command.\n", false, 0},
      {"no firmware", [](Env& e) { e.hw.mac.asf_firmware_present = false; }, 8, 0,
       "lan1g_host_interface_command: Firmware is not present.\n", false, 0},
      {"host interface off",
       [](Env& e) {
         e.model.firmware.host_interface = false;
         e.model.Apply();
       },
       8, -11, "lan1g_host_interface_command: LAN1G_HOST_EN bit disabled.\n", false, 0},
      {"firmware stays busy", [](Env& e) { e.model.firmware.stays_busy = true; }, 8, -11,
       "lan1g_host_interface_command: Command has failed with no status valid.\n", true, 500},
      {"no status valid", [](Env& e) { e.model.firmware.status_valid = false; }, 8, -11,
       "lan1g_host_interface_command: Command has failed with no status valid.\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Lan1g& model = model_;
    model.host_commands.clear();
    model.firmware = {};
    model.firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[1] = 0xBAD0BAD0; };
    model.Apply();
    model.registers.ClearBits(reg::kHostControl, reg::kHostCommand);
    hw_.mac.arc_subsystem_valid = true;
    hw_.mac.asf_firmware_present = true;
    Env env{hw_, model_};
    c.setup(env);
    ClearTrace();
    const std::uint64_t start = Milliseconds();
    std::vector<std::uint32_t> buffer(449, 0x12345678);
    EXPECT_EQ(lan1g_host_interface_command(&hw_, buffer.data(), c.length), c.status);
    EXPECT_EQ(Trace(), (Lines{std::string("00000040 ") + c.trace}));
    EXPECT_EQ(model.host_commands.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(buffer, std::vector<std::uint32_t>(449, 0x12345678));  // left as written
    EXPECT_EQ(Milliseconds() - start, c.milliseconds);
  }
}

// ---- transmit filtering ---------------------------------------------------------------------
Bytes Cookie(const char* signature, std::uint8_t status, bool good_checksum) {
  Bytes cookie(16, 0);
  for (int i = 0; i < 4; ++i) cookie[i] = static_cast<std::uint8_t>(signature[i]);
  cookie[4] = status;
  cookie[6] = 0x12;  // VLAN ID
  cookie[15] = static_cast<std::uint8_t>(0 - Sum(cookie) + (good_checksum ? 0 : 1));
  return cookie;
}

TEST_F(Lan1gManage, CookieDecidesTransmitFiltering) {
  struct Case {
    const char* name;
    std::uint32_t fwsm;
    bool host_interface;
    Bytes cookie;
    bool filtering;
  };
  const Case cases[] = {
      {"valid, status clear", 0x6, true, Cookie("OSKU", 0x00, true), false},
      {"valid, status bit 0", 0x6, true, Cookie("OSKU", 0x01, true), true},
      {"valid, other status bits", 0x6, true, Cookie("OSKU", 0xFE, true), false},
      {"bad checksum", 0x6, true, Cookie("OSKU", 0x00, false), true},
      {"bad signature", 0x6, true, Cookie("USKO", 0x00, true), true},
      {"blank RAM", 0x6, true, Bytes(16, 0xFF), true},
      {"not in manageability mode", 0x4, true, Cookie("OSKU", 0x01, true), false},
      {"host interface off", 0x6, false, Cookie("OSKU", 0x01, true), false},
  };
  hw_.mac.ops.check_mng_mode = lan1g_check_mng_mode_generic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.firmware.firmware_semaphore = c.fwsm;
    model_.firmware.host_interface = c.host_interface;
    model_.Apply();
    model_.SetHostBytes(0x6F0, c.cookie);
    hw_.mac.tx_pkt_filtering = !c.filtering;
    EXPECT_EQ(lan1g_enable_tx_pkt_filtering_generic(&hw_), c.filtering);
    EXPECT_EQ(hw_.mac.tx_pkt_filtering, c.filtering);
    if (c.fwsm == 0x6 && c.host_interface) {  // the cookie was read into the record
      EXPECT_EQ(hw_.mng_cookie.status, c.cookie[4]);
      EXPECT_EQ(hw_.mng_cookie.vlan_id, c.cookie[6] | c.cookie[7] << 8);
    }
  }
}

TEST_F(Lan1gManage, ManageabilityModeIsFirmwareMode3) {
  struct Case {
    std::uint32_t fwsm;
    bool expected;
  };
  for (const auto& [fwsm, expected] :
       {Case{0x6, true}, Case{0x7, true}, Case{0x8006, true}, Case{0x4, false}, Case{0xE, false}, Case{0, false}}) {
    model_.firmware.firmware_semaphore = fwsm;
    model_.Apply();
    EXPECT_EQ(lan1g_check_mng_mode_generic(&hw_), expected) << std::hex << fwsm;
  }
}

// ---- pass-through ---------------------------------------------------------------------------
std::uint16_t gNvmAnswer = 0;
std::int32_t gNvmStatus = 0;
std::int32_t ReadNvmWord(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  if (offset != LAN1G_NVM_INIT_CONTROL2 || words != 1) return LAN1G_ERR_NVM;
  if (gNvmStatus == 0) *data = gNvmAnswer;
  return gNvmStatus;
}

TEST_F(Lan1gManage, PassThroughDecisions) {
  constexpr std::uint32_t kOn = 0x20000;  // manageability to host
  constexpr std::uint32_t kOff = 0x20000000;
  struct Case {
    const char* name;
    bool firmware;
    bool has_fwsm;
    lan1g_mac_type type;
    std::uint32_t manc;
    std::uint32_t fwsm;
    std::uint32_t pass_thru_control;
    std::uint16_t nvm_word;
    std::int32_t nvm_status;
    bool expected;
  };
  const Case cases[] = {
      {"no firmware", false, true, lan1g_pellam, kOn | 1, 0x4, 0, 0, 0, false},
      {"manageability to host off", true, true, lan1g_pellam, 0x1, 0x4, 0, 0, 0, false},
      {"firmware mode 2", true, true, lan1g_pellam, kOn, 0x4, 0, 0, 0, true},
      {"firmware mode 2, switched off", true, true, lan1g_pellam, kOn, 0x4, kOff, 0, 0, false},
      {"firmware mode 3", true, true, lan1g_pellam, kOn | 1, 0x6, 0, 0, 0, false},
      {"NVM mode 10b", true, false, lan1g_ralvo, kOn, 0, 0, 0x4000, 0, true},
      {"NVM mode 10b, switched off", true, false, lan1g_hawdon, kOn, 0, kOff, 0x4000, 0, false},
      {"NVM mode 11b", true, false, lan1g_hawdon, kOn, 0, 0, 0x6000, 0, false},
      {"NVM unreadable", true, false, lan1g_ralvo, kOn, 0, 0, 0x4000, LAN1G_ERR_NVM, false},
      {"bit 0 alone", true, false, lan1g_dunvick, kOn | 1, 0, 0, 0x4000, 0, true},
      {"bits 0 and 1", true, false, lan1g_dunvick, kOn | 3, 0, 0, 0, 0, false},
      {"neither bit", true, false, lan1g_dunvick, kOn, 0, 0, 0x4000, 0, false},
  };
  hw_.nvm.ops.read = ReadNvmWord;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mac.asf_firmware_present = c.firmware;
    hw_.mac.has_fwsm = c.has_fwsm;
    hw_.mac.type = c.type;
    model_.firmware.manageability_control = c.manc;
    model_.firmware.firmware_semaphore = c.fwsm;
    model_.Apply();
    model_.registers.Set(reg::kPassThroughControl, c.pass_thru_control);
    gNvmAnswer = c.nvm_word;
    gNvmStatus = c.nvm_status;
    EXPECT_EQ(lan1g_enable_mng_pass_thru(&hw_), c.expected);
  }
  hw_.mac.type = lan1g_ralvo;
  hw_.nvm.ops.read = nullptr;  // no NVM reader: not pass-through
  EXPECT_FALSE(lan1g_enable_mng_pass_thru(&hw_));
}

// ---- wrappers -------------------------------------------------------------------------------
TEST_F(Lan1gManage, WrappersReachTheGenericRoutines) {
  EXPECT_EQ(lan1g_mng_enable_host_if(&hw_), LAN1G_SUCCESS);
  const std::uint8_t payload[] = {1, 2, 3};
  std::uint8_t sum = 0;
  EXPECT_EQ(lan1g_mng_host_if_write(&hw_, payload, 3, 9, &sum), LAN1G_SUCCESS);
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(model_.HostBytes(9, 3), (Bytes{1, 2, 3}));
  lan1g_host_mng_command_header header{};
  header.command_id = 0x7F;
  EXPECT_EQ(lan1g_mng_write_cmd_header(&hw_, &header), LAN1G_SUCCESS);
  EXPECT_EQ(model_.HostBytes(0, 2), (Bytes{0x7F, 0x81}));
  EXPECT_EQ(lan1g_mng_write_dhcp_info(&hw_, payload, 3), LAN1G_SUCCESS);
  EXPECT_EQ(model_.host_commands.size(), 1u);
  hw_.mac.ops.check_mng_mode = lan1g_null_mng_mode;
  hw_.mac.tx_pkt_filtering = true;
  EXPECT_FALSE(lan1g_enable_tx_pkt_filtering(&hw_));
  EXPECT_FALSE(hw_.mac.tx_pkt_filtering);
}

}  // namespace
}  // namespace lan1g_test
