// A station's management lines to the PHYs of an MDIO bus, driven bit by
// bit through register pins. Rising clock edges sample the data line; a
// frame is at least 32 ones of preamble, the start, the opcode, the PHY
// address and register (5 bits each), then where the station sends data
// the turnaround 10 and 16 data bits, and on a read one turnaround edge
// after which the PHY drives the 16 data bits, most significant first, one
// per rising edge, and lets go of the line at the edge after the last.
// Start 01 is a clause-22 frame (opcode 10 read, 01 write); start 00 a
// clause-45 one, whose register field names the MMD (opcode 00 address,
// 01 write, 11 read, 10 read with post-increment).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/mdio_bus.h"

namespace sim {

class MdioPins {
 public:
  explicit MdioPins(MdioBus& bus) : bus_(bus) {}
  MdioPins(const MdioPins&) = delete;
  MdioPins& operator=(const MdioPins&) = delete;

  // The levels after the station changed its pins: the clock as it drives
  // it (low when it does not), the data it drives or none when its data pin
  // is an input. A rising clock edge moves the frame on.
  void Drive(bool clock, std::optional<bool> data);
  // The data line as the station's input pin reads it: the PHY's bit while
  // it drives one, else pulled up.
  bool Data() const { return phy_data_.value_or(true); }
  // Back to waiting for a preamble, the line let go (a device reset).
  void Reset();

  EventLog<MdioFrame> frames;  // each frame the lines carried
  std::uint32_t bad_frames = 0;  // a wrong start, opcode or write turnaround

 private:
  enum class State { kPreamble, kHeader, kWrite, kRead };
  void Rise(bool bit);

  MdioBus& bus_;
  State state_ = State::kPreamble;
  bool clock_ = false;
  std::uint32_t count_ = 0;  // ones of the preamble, or bits or edges of the state
  std::uint32_t bits_ = 0;
  MdioFrame frame_;  // the frame the header named
  std::optional<std::uint16_t> answer_;  // a read's value while the PHY drives it
  std::optional<bool> phy_data_;
};

}  // namespace sim
