// A clause-45 PHY that runs firmware of its own: software loads its set-up
// by a register script and starts it by writing the row's start value to the
// row's start register; from then on a heartbeat register counts every
// `heartbeat_ns`, and a state register shows the firmware booting, ready
// (`ready` once `ready_ns` have passed) and ready with the link up. The link
// shows in the row's link bits, its speed in the row's speed register; the
// row's loopback bits make the PHY return what the MAC sends, at 10 Gb/s,
// whatever the cable. A reset (bit 15 of register 0 of device 1) puts every
// register back and stops the firmware. What the script configures inside
// is not modelled: every other register is a plain store, logged in order.
// Clause-22 frames find nothing (all ones). Time comes from the machine's
// clock, judged at each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/mmd.h"
#include "sim/devices/blocks/phy/phy45.h"

namespace sim {

// One register of an MMD, and a value or bits of it.
struct Mmd45Field {
  std::uint8_t device = 0;
  std::uint16_t reg = 0;
  std::uint16_t value = 0;  // a value written or shown, or the bits (mask)
};

struct FirmwarePhy45Kind {
  std::string_view name;
  std::uint32_t id = 0;
  Mmd45Field start{};      // `value` written here starts the firmware; anything else stops it
  Mmd45Field heartbeat{};  // counts while the firmware runs
  Mmd45Field state{};      // 0 stopped; `booting`, then `ready`, `ready | link_state` with the link
  std::uint16_t booting = 0x10;
  std::uint16_t ready = 0x30;
  std::uint16_t link_state = 0x40;
  // A firmware that waits for a nudge: these two values written here in turn.
  Mmd45Field nudge{};
  std::uint16_t nudge_first = 0, nudge_second = 0;
  Mmd45Field link{};   // value: the bits set while the link is up
  Mmd45Field speed{};  // reads speed_10g or speed_1g while up, 0 while down
  std::uint16_t speed_10g = 0, speed_1g = 0;
  Mmd45Field loopback{};                     // value: the bits that loop the MAC's frames back
  std::span<const MmdRegister> registers{};  // out of reset
};

// The generic 10-gigabit firmware PHY: started by 1.0xC300 := 2, heartbeat
// 3.0xD7EE, state 3.0xD7FD (0x10, 0x30, 0x70), nudge 3.0xE854 (0xC0 then
// 0x40), link 3.0x21 bit 15, speed 7.0x30 (0x19 at 10 Gb/s, 0x03 at 1 Gb/s),
// loopback 4.0xC000 bit 14.
extern const FirmwarePhy45Kind kFirmwarePhy10g;

class FirmwarePhy45 final : public MdioDevice {
 public:
  // The clock and the row must outlive the PHY. No partner: no link.
  FirmwarePhy45(const Clock& clock, const FirmwarePhy45Kind& kind, std::uint32_t id,
                std::optional<Phy45Partner> partner = std::nullopt);
  FirmwarePhy45(const FirmwarePhy45&) = delete;
  FirmwarePhy45& operator=(const FirmwarePhy45&) = delete;

  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override;
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override;
  std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                       std::uint16_t data) override;

  void SetPartner(std::optional<Phy45Partner> partner) { partner_ = partner; }
  const std::optional<Phy45Partner>& partner() const { return partner_; }

  bool Running() const { return started_at_.has_value(); }
  bool Ready() const;
  Phy45Link Link() const;
  // The row's loopback bits set: what the MAC sends comes back.
  bool InLoopback() const;
  // A register as a read answers it, without logging.
  std::uint16_t Peek(std::uint8_t device, std::uint16_t reg) const;
  void Poke(std::uint8_t device, std::uint16_t reg, std::uint16_t value) { mmds_.Poke(device, reg, value); }
  // Every register back to the row's, the firmware stopped.
  void Reset();

  const FirmwarePhy45Kind& kind() const { return kind_; }
  std::uint32_t id() const { return id_; }
  // Every clause-45 frame, in order (address frames with the register they name).
  const EventLog<Phy45Access>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogging(bool on) { log_.logging = on; }

  // Faults: a firmware that never starts (no heartbeat, state 0), one whose
  // heartbeat never moves, one that stays booting, one that waits for the
  // row's nudge before it boots.
  bool dead = false;
  bool heartbeat_stuck = false;
  bool never_ready = false;
  bool needs_nudge = false;

  // Timing, on the machine's clock.
  std::uint64_t heartbeat_ns = 10 * kMillisecond;
  std::uint64_t ready_ns = 100 * kMillisecond;  // start (or nudge) to ready

 private:
  std::uint16_t ReadRegister(std::uint8_t device, std::uint16_t reg) const;
  void WriteRegister(std::uint8_t device, std::uint16_t reg, std::uint16_t value);
  bool Is(const Mmd45Field& field, std::uint8_t device, std::uint16_t reg) const {
    return field.device == device && field.reg == reg && (field.device != 0 || field.reg != 0);
  }

  const Clock& clock_;
  const FirmwarePhy45Kind& kind_;
  std::uint32_t id_;
  std::optional<Phy45Partner> partner_;
  MmdSpace mmds_;
  std::optional<std::uint64_t> started_at_;
  std::optional<std::uint64_t> booting_from_;  // nudged (or started without waiting for one)
  bool nudge_half_ = false;                    // the nudge's first value came
  EventLog<Phy45Access> log_;
};

}  // namespace sim
