// The board's MDIO register and the PHYs on its bus. A write of indirect
// register 0x2084 is one whole management frame: bits 30-31 the start (01
// clause 22, 00 clause 45), 28-29 the operation, 23-27 the PHY address,
// 18-22 the register (clause 22) or device (clause 45), 16-17 the
// turnaround (10), 0-15 the data. A read's answer replaces the data bits.
// Each clause-45 frame sets bit 0 of 0x21F0 (a 1 written clears it), unless
// `never_completes`. A frame with another start, operation or turnaround
// reaches no PHY (`bad_frames`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/firmware_phy45.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

// The PHY of one port, as a description gives it.
struct Lan10oPhySetup {
  enum class Kind : std::uint8_t { kNone, kFirmware10g, kGigabit };
  Kind kind = Kind::kNone;
  std::uint8_t address = 0;  // on the board's bus
  std::uint32_t id = 0;      // 0: the kind's
  // Faults of the 10-gigabit firmware (FirmwarePhy45's switches).
  bool dead = false;
  bool heartbeat_stuck = false;
  bool never_ready = false;
  bool needs_nudge = false;
  bool operator==(const Lan10oPhySetup&) const = default;
};

class Lan10oMdio {
 public:
  Lan10oMdio(Clock& clock, RegisterFile& indirect);
  Lan10oMdio(const Lan10oMdio&) = delete;
  Lan10oMdio& operator=(const Lan10oMdio&) = delete;

  // Port f's PHY (none: its address freed); `plugged`: a partner at the far end.
  void SetPhy(std::uint32_t f, const Lan10oPhySetup& setup, bool plugged);
  void SetPlugged(std::uint32_t f, bool plugged);
  // Port f has a PHY: its link decides the port's.
  bool HasPhy(std::uint32_t f) const;
  bool LinkUp(std::uint32_t f) const;
  // Port f's PHY loops what the MAC sends.
  bool InLoopback(std::uint32_t f) const;
  FirmwarePhy45* firmware(std::uint32_t f) { return ports_[f & 1].firmware.get(); }
  Phy* gigabit(std::uint32_t f) { return ports_[f & 1].gigabit.get(); }
  void SetLogging(bool on);

  MdioBus bus;
  EventLog<MdioFrame> frames;  // every frame that reached the bus, as carried
  std::uint32_t bad_frames = 0;
  bool never_completes = false;

 private:
  void Frame(std::uint32_t value);

  struct Port {
    Lan10oPhySetup setup;
    std::unique_ptr<FirmwarePhy45> firmware;
    std::unique_ptr<Phy> gigabit;
  };
  Clock& clock_;
  RegisterFile& indirect_;
  std::array<Port, 2> ports_;
};

}  // namespace sim
