// The bypass controller's link: the clocking of one exchange on each MAC
// type's pins, the types without a link, the reply check, verified settings
// and the controller's EEPROM bytes, against a controller on the pins.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_bypass.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

// One exchange: 4 pin changes of 1 ms before and after the bits, 4 ms a bit.
constexpr std::uint64_t kExchangeMs = 3 + 32 * 4 + 1;

// A controller on the pins: start (data falling with the clock high), 32
// bits sampled on rising edges, stop (data rising with the clock high). It
// answers from the page the command's first two bits address, one bit after
// each falling edge, and takes writes at the stop.
class PinController {
 public:
  PinController(sim::RegisterFile& file, const lan10g_bypass_pins& pins) : pins_(pins) {
    file.OnWrite(LAN10G_ESDP, [this](sim::RegisterFile& f, std::uint32_t, std::uint64_t written) {
      Drive(f, static_cast<std::uint32_t>(written));
    });
  }

  std::array<std::uint32_t, 4> pages{};  // what a read of each control page shows
  std::array<std::uint8_t, 256> eeprom{};
  bool page0_takes = true;
  std::vector<std::uint32_t> commands;  // whole commands, in order

 private:
  void Drive(sim::RegisterFile& file, std::uint32_t esdp) {
    const bool clock = (esdp & pins_.clock) != 0;
    const bool data = (esdp & pins_.data_out) != 0;
    if (clock && clock_ && data_ && !data) {
      active_ = true;
      bits_ = 0;
      command_ = 0;
      reply_ = 0;
    } else if (clock && clock_ && !data_ && data && active_) {
      active_ = false;
      if (bits_ == 32) Complete();
    } else if (clock && !clock_ && active_ && bits_ < 32) {
      command_ = command_ << 1 | (data ? 1u : 0u);
      if (++bits_ == 2) reply_ = Reply(command_);
    } else if (!clock && clock_ && active_ && bits_ > 0) {
      level_ = (reply_ >> (32 - bits_) & 1) != 0;
    }
    clock_ = clock;
    data_ = data;
    file.Set(LAN10G_ESDP, level_ ? esdp | pins_.data_in : esdp & ~pins_.data_in);
  }
  std::uint32_t Reply(std::uint32_t page) const { return page == 2 ? eeprom[address_] : pages[page]; }
  void Complete() {
    commands.push_back(command_);
    if ((command_ & LAN10G_BYPASS_WRITE) == 0) return;
    const std::uint32_t page = command_ >> 30;
    const std::uint32_t contents = command_ & 0x1FFFFFFF;
    if (page == 0 && page0_takes) pages[0] = (contents & ~0xFu) | 0x4;  // status: the setting is in force
    if (page == 1) pages[1] = contents;
    if (page == 2 && (command_ & 0x10000) == 0) address_ = command_ >> 8 & 0xFF;
  }

  lan10g_bypass_pins pins_;
  bool clock_ = false, data_ = false, level_ = false, active_ = false;
  int bits_ = 0;
  std::uint32_t command_ = 0, reply_ = 0, address_ = 0;
};

class Lan10gBypassLink : public ChipTest {
 protected:
  void UseBoard(std::uint16_t device_id) {
    UseChip(device_id);
    controller_ = std::make_unique<PinController>(Mac(), *lan10g_bypass_pins_of(hw_.mac.type));
  }
  std::uint64_t ElapsedMs() const { return ElapsedUs() / 1000; }

  std::unique_ptr<PinController> controller_;
};

TEST_F(Lan10gBypassLink, OneExchangeClocksTheCommandOutAndTheReplyIn) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t clock, data_out, data_in;
  };
  const Case cases[] = {
      {.name = "velnik", .device_id = kVelnik, .clock = 0x80, .data_out = 0x01, .data_in = 0x40},
      {.name = "tessal", .device_id = kTessal, .clock = 0x04, .data_out = 0x01, .data_in = 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseBoard(c.device_id);
    // Another pin's level and a stale direction on data in, before the
    // exchange.
    Mac().Set(LAN10G_ESDP, 0x08 | c.data_in << 8);
    Mac().log.clear();
    controller_->pages[1] = 0x8ABCDEF5;  // page bits that disagree with the command's

    std::uint32_t reply = 0xFFFFFFFF;
    ASSERT_EQ(lan10g_bypass_rw(&hw_, 0x5A5A1234, &reply), LAN10G_SUCCESS);
    EXPECT_EQ(reply, 0x4ABCDEF5u);  // the command's page bits
    EXPECT_EQ(controller_->commands, std::vector<std::uint32_t>{0x5A5A1234});
    EXPECT_EQ(ElapsedMs(), kExchangeMs);
    EXPECT_EQ(AccessesOf(LAN10G_STATUS), 101u);  // every pin change flushed
    EXPECT_EQ(AccessesOf(LAN10G_ESDP), 1u + 101u + 32u);

    std::vector<std::uint32_t> writes;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_ESDP) writes.push_back(static_cast<std::uint32_t>(a.value));
    }
    const std::uint32_t outputs = (c.clock | c.data_out) << 8;
    EXPECT_EQ(writes.front(), 0x08 | outputs | c.clock | c.data_out);
    EXPECT_EQ(writes.back() & ~c.data_in, 0x08 | outputs | c.clock | c.data_out);
  }
}

TEST_F(Lan10gBypassLink, TypesWithoutALinkTouchNothing) {
  for (const std::uint16_t device_id : {kDorran, kOrvik}) {
    SCOPED_TRACE(device_id);
    UseChip(device_id);
    std::uint32_t reply = 0x1234;
    std::uint8_t byte = 0x56;
    EXPECT_EQ(lan10g_bypass_rw_generic(&hw_, 0, &reply), LAN10G_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(lan10g_bypass_set_generic(&hw_, 0, 0, 0), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(lan10g_bypass_rd_eep_generic(&hw_, 0x10, &byte), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(reply, 0x1234u);
    EXPECT_EQ(byte, 0x56);
    EXPECT_TRUE(Mac().log.empty());
    EXPECT_EQ(ElapsedUs(), 0u);
  }
}

TEST_F(Lan10gBypassLink, NoPlaceForTheResultStartsNoExchange) {
  UseBoard(kVelnik);
  EXPECT_EQ(lan10g_bypass_rw(&hw_, 0, nullptr), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_bypass_rd_eep(&hw_, 0x10, nullptr), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Mac().log.empty());
  EXPECT_TRUE(controller_->commands.empty());
}

TEST_F(Lan10gBypassLink, ReplyCheckPerPage) {
  struct Case {
    const char* name;
    std::uint32_t command, reply;
    bool valid;
  };
  const Case cases[] = {
      {.name = "other page", .command = 0x40000000, .reply = 0x80000000, .valid = false},
      {.name = "page 0 echoed, bit 2", .command = 0x20073FF0, .reply = 0x00073FF4, .valid = true},
      {.name = "page 0 echoed, bit 3", .command = 0x20000010, .reply = 0x00000018, .valid = true},
      {.name = "page 0 echoed, no status", .command = 0x20000010, .reply = 0x00000010, .valid = false},
      {.name = "page 0 echo differs", .command = 0x20040000, .reply = 0x00000004, .valid = false},
      {.name = "page 0 outside the echo", .command = 0x2000C000, .reply = 0x00080004, .valid = true},
      {.name = "page 1 echoed", .command = 0x63FFFFFF, .reply = 0x43FFFFFF, .valid = true},
      {.name = "page 1 bit 25 differs", .command = 0x62000000, .reply = 0x40000000, .valid = false},
      {.name = "page 1 above bit 25", .command = 0x64000000, .reply = 0x48000000, .valid = true},
      {.name = "page 2", .command = 0xA000FF00, .reply = 0x80000000, .valid = true},
      {.name = "page 3", .command = 0xE0000000, .reply = 0xC1234567, .valid = true},
  };
  UseBoard(kVelnik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lan10g_bypass_valid_rd_generic(c.command, c.reply), c.valid ? 1 : 0);
    EXPECT_EQ(lan10g_bypass_valid_rd(&hw_, c.command, c.reply),
              c.valid ? 1 : 0);  // through the slot
  }
}

TEST_F(Lan10gBypassLink, SettingsAreVerifiedOnPageZeroOnly) {
  struct Case {
    const char* name;
    std::uint32_t command, event, action;
    std::uint32_t page;  // the controller's page before
    bool takes;
    std::int32_t status;
    std::vector<std::uint32_t> sent;
    std::uint64_t ms;
  };
  const std::vector<std::uint32_t> reads(6, 0);
  std::vector<std::uint32_t> refused = {0, 0x20000204};
  refused.insert(refused.end(), reads.begin(), reads.end());
  const Case cases[] = {
      {.name = "page 1 time-out, not read back",
       .command = 0x40000000,
       .event = 0x0F,
       .action = 0x30,
       .page = 0x00000F0F,
       .takes = true,
       .status = LAN10G_SUCCESS,
       .sent = {0x40000000, 0x60000F30},
       .ms = 2 * kExchangeMs + 100},
      {.name = "page 0 mode that takes",
       .command = 0,
       .event = 0x100,
       .action = 0x200,
       .page = 0x00000104,
       .takes = true,
       .status = LAN10G_SUCCESS,
       .sent = {0, 0x20000204, 0},
       .ms = 3 * kExchangeMs},
      {.name = "page 0 mode that does not take",
       .command = 0,
       .event = 0x100,
       .action = 0x200,
       .page = 0x00000104,
       .takes = false,
       .status = LAN10G_ERR_BYPASS,
       .sent = refused,
       .ms = 8 * kExchangeMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseBoard(kVelnik);
    Mac().log.logging = false;
    controller_->pages[c.command >> 30] = c.page;
    controller_->page0_takes = c.takes;
    EXPECT_EQ(lan10g_bypass_set(&hw_, c.command, c.event, c.action), c.status);
    EXPECT_EQ(controller_->commands, c.sent);
    EXPECT_EQ(ElapsedMs(), c.ms);
  }
}

TEST_F(Lan10gBypassLink, EepromBytesSetTheAddressThenRead) {
  struct Case {
    std::uint32_t address;
    std::uint32_t byte_address;  // as sent
  };
  for (const Case c : {Case{0x10, 0x10}, Case{0x1FF, 0xFF}}) {
    SCOPED_TRACE(c.address);
    UseBoard(kTessal);
    Mac().log.logging = false;
    controller_->eeprom[c.byte_address] = 0xA5;
    controller_->eeprom[(c.address & 0xFF) ^ 1] = 0x5A;
    std::uint8_t byte = 0;
    ASSERT_EQ(lan10g_bypass_rd_eep(&hw_, c.address, &byte), LAN10G_SUCCESS);
    EXPECT_EQ(byte, 0xA5);
    const std::vector<std::uint32_t> sent = {0xA0000000 | c.byte_address << 8, 0x80000000 | c.byte_address << 8};
    EXPECT_EQ(controller_->commands, sent);
    EXPECT_EQ(ElapsedMs(), 2 * kExchangeMs + 100);
  }
}

}  // namespace
}  // namespace lan10g_test
