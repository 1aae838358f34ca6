// The clause-45 PHY with firmware of its own: started by its start register,
// a heartbeat every 10 ms, the state rising to ready (with the link: ready
// and link), stopped by a reset, its faults, its link, speed and loopback,
// and its log of frames.
#include "sim/devices/blocks/phy/firmware_phy45.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "sim/core/clock.h"
#include "sim/devices/blocks/phy/mdio_bus.h"

namespace {

using sim::FirmwarePhy45;
using sim::kFirmwarePhy10g;
using sim::Mdio45Op;

struct Bench {
  sim::Clock clock;
  FirmwarePhy45 phy{clock, kFirmwarePhy10g, 0, sim::Phy45Partner{}};
  sim::MdioBus bus;
  Bench() { bus.Attach(5, phy); }
  std::uint16_t Read(std::uint8_t device, std::uint16_t reg) {
    bus.Address45(5, device, reg);
    return *bus.Read45(5, device);
  }
  void Write(std::uint8_t device, std::uint16_t reg, std::uint16_t value) {
    bus.Address45(5, device, reg);
    bus.Write45(5, device, value);
  }
  void Wait(std::uint64_t ms) { clock.AdvanceTo(clock.Now() + ms * sim::kMillisecond); }
};

TEST(FirmwarePhy45, StartHeartbeatStateAndReset) {
  Bench b;
  EXPECT_EQ(b.Read(1, 2), kFirmwarePhy10g.id >> 16);
  EXPECT_EQ(b.Read(1, 3), kFirmwarePhy10g.id & 0xFFFF);
  // Stopped: no heartbeat, state 0, no link.
  EXPECT_EQ(b.Read(3, 0xD7EE), 0);
  EXPECT_EQ(b.Read(3, 0xD7FD), 0);
  b.Write(1, 0xC300, 0x0002);
  const std::uint16_t beat = b.Read(3, 0xD7EE);
  EXPECT_EQ(b.Read(3, 0xD7FD), 0x10);  // booting
  EXPECT_EQ(b.Read(3, 0x21) & 0x8000, 0);
  b.Wait(10);
  EXPECT_NE(b.Read(3, 0xD7EE), beat);
  b.Wait(100);
  EXPECT_EQ(b.Read(3, 0xD7FD), 0x70);  // ready, link up
  EXPECT_EQ(b.Read(3, 0x21) & 0x8000, 0x8000);
  EXPECT_EQ(b.Read(7, 0x30), 0x19);
  b.phy.SetPartner(sim::Phy45Partner{.speed = 1000});
  EXPECT_EQ(b.Read(7, 0x30), 0x03);
  b.phy.SetPartner(std::nullopt);
  EXPECT_EQ(b.Read(3, 0xD7FD), 0x30);  // ready, no link
  EXPECT_EQ(b.Read(7, 0x30), 0);
  // The loopback links the PHY whatever the cable.
  b.Write(4, 0xC000, 0x4000);
  EXPECT_TRUE(b.phy.InLoopback());
  EXPECT_EQ(b.Read(3, 0x21) & 0x8000, 0x8000);
  // A reset puts the registers back and stops the firmware.
  b.Write(1, 0x0000, 0x8000);
  EXPECT_FALSE(b.phy.Running());
  EXPECT_FALSE(b.phy.InLoopback());
  EXPECT_EQ(b.Read(3, 0xD7FD), 0);
  // The log holds every frame in order, address frames with the register they name.
  const auto& log = b.phy.log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], (sim::Phy45Access{
                        .op = Mdio45Op::kAddress, .address = 5, .device = 1, .reg = 2, .value = 2, .answered = true}));
  EXPECT_EQ(log[1].op, Mdio45Op::kRead);
  EXPECT_EQ(log[1].value, kFirmwarePhy10g.id >> 16);
  // Clause 22 finds nothing.
  EXPECT_EQ(b.bus.Read(5, 2), std::optional<std::uint16_t>(0xFFFF));
}

TEST(FirmwarePhy45, Faults) {
  const struct {
    const char* name;
    bool FirmwarePhy45::*fault;
    bool beats;
    std::uint16_t state;  // 110 ms after the start
  } kCases[] = {
      {"dead", &FirmwarePhy45::dead, false, 0},
      {"heartbeat stuck", &FirmwarePhy45::heartbeat_stuck, false, 0x70},
      {"never ready", &FirmwarePhy45::never_ready, true, 0x10},
      {"needs a nudge", &FirmwarePhy45::needs_nudge, true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.phy.*c.fault = true;
    b.Write(1, 0xC300, 0x0002);
    const std::uint16_t beat = b.Read(3, 0xD7EE);
    b.Wait(110);
    EXPECT_EQ(b.Read(3, 0xD7EE) != beat, c.beats);
    EXPECT_EQ(b.Read(3, 0xD7FD), c.state);
    if (c.fault == &FirmwarePhy45::needs_nudge) {
      b.Write(3, 0xE854, 0x0040);  // the second value alone does nothing
      b.Wait(110);
      EXPECT_EQ(b.Read(3, 0xD7FD), 0);
      b.Write(3, 0xE854, 0x00C0);
      b.Write(3, 0xE854, 0x0040);
      b.Wait(110);
      EXPECT_EQ(b.Read(3, 0xD7FD), 0x70);
    }
  }
}

}  // namespace
