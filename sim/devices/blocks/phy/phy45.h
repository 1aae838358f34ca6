// A clause-45 PHY on an MDIO bus: the MMDs its kind's row names, each a
// register file with the row's defaults and writable bits, reached by
// clause-45 frames (an address, then reads and writes of the register it
// names, a post-read-increment read moving on by one). Every present MMD
// shows the identifier in registers 2 and 3 and the MMDs of the package in
// registers 5 and 6, read-only. An MMD the row does not name answers no
// frame; neither does the PHY while its reset line is held, nor to a
// clause-22 frame (nothing drives the data line: all ones).
//
// Behind the registers, the same on every kind: bit 15 of register 0 of
// the PMA/PMD (1), the PCS (3) and the PHY XS (4) resets the PHY (every
// register back to the row's value) and reads set until the reset ends;
// the loopback bits 1.0 bit 0, 3.0 bit 14 and 4.0 bit 14; the link in 1.1
// and 3.1 bit 2. A kind with the auto-negotiation MMD (7) negotiates with a
// copper partner: 7.0 bit 12 enables it and bit 9 restarts it; it completes
// (7.1 bit 5, link in 7.1 bit 2) a set time after it starts, at the best
// speed both ends have: 10 Gb/s where 1.4 bit 0 and 7.0x20 bit 12 are set,
// 1 Gb/s where 1.4 bit 4 and the row's gigabit advertisement are, 100 Mb/s
// where 1.4 bit 5 and 7.0x10 bit 8 are; 7.0x13 bit 8 and 7.0x21 bit 11 show
// what the partner offered. A kind without it links at 10 Gb/s whenever a
// partner's link is there. The row adds live fields (link, speed,
// temperature, alarms), counters cleared by reading, and an I2C window onto
// the PHY's own I2C bus. Time comes from the machine's clock, judged at
// each frame, so the PHY schedules no events.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/mmd.h"

namespace sim {

// Bits of one clause-45 register (mask 0: none).
struct Mmd45Bits {
  std::uint8_t device = 0;
  std::uint16_t reg = 0;
  std::uint16_t mask = 0;
};

// What a live field shows in its bits.
enum class Phy45Shows : std::uint8_t {
  kLinkUp,           // all its bits while the link is up
  kLinkDown,         // all its bits while the link is down (a fault)
  kAt1G,             // all its bits while the link is up at 1 Gb/s
  kOverTemperature,  // all its bits while Phy45::over_temperature is set
  kTemperature,      // Phy45::temperature, shifted to the mask's lowest bit
};

// A register whose `mask` bits show the PHY's state; the rest of it is the
// plain store. A latched-low field reads 0 once after its state was 0 at
// any moment since the last read, then the state.
struct Phy45LiveField {
  std::uint8_t device = 0;
  std::uint16_t reg = 0;
  std::uint16_t mask = 0;
  Phy45Shows shows = Phy45Shows::kLinkUp;
  bool latched_low = false;
};

// Registers `first` to `last` of one MMD that clear when read (counters).
struct Mmd45Range {
  std::uint8_t device = 0;
  std::uint16_t first = 0;
  std::uint16_t last = 0;
};

// Three registers of one MMD onto the PHY's I2C bus: a write to `command`
// of (address byte << 8 | offset), the address byte's bit 0 set, reads one
// byte; `status` bits 0-1 read 3 while the read runs, then 1 (passed, the
// byte in the upper half of `data`) or 2 (nothing acknowledged). Command 0:
// no window.
struct Phy45I2cWindow {
  std::uint8_t device = 0;
  std::uint16_t command = 0;
  std::uint16_t data = 0;
  std::uint16_t status = 0;
};

// A loopback at the PHY's line side, as if a plug were in its own socket:
// `control`'s bits turn it on; `state`'s bits show `looped` once it is on
// and `released` once it is off again (Phy45::line_loopback_ns after the
// change; before it, the state it left). Control mask 0: none.
struct Phy45LineLoopback {
  Mmd45Bits control{};
  Mmd45Bits state{};
  std::uint16_t looped = 0;
  std::uint16_t released = 0;
};

// One row per kind of clause-45 PHY, added by the family that carries it.
struct Phy45Kind {
  std::string_view name;   // as a description names it
  std::uint32_t id = 0;    // the part's identifier, where a description gives none
  std::uint32_t devices = 0;  // bit n: MMD n is in the package
  std::span<const MmdRegister> registers{};  // out of reset, and what software may change
  std::span<const Phy45LiveField> live{};
  // Where it advertises 1 Gb/s (mask 0: it never negotiates 1 Gb/s).
  Mmd45Bits gigabit_advertisement{};
  std::optional<Mmd45Range> clear_on_read{};
  Phy45I2cWindow i2c{};
  Phy45LineLoopback line_loopback{};
};

// One clause-45 frame as software sent it and what became of it.
struct Phy45Access {
  Mdio45Op op = Mdio45Op::kRead;
  std::uint8_t address = 0;
  std::uint8_t device = 0;
  std::uint16_t reg = 0;    // the register it reached (an address frame: the one it names)
  std::uint16_t value = 0;  // read, written or the address
  bool answered = false;
  friend bool operator==(const Phy45Access&, const Phy45Access&) = default;
};

// The far end of the link: it offers every speed up to `speed` (100, 1000
// or 10000 Mb/s), or just the speeds `speeds` names; without `link` (cable
// or fibre pulled) nothing links. What it advertises when it negotiates
// (`autoneg`): its pause abilities. A MAC that links by itself (a backplane
// or a fibre port) negotiates with the same record.
struct Phy45Partner {
  static constexpr std::uint8_t k100M = 0x1;
  static constexpr std::uint8_t k1G = 0x2;
  static constexpr std::uint8_t k10G = 0x4;

  std::uint16_t speed = 10000;
  bool link = true;
  std::uint8_t speeds = 0;  // k100M | k1G | k10G; 0: every speed up to `speed`
  bool autoneg = true;
  bool symmetric_pause = true;
  bool asymmetric_pause = true;

  // Whether it runs at `mbps` (100, 1000 or 10000).
  constexpr bool Offers(std::uint16_t mbps) const {
    if (speeds == 0) return mbps <= speed;
    const std::uint8_t bit = mbps == 100 ? k100M : mbps == 1000 ? k1G : mbps == 10000 ? k10G : 0;
    return (speeds & bit) != 0;
  }
  friend bool operator==(const Phy45Partner&, const Phy45Partner&) = default;
};

// The link as it stands.
struct Phy45Link {
  bool up = false;
  std::uint16_t speed = 0;  // 100, 1000 or 10000 when up
  friend bool operator==(const Phy45Link&, const Phy45Link&) = default;
};

class Phy45 final : public MdioDevice {
 public:
  // Registers identifying the PHY and its package, in every MMD.
  static constexpr std::uint16_t kIdentifierHigh = 2;
  static constexpr std::uint16_t kIdentifierLow = 3;
  static constexpr std::uint16_t kDevicesLow = 5;   // MMDs 0-15
  static constexpr std::uint16_t kDevicesHigh = 6;  // MMDs 16-31

  // The clock and the row must outlive the PHY. No partner: no link.
  Phy45(const Clock& clock, const Phy45Kind& kind, std::uint32_t id, std::optional<Phy45Partner> partner = std::nullopt);
  Phy45(const Phy45&) = delete;
  Phy45& operator=(const Phy45&) = delete;

  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override;
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override;
  std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                       std::uint16_t data) override;

  bool Has(std::uint8_t device) const;
  // The reset line: while asserted no frame is answered; every register
  // and address register returns to its default.
  void SetResetLine(bool asserted);
  // A reset (register 0 bit 15) still running.
  bool InReset() const;

  // Plugs a partner in (or pulls it out): the link drops and negotiation
  // starts again.
  void SetPartner(std::optional<Phy45Partner> partner);
  const std::optional<Phy45Partner>& partner() const { return partner_; }
  // The negotiation that began at power-on ended long ago.
  void PoweredLongAgo();

  Phy45Link Link() const;
  // Any of the loopback bits set: the PHY returns what the MAC sends, at
  // 10 Gb/s, whatever the cable.
  bool InLoopback() const;
  // The row's line-side loopback in force (settled): the PHY links at 10
  // Gb/s with itself, whatever the cable.
  bool InLineLoopback() const;

  // A register as a read would answer it, without side effects (live
  // fields shown, counters and latches left); Poke sets the store,
  // read-only bits too.
  std::uint16_t Peek(std::uint8_t device, std::uint16_t reg) const;
  void Poke(std::uint8_t device, std::uint16_t reg, std::uint16_t value) { mmds_.Poke(device, reg, value); }
  // The MMD's address register.
  std::uint16_t Address(std::uint8_t device) const { return mmds_.address(device); }

  const Phy45Kind& kind() const { return kind_; }
  std::uint32_t id() const { return id_; }
  const EventLog<Phy45Access>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogging(bool on) { log_.logging = on; }

  // The bus of the row's I2C window (a module's cage wired to the PHY).
  I2cBus i2c;

  // Switches the row's live fields show.
  std::uint8_t temperature = 45;  // degrees Celsius
  bool over_temperature = false;
  // Faults: register 0 bit 15 never clears.
  bool reset_stuck = false;

  // Timing, on the machine's clock.
  std::uint64_t reset_ns = kMillisecond;        // register 0 bit 15 to the reset's end
  std::uint64_t autoneg_ns = kMillisecond;      // restart to negotiation complete
  std::uint64_t i2c_ns = 500 * kMicrosecond;    // a window's read
  std::uint64_t line_loopback_ns = 0;           // the line loopback's bits to its state changing

 private:
  struct Negotiated {
    Phy45Link link;
    bool complete = false;
  };
  void Settle();  // ends what the clock has ended
  void StartReset();
  void Restart();
  Negotiated Resolve() const;
  bool Negotiates() const { return Has(kAutonegDevice); }
  std::uint16_t LiveValue(const Phy45LiveField& field, const Phy45Link& link) const;
  std::uint16_t Value(std::uint8_t device, std::uint16_t reg, const std::vector<bool>& latched) const;
  std::uint16_t ReadRegister(std::uint8_t device, std::uint16_t reg);
  void WriteRegister(std::uint8_t device, std::uint16_t reg, std::uint16_t value);
  void NoteLink();  // latches a link seen down
  bool IsCounter(std::uint8_t device, std::uint16_t reg) const;

  static constexpr std::uint8_t kAutonegDevice = 7;

  const Clock& clock_;
  const Phy45Kind& kind_;
  std::uint32_t id_;
  std::optional<Phy45Partner> partner_;
  MmdSpace mmds_;
  bool reset_line_ = false;
  std::optional<std::uint64_t> reset_until_;  // a software reset running
  std::uint64_t negotiated_at_ = 0;           // negotiation complete from here
  std::vector<bool> latched_;                 // by live field: a 0 still to be read
  std::optional<std::uint64_t> i2c_until_;    // a window read running
  bool line_before_ = false;                  // the line loopback before its last change
  std::uint64_t line_changed_at_ = 0;
  std::uint8_t i2c_status_ = 0;
  EventLog<Phy45Access> log_;
};

}  // namespace sim
