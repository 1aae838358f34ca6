// The bypass controller on the velnik's and the tessal's pins: one exchange
// clocked over the pin register, the page rules against the controller's
// state, and the `bypass` key.
#include "sim/devices/lan10g/lan10g_bypass_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/lan10g_entry.h"

namespace {

using sim::Lan10g;
using sim::Lan10gBypassController;
using sim::Lan10gBypassPins;
using sim::Lan10gPersonality;

// A master on the pins: start (data falls, clock high), `bits` command bits
// most significant first, each set up with the clock low and taken on its
// rise, the line back read after each fall; stop (data rises, clock high).
// Without `outputs`, the MAC leaves its pins' directions as inputs.
std::uint32_t Exchange(Lan10g& nic, const Lan10gBypassPins& pins, std::uint32_t command, int bits = 32,
                       bool outputs = true) {
  std::uint32_t pin =
      static_cast<std::uint32_t>(nic.registers.Read(sim::lan10g::kPins, 4)) & ~(pins.from_controller << 8);
  if (outputs) pin |= (pins.clock | pins.to_controller) << 8;
  const auto drive = [&](std::uint32_t set, std::uint32_t clear) {
    pin = (pin | set) & ~clear;
    nic.registers.Write(sim::lan10g::kPins, pin, 4);
  };
  drive(pins.clock | pins.to_controller, 0);
  drive(0, pins.to_controller);
  drive(0, pins.clock);
  std::uint32_t reply = 0;
  for (int bit = 31; bit >= 32 - bits; --bit) {
    if ((command >> bit & 1) != 0) {
      drive(pins.to_controller, 0);
    } else {
      drive(0, pins.to_controller);
    }
    drive(pins.clock, 0);
    drive(0, pins.clock);
    reply = reply << 1 | ((nic.registers.Read(sim::lan10g::kPins, 4) & pins.from_controller) != 0 ? 1 : 0);
  }
  drive(pins.clock, pins.to_controller);
  drive(pins.to_controller, 0);
  return reply;
}

TEST(Lan10gBypassController, OneExchangeOverThePins) {
  struct Case {
    Lan10gPersonality personality;
    Lan10gBypassPins pins;
  };
  for (const Case& c : {Case{Lan10gPersonality::kVelnik, sim::lan10g::kVelnikBypassPins},
                        Case{Lan10gPersonality::kTessal, sim::lan10g::kTessalBypassPins}}) {
    SCOPED_TRACE(c.pins.clock);
    sim::Clock clock;
    Lan10g nic(clock, c.personality);
    Lan10gBypassController& bypass = *nic.UseBypass();
    bypass.page1 = 0x15555555;
    nic.registers.Write(sim::lan10g::kPins, sim::lan10g::kPinLaserOff, 4);

    // A page-1 write: the reply is the page as it was, bit 31 not yet known.
    EXPECT_EQ(Exchange(nic, c.pins, 0x60000ACE), 0x55555555u);
    EXPECT_EQ(bypass.page1, 0x00000ACEu);
    EXPECT_EQ(bypass.commands, std::vector<std::uint32_t>{0x60000ACE});
    // A command cut short is dropped (the stop's rise is one more bit); the
    // next one is whole again.
    (void)Exchange(nic, c.pins, 0x60000001, 30);
    EXPECT_EQ(Exchange(nic, c.pins, 0x40000000), 0x40000ACEu);
    EXPECT_EQ(bypass.commands, (std::vector<std::uint32_t>{0x60000ACE, 0x40000000}));
    EXPECT_NE(nic.registers.Read(sim::lan10g::kPins, 4) & sim::lan10g::kPinLaserOff, 0u)
        << "the pins' other bits stay the MAC's";

    // Pins left as inputs reach nothing.
    nic.registers.Write(sim::lan10g::kPins, 0, 4);
    EXPECT_EQ(Exchange(nic, c.pins, 0x60000001, 32, false), 0u);
    EXPECT_EQ(bypass.commands.size(), 2u);
  }
  sim::Clock clock;
  EXPECT_EQ(Lan10g(clock, Lan10gPersonality::kOrvik).UseBypass(), nullptr);
  EXPECT_EQ(Lan10g(clock, Lan10gPersonality::kDorran).UseBypass(), nullptr);
}

// The controller's state around one command.
struct State {
  std::uint32_t page0 = 0x00014C34;
  std::uint32_t page1 = 0x00020000;
  std::uint8_t address = 0x10;
  std::uint8_t log_count = 7;
  bool page0_takes = true;
  std::uint8_t byte_3c = 0x3C;  // EEPROM byte 0x3C
  bool operator==(const State&) const = default;
};

State Of(const Lan10gBypassController& bypass) {
  return {.page0 = bypass.page0,
          .page1 = bypass.page1,
          .address = bypass.eeprom_address,
          .log_count = bypass.log_count,
          .page0_takes = bypass.page0_takes,
          .byte_3c = bypass.eeprom[0x3C]};
}

TEST(Lan10gBypassController, PagesAnswerAndTakeCommands) {
  struct Case {
    const char* name;
    State before;
    std::uint32_t command;
    std::uint32_t reply;
    State after;
  };
  const State s;
  const Case cases[] = {
      {"page 0 read", s, 0x00000000, 0x00014C34, s},
      {"page 0 write keeps the status bits", s, 0x2007003B, 0x00014C34, {.page0 = 0x00070037}},
      {"page 0 write that does not take", {.page0_takes = false}, 0x2007003B, 0x00014C34, {.page0_takes = false}},
      {"page 1 read", s, 0x40000000, 0x40020000, s},
      {"page 1 write", s, 0x60030000, 0x40020000, {.page1 = 0x00030000}},
      {"page 2 read: the byte and the log count", s, 0x80003C00, 0x80700010, s},
      {"page 2 write without bit 16 sets the address", s, 0xA0003C00, 0x80700010, {.address = 0x3C}},
      {"page 2 write with bit 16 stores the byte", {.address = 0x3C}, 0xA0013CA5, 0x8070003C,
       {.address = 0x3C, .byte_3c = 0xA5}},
      {"page 3 holds nothing", s, 0xE0001234, 0xC0000000, s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan10gBypassController bypass;
    for (std::size_t i = 0; i < bypass.eeprom.size(); ++i) bypass.eeprom[i] = static_cast<std::uint8_t>(i);
    bypass.page0 = c.before.page0;
    bypass.page1 = c.before.page1;
    bypass.eeprom_address = c.before.address;
    bypass.log_count = c.before.log_count;
    bypass.page0_takes = c.before.page0_takes;
    bypass.eeprom[0x3C] = c.before.byte_3c;
    EXPECT_EQ(bypass.Reply(c.command), c.reply);
    bypass.Take(c.command);
    EXPECT_EQ(Of(bypass), c.after);
  }
}

TEST(Lan10gKind, BypassKey) {
  sim::Machine machine;
  std::vector<char> image(300, 0x11);
  image[1] = 0x20;  // the log's start
  std::ofstream(machine.files.cwd / "bypass.bin", std::ios::binary).write(image.data(), 256);
  ASSERT_EQ(machine.LoadDescription(
                lan10g_sim_test::Adapter(3, 0x5209,
                                         "bypass = {settings = 0x4035, page1 = 0x30000, eeprom = \"bypass.bin\", "
                                         "log = [0x04000001, 0x0C000002], settings_take = false}\n") +
                    lan10g_sim_test::Adapter(4, 0x5401, "bypass = {log_count = 43}\n") +
                    lan10g_sim_test::Adapter(5, 0x5208, ""),
                (machine.files.cwd / "m.toml").string()),
            "");
  const Lan10gBypassController& velnik = *machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0))->bypass();
  EXPECT_EQ(velnik.page0, 0x4035u);
  EXPECT_EQ(velnik.page1, 0x30000u);
  EXPECT_FALSE(velnik.page0_takes);
  EXPECT_EQ(velnik.log_count, 1) << "the newest entry given";
  const std::vector<std::uint8_t> log(velnik.eeprom.begin() + 0x1F, velnik.eeprom.begin() + 0x2B);
  EXPECT_EQ(log, (std::vector<std::uint8_t>{0x11, 0x01, 0, 0, 0x04, 0, 0x02, 0, 0, 0x0C, 0, 0x11}));
  const Lan10gBypassController& tessal = *machine.adapter<Lan10g>(sim::Pci::Key(4, 0, 0))->bypass();
  EXPECT_EQ(tessal.page0, 0x4u) << "a setting in force";
  EXPECT_EQ(tessal.log_count, 43);
  EXPECT_EQ(tessal.eeprom[1], 0x10) << "an empty log from byte 0x10";
  EXPECT_EQ(tessal.eeprom[0x10], 0);
  EXPECT_EQ(machine.adapter<Lan10g>(sim::Pci::Key(5, 0, 0))->bypass(), nullptr);

  // A log of n entries.
  const auto entries = [](int n) {
    std::string text = "log = [";
    for (int i = 0; i < n; ++i) text += i == 0 ? "1" : ", 1";
    return text + "]";
  };
  struct Refused {
    std::uint16_t device_id;
    std::string keys;
    const char* error;
  };
  const Refused refused[] = {
      {0x5107, "bypass = {}\n", "'adapter[0].bypass': only a velnik or a tessal"},
      {0x5208, "personality = \"orvik\"\nbypass = {}\n", "'adapter[0].bypass': only a velnik or a tessal"},
      {0x5208, "bypass = {settings = 0x20000000}\n", "adapter[0].bypass.settings"},
      {0x5208, "bypass = {log_count = 44}\n", "adapter[0].bypass.log_count"},
      {0x5208, "bypass = {" + entries(45) + "}\n", "'adapter[0].bypass.log': expected at most 44"},
      // From byte 0x30, 42 entries run past the end; from byte 1 the first overwrites the start.
      {0x5208, "bypass = {eeprom = \"late.bin\", " + entries(42) + "}\n", "'adapter[0].bypass.log': must start"},
      {0x5208, "bypass = {eeprom = \"early.bin\", " + entries(1) + "}\n", "'adapter[0].bypass.log': must start"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.keys);
    sim::Machine again;
    for (const auto& [name, start] : {std::pair{"late.bin", '\x30'}, std::pair{"early.bin", '\x01'}}) {
      const char bytes[2] = {0, start};
      std::ofstream(again.files.cwd / name, std::ios::binary).write(bytes, 2);
    }
    const std::string error =
        again.LoadDescription(lan10g_sim_test::Adapter(3, r.device_id, r.keys), (again.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
  }
  sim::Machine fits;
  const char late[2] = {0, 0x30};
  std::ofstream(fits.files.cwd / "late.bin", std::ios::binary).write(late, 2);
  EXPECT_EQ(fits.LoadDescription(
                lan10g_sim_test::Adapter(3, 0x5208, "bypass = {eeprom = \"late.bin\", " + entries(41) + "}\n"),
                (fits.files.cwd / "m.toml").string()),
            "");
}

}  // namespace
