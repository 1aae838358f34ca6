// The firmware's host interface, at the register level against the host
// interface agent in this family's layout: buffer sizes refused before any
// access, a firmware that is not there, stays busy or gives no status,
// replies of any length read only as far as the caller's buffer; the
// driver-version message byte for byte, the firmware's refusal and the
// retries; and the board thermal sensor the NVM describes, read and limited
// through the I2C slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_host_interface.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_tessal.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/devices/lan10g/lan10g.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;
constexpr std::uint32_t kRamDwords = LAN10G_HI_MAX_BLOCK_BYTE_LENGTH / 4;
// The machine's layout is the one the shared code names.
static_assert(sim::lan10g::kHostRam == LAN10G_FLEX_MNG && sim::lan10g::kHostControl == LAN10G_HICR &&
              sim::lan10g::kHostRamBytes == LAN10G_HI_MAX_BLOCK_BYTE_LENGTH);

std::vector<sim::Register> HostRegisters() {
  std::vector<sim::Register> rows = {
      {.name = "status", .offset = LAN10G_STATUS, .width = 4},
      {.name = "semaphore", .offset = LAN10G_SWSM, .width = 4},
      {.name = "SW_FW_SYNC", .offset = LAN10G_SW_FW_SYNC, .width = 4},
      {.name = "HICR", .offset = LAN10G_HICR, .width = 4, .read_only = LAN10G_HICR_EN | LAN10G_HICR_SV},
  };
  for (std::uint32_t i = 0; i < kRamDwords; ++i) {
    rows.push_back({.name = "FLEX_MNG", .offset = LAN10G_FLEX_MNG + 4 * i, .width = 4});
  }
  return rows;
}

// The context first, so the I2C and word slots find the board from the
// context they are handed.
struct I2cAccess {
  bool write;
  std::uint8_t offset;
  std::uint8_t device;
  std::uint8_t value;
  bool operator==(const I2cAccess&) const = default;
};
struct Board {
  lan10g_hw hw;
  std::array<std::uint16_t, 0x10000> words;
  std::int32_t failing_word;  // -1 none
  std::array<std::uint8_t, 256> sensor;  // the thermal chip's registers
  bool i2c_fails;
  std::array<I2cAccess, 16> i2c;
  std::uint32_t i2c_count;
};
static_assert(std::is_standard_layout_v<Board>);
Board& BoardAt(lan10g_hw* hw) { return *reinterpret_cast<Board*>(hw); }

std::int32_t ReadBoardWord(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* value) {
  if (offset == BoardAt(hw).failing_word) return LAN10G_ERR_EEPROM;
  *value = BoardAt(hw).words[offset];
  return LAN10G_SUCCESS;
}
void Log(Board& b, const I2cAccess& access) {
  if (b.i2c_count < b.i2c.size()) b.i2c[b.i2c_count] = access;
  ++b.i2c_count;
}
std::int32_t ReadI2c(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device, std::uint8_t* value) {
  Board& b = BoardAt(hw);
  Log(b, {.write = false, .offset = offset, .device = device, .value = b.sensor[offset]});
  if (b.i2c_fails) return LAN10G_ERR_I2C;
  *value = b.sensor[offset];
  return LAN10G_SUCCESS;
}
std::int32_t WriteI2c(lan10g_hw* hw, std::uint8_t offset, std::uint8_t device, std::uint8_t value) {
  Board& b = BoardAt(hw);
  Log(b, {.write = true, .offset = offset, .device = device, .value = value});
  if (b.i2c_fails) return LAN10G_ERR_I2C;
  b.sensor[offset] = value;
  return LAN10G_SUCCESS;
}

class Lan10gHostInterface : public Lan10gAdapterTest {
 public:  // the cases' set-ups reach the board
  Lan10gHostInterface() : board_(std::make_unique<Board>()) {
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    file_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x20000, HostRegisters());
    State().window = test::RegisterWindow(*file_);
    agent_.emplace(machine_.clock, *file_, sim::lan10g::kHostInterface, firmware_, commands_);
    agent_->Apply();
    board_->failing_word = -1;
    board_->words.fill(0xFFFF);
    lan10g_hw& h = board_->hw;
    h.adapter = adapter_;
    h.vendor_id = LAN10G_VENDOR_ID;
    h.device_id = 0x520A;
    h.mac.type = lan10g_mac_velnik;
    (void)lan10g_init_ops_generic(&h);  // cannot fail; the generic SW/FW pair
    h.eeprom.ops.read_eeprom = ReadBoardWord;
    h.phy.ops.read_i2c_byte = ReadI2c;
    h.phy.ops.write_i2c_byte = WriteI2c;
    file_->log.clear();
  }
  ~Lan10gHostInterface() override { agent_.reset(); }

  lan10g_hw* hw() { return &board_->hw; }
  void Firmware(std::function<void(sim::HostInterfaceFirmware&)> change) {
    change(firmware_);
    agent_->Apply();
  }
  // Register accesses as "r offset" / "w offset value" (control: "w offset"),
  // the RAM's as "r RAM i" / "w RAM i".
  Lines Accesses() const {
    Lines lines;
    for (const sim::RegisterAccess& a : file_->log) {
      char text[40];
      if (a.offset >= LAN10G_FLEX_MNG && a.offset < LAN10G_HICR) {
        std::snprintf(text, sizeof text, "%s RAM %u", a.write ? "w" : "r", (a.offset - LAN10G_FLEX_MNG) / 4);
      } else if (a.write && a.offset != LAN10G_HICR) {
        std::snprintf(text, sizeof text, "w %X %X", a.offset, static_cast<std::uint32_t>(a.value));
      } else {
        std::snprintf(text, sizeof text, "%s %X", a.write ? "w" : "r", a.offset);
      }
      lines.push_back(text);
    }
    return lines;
  }
  std::uint64_t ElapsedMs() const { return machine_.clock.Now() / sim::kMillisecond; }
  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) lines.push_back(line.substr(line.find(": ") + 2));
    return lines;
  }
  std::vector<I2cAccess> I2c() const {
    return {board_->i2c.begin(), board_->i2c.begin() + std::min<std::size_t>(board_->i2c_count, board_->i2c.size())};
  }

  std::unique_ptr<sim::RegisterFile> file_;
  sim::HostInterfaceFirmware firmware_;
  sim::EventLog<sim::HostInterfaceCommand> commands_;
  std::optional<sim::HostInterfaceAgent> agent_;
  std::unique_ptr<Board> board_;
};

// ---- the command -------------------------------------------------------------------------
TEST_F(Lan10gHostInterface, BadLengthsAreRefusedBeforeAnyAccess) {
  std::array<std::uint32_t, 449> buffer{};
  for (const std::uint32_t length : {0u, 6u, 1796u}) {
    SCOPED_TRACE(length);
    ClearTrace();
    EXPECT_EQ(lan10g_host_interface_command(hw(), buffer.data(), length), LAN10G_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(Diagnostics(), Lines{"Buffer length failure.\n"});
  }
  EXPECT_EQ(lan10g_host_interface_command(hw(), nullptr, 4), LAN10G_ERR_HOST_INTERFACE_COMMAND);
  EXPECT_TRUE(file_->log.empty());
  EXPECT_TRUE(commands_.empty());
}

// A reply's length byte says how many dwords follow its header; they are
// read only when the caller's buffer holds them, and never past it.
TEST_F(Lan10gHostInterface, RepliesAreReadAsFarAsTheirLengthWithinTheBuffer) {
  struct Case {
    const char* name;
    std::uint32_t reply_length;  // the data-length byte firmware answers
    std::uint32_t length;        // the caller's buffer, bytes
    std::int32_t status;
    std::uint32_t dwords_read;  // after the header
    Lines trace;
  };
  const Case cases[] = {
      {"no data", 0, 16, LAN10G_SUCCESS, 0, {}},
      {"five bytes: two dwords", 5, 12, LAN10G_SUCCESS, 2, {}},
      {"five bytes need twelve", 5, 8, LAN10G_ERR_HOST_INTERFACE_COMMAND, 0,
       {"Buffer not large enough for reply message.\n"}},
      {"255 bytes in a 260-byte buffer", 255, 260, LAN10G_SUCCESS, 64, {}},
      {"255 bytes in a 256-byte buffer", 255, 256, LAN10G_ERR_HOST_INTERFACE_COMMAND, 0,
       {"Buffer not large enough for reply message.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Firmware([&](sim::HostInterfaceFirmware& f) {
      f.reply = [&](std::vector<std::uint32_t>& ram) {
        ram[0] = 0x00010000 | c.reply_length << 8 | 0x42;
        for (std::uint32_t i = 1; i < ram.size(); ++i) ram[i] = 0xA0000000 + i;
      };
    });
    std::vector<std::uint32_t> buffer(c.length / 4 + 1, 0x5EED);  // one dword past the buffer
    buffer[0] = 0x0000DD01;
    file_->log.clear();
    ClearTrace();
    EXPECT_EQ(lan10g_host_interface_command(hw(), buffer.data(), c.length), c.status);
    EXPECT_EQ(buffer[0], 0x00010042 | c.reply_length << 8) << "the header, whatever follows";
    for (std::uint32_t i = 1; i < buffer.size(); ++i) {
      const std::uint32_t expected = i <= c.dwords_read ? 0xA0000000 + i : 0x5EEDu;
      ASSERT_EQ(buffer[i], expected) << i;
    }
    // Sent: the buffer's dwords; read back: the header and the dwords read.
    Lines expected;
    expected.push_back("r 15F00");
    for (std::uint32_t i = 0; i < c.length / 4; ++i) expected.push_back("w RAM " + std::to_string(i));
    expected.insert(expected.end(), {"w 15F00", "r 15F00", "r 15F00"});  // polled until taken, 1 ms apart
    expected.push_back("r RAM 0");
    for (std::uint32_t i = 1; i <= c.dwords_read; ++i) expected.push_back("r RAM " + std::to_string(i));
    EXPECT_EQ(Accesses(), expected);
    EXPECT_EQ(Diagnostics(), c.trace);
  }
}

TEST_F(Lan10gHostInterface, AFirmwareThatIsNotThereStaysBusyOrGivesNoStatusFails) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.host_command = 3;
  struct Case {
    const char* name;
    std::function<void(sim::HostInterfaceFirmware&)> firmware;
    std::size_t taken;
    std::uint64_t ms;
    Lines trace;
  };
  const Case cases[] = {
      {"not there", [](sim::HostInterfaceFirmware& f) { f.host_interface = false; }, 0, 0,
       {"LAN10G_HOST_EN bit disabled.\n"}},
      {"stays busy", [](sim::HostInterfaceFirmware& f) { f.stays_busy = true; }, 1, 3,
       {"Command has failed with no status valid.\n"}},
      {"no status", [](sim::HostInterfaceFirmware& f) { f.status_valid = false; }, 1, 1,
       {"Command has failed with no status valid.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_ = {};
    Firmware(c.firmware);
    commands_.clear();
    ClearTrace();
    std::uint32_t buffer[2] = {0x0000DD01, 0x12345678};
    const std::uint64_t start = ElapsedMs();
    EXPECT_EQ(lan10g_host_interface_command(hw(), buffer, sizeof buffer), LAN10G_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(commands_.size(), c.taken);
    EXPECT_EQ(ElapsedMs() - start, c.ms);
    EXPECT_EQ(buffer[0], 0x0000DD01u) << "nothing read back";
    EXPECT_EQ(Diagnostics(), c.trace);
  }
}

// ---- driver version ----------------------------------------------------------------------
TEST_F(Lan10gHostInterface, TheDriverVersionGoesAsItsTwelveBytesUnderTheResource) {
  hw()->bus.function = 0;
  EXPECT_EQ(lan10g_set_fw_drv_ver_generic(hw(), 1, 2, 3, 4), LAN10G_SUCCESS);
  ASSERT_EQ(commands_.size(), 1u);
  // DD 05 00 14 | 00 04 03 02 | 01 00 00 00
  EXPECT_EQ(commands_[0].ram, (std::vector<std::uint32_t>{0x140005DD, 0x02030400, 0x00000001}));
  EXPECT_EQ(file_->Value(LAN10G_SW_FW_SYNC), 0u) << "the host interface resource given back";
  const Lines accesses = Accesses();
  EXPECT_EQ(std::count(accesses.begin(), accesses.end(), "w 10160 400"), 1);

  const std::uint8_t bytes[] = {0xDD, 0x05, 0x00, 0x00, 0x01, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(lan10g_calculate_checksum(bytes, sizeof bytes), 0x13) << "port 1 sums one more";
  EXPECT_EQ(lan10g_calculate_checksum(nullptr, 9), 0);
}

TEST_F(Lan10gHostInterface, TheFirmwaresAnswerDecidesAndFailuresAreTriedFourTimes) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.host_command = 3;
  lan10g_polls.swfw_sync = 2;
  struct Case {
    const char* name;
    std::function<void(Lan10gHostInterface&)> set_up;
    std::int32_t status;
    std::size_t sent;
  };
  const Case cases[] = {
      {"the firmware refuses: one attempt",
       [](Lan10gHostInterface& t) {
         t.Firmware([](sim::HostInterfaceFirmware& f) {
           f.reply = [](std::vector<std::uint32_t>& ram) { ram[0] &= ~0x00FF0000u; };
         });
       },
       LAN10G_ERR_HOST_INTERFACE_COMMAND, 1},
      {"no status: four attempts, the last failure",
       [](Lan10gHostInterface& t) { t.Firmware([](sim::HostInterfaceFirmware& f) { f.status_valid = false; }); },
       LAN10G_ERR_HOST_INTERFACE_COMMAND, 4},
      {"a reply too long for the message, then an answer",
       [](Lan10gHostInterface& t) {
         t.Firmware([&t](sim::HostInterfaceFirmware& f) {
           f.reply = [&t](std::vector<std::uint32_t>& ram) {
             if (t.commands_.size() == 1) ram[0] = 0x00FF20FF;  // 32 bytes follow
           };
         });
       },
       LAN10G_SUCCESS, 2},
      {"the resource held by firmware", [](Lan10gHostInterface& t) { t.file_->Set(LAN10G_SW_FW_SYNC, 0x8000); },
       LAN10G_ERR_SWFW_SYNC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_ = {};
    agent_->Apply();
    file_->Set(LAN10G_SW_FW_SYNC, 0);
    commands_.clear();
    c.set_up(*this);
    EXPECT_EQ(lan10g_set_fw_drv_ver_generic(hw(), 1, 2, 3, 4), c.status);
    ASSERT_EQ(commands_.size(), c.sent);
    for (const sim::HostInterfaceCommand& sent : commands_) {
      EXPECT_EQ(sent.ram, (std::vector<std::uint32_t>{0x140005DD, 0x02030400, 0x00000001})) << "the same message";
    }
    EXPECT_EQ(file_->Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_HOST_INTERFACE, 0u);
  }
}

TEST_F(Lan10gHostInterface, TheGenerationsThatReportTheirVersion) {
  const struct Case {
    std::uint16_t device_id;
    bool version;
    bool thermal_generic;
  } cases[] = {{0x5102, false, false}, {0x520A, true, true}, {0x5400, true, false}, {0x5600, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_id);
    NewContext(c.device_id);
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.mac.ops.set_fw_drv_ver == lan10g_set_fw_drv_ver_generic, c.version);
    EXPECT_EQ(hw_.mac.ops.get_thermal_sensor_data == lan10g_get_thermal_sensor_data_generic, c.thermal_generic);
    EXPECT_EQ(hw_.mac.ops.init_thermal_sensor_thresh == lan10g_init_thermal_sensor_thresh_generic, c.thermal_generic);
  }
}

// ---- thermal sensors ---------------------------------------------------------------------
// A block at 0x300 of `count` sensors with a delta of 4 degrees; sensor i
// (from 0) at index i % 4, location i + 1 (sensor 1 unused when asked),
// caution threshold 90 + i.
void ThermalBlock(Board& b, std::uint16_t count, bool second_unused = false) {
  b.words[LAN10G_ETS_CFG] = 0x300;
  b.words[0x300] = static_cast<std::uint16_t>(count | 4 << LAN10G_ETS_LTHRES_DELTA_SHIFT);
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto location = static_cast<std::uint16_t>(second_unused && i == 1 ? 0 : i + 1);
    b.words[0x301 + i] = static_cast<std::uint16_t>((90 + i) | (i % 4) << 8 | location << 10);
  }
  for (std::uint32_t r = 0; r < 256; ++r) b.sensor[r] = static_cast<std::uint8_t>(r + 0x10);
}

TEST_F(Lan10gHostInterface, FiveSensorsGetFiveLimitsAndThreeRecords) {
  ThermalBlock(*board_, 5, true);
  hw()->mac.thermal_sensors[1] = {9, 9, 9, 9};
  EXPECT_EQ(lan10g_init_thermal_sensor_thresh_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(I2c(), (std::vector<I2cAccess>{{true, 0x20, 0xF8, 90},
                                           {true, 0x19, 0xF8, 91},
                                           {true, 0x1A, 0xF8, 92},
                                           {true, 0x30, 0xF8, 93},
                                           {true, 0x20, 0xF8, 94}}));
  const lan10g_thermal_sensor* s = hw()->mac.thermal_sensors;
  EXPECT_EQ((std::array<std::uint8_t, 4>{s[0].location, s[0].temperature, s[0].caution_threshold,
                                         s[0].max_op_threshold}),
            (std::array<std::uint8_t, 4>{1, 0, 90, 86}));
  EXPECT_EQ(s[1].location, 0) << "cleared, and its sensor unused";
  EXPECT_EQ(s[1].caution_threshold, 0);
  EXPECT_EQ((std::array<std::uint8_t, 3>{s[2].location, s[2].caution_threshold, s[2].max_op_threshold}),
            (std::array<std::uint8_t, 3>{3, 92, 88}));

  board_->i2c_count = 0;
  EXPECT_EQ(lan10g_get_thermal_sensor_data_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(I2c(), (std::vector<I2cAccess>{{false, 0x00, 0xF8, 0x10}, {false, 0x23, 0xF8, 0x33}}))
      << "three sensors at most, the unused one not read";
  EXPECT_EQ(s[0].temperature, 0x10);
  EXPECT_EQ(s[2].temperature, 0x33);
}

TEST_F(Lan10gHostInterface, ThermalSensorsWhereThereAreNoneOrTheyCannotBeRead) {
  struct Case {
    const char* name;
    std::function<void(Lan10gHostInterface&)> set_up;
    std::int32_t data;        // what the data read answers
    std::int32_t thresholds;  // and the thresholds
    std::uint32_t limits;     // limits written
    Lines trace;              // of the thresholds
  };
  const Case cases[] = {
      {"port 1", [](Lan10gHostInterface& t) { t.file_->Set(LAN10G_STATUS, 0x4); }, LAN10G_NOT_IMPLEMENTED,
       LAN10G_NOT_IMPLEMENTED, 0, {}},
      {"the third generation", [](Lan10gHostInterface& t) { t.hw()->mac.type = lan10g_mac_tessal; },
       LAN10G_NOT_IMPLEMENTED, LAN10G_NOT_IMPLEMENTED, 0, {}},
      {"no block", [](Lan10gHostInterface& t) { t.board_->words[LAN10G_ETS_CFG] = 0; }, LAN10G_NOT_IMPLEMENTED,
       LAN10G_NOT_IMPLEMENTED, 0, {}},
      {"an erased pointer", [](Lan10gHostInterface& t) { t.board_->words[LAN10G_ETS_CFG] = 0xFFFF; },
       LAN10G_NOT_IMPLEMENTED, LAN10G_NOT_IMPLEMENTED, 0, {}},
      {"a sensor type of its own", [](Lan10gHostInterface& t) { t.board_->words[0x300] |= 0x0008; },
       LAN10G_NOT_IMPLEMENTED, LAN10G_NOT_IMPLEMENTED, 0, {}},
      {"the pointer unreadable", [](Lan10gHostInterface& t) { t.board_->failing_word = LAN10G_ETS_CFG; },
       LAN10G_ERR_EEPROM, LAN10G_NOT_IMPLEMENTED, 0, {"eeprom read at offset 38 failed"}},
      {"the block unreadable", [](Lan10gHostInterface& t) { t.board_->failing_word = 0x300; }, LAN10G_ERR_EEPROM,
       LAN10G_NOT_IMPLEMENTED, 0, {"eeprom read at offset 768 failed"}},
      {"a sensor word unreadable", [](Lan10gHostInterface& t) { t.board_->failing_word = 0x302; },
       LAN10G_ERR_EEPROM, LAN10G_SUCCESS, 2, {"eeprom read at offset 770 failed"}},
      {"the chip does not answer", [](Lan10gHostInterface& t) { t.board_->i2c_fails = true; }, LAN10G_ERR_I2C,
       LAN10G_SUCCESS, 3, {}},
      {"no I2C slots",
       [](Lan10gHostInterface& t) {
         t.hw()->phy.ops.read_i2c_byte = nullptr;
         t.hw()->phy.ops.write_i2c_byte = nullptr;
       },
       LAN10G_NOT_IMPLEMENTED, LAN10G_SUCCESS, 0, {}},
      {"sensors past the word space",
       [](Lan10gHostInterface& t) {
         t.board_->words[LAN10G_ETS_CFG] = 0xFFFE;
         t.board_->words[0xFFFE] = 3;
         t.board_->words[0xFFFF] = 0x0450;
         t.board_->words[0] = 0x0450;  // where a wrapped walk would read
       },
       LAN10G_ERR_EEPROM, LAN10G_SUCCESS, 1, {"eeprom read at offset 65536 failed", "eeprom read at offset 65537 failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lan10g_hw hw_before = board_->hw;
    *board_ = {};
    board_->hw = hw_before;
    board_->failing_word = -1;
    ThermalBlock(*board_, 3);
    hw()->mac.type = lan10g_mac_velnik;
    hw()->phy.ops.read_i2c_byte = ReadI2c;
    hw()->phy.ops.write_i2c_byte = WriteI2c;
    file_->Set(LAN10G_STATUS, 0);
    c.set_up(*this);
    EXPECT_EQ(lan10g_get_thermal_sensor_data_generic(hw()), c.data);
    board_->i2c_count = 0;
    ClearTrace();
    EXPECT_EQ(lan10g_init_thermal_sensor_thresh_generic(hw()), c.thresholds);
    EXPECT_EQ(board_->i2c_count, c.limits);
    EXPECT_EQ(Diagnostics(), c.trace);
  }
}

}  // namespace
}  // namespace lan10g_test
