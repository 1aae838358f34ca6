// A station's management lines to the PHYs of an MDIO bus, driven bit by
// bit through register pins. Rising clock edges sample the data line; a
// frame is at least 32 ones of preamble, start 01, the opcode (10 read,
// 01 write), the PHY address and register (5 bits each), then on a write
// the turnaround 10 and 16 data bits, and on a read one turnaround edge
// after which the PHY drives the 16 data bits, most significant first, one
// per rising edge, and lets go of the line at the edge after the last.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/mdio_bus.h"

namespace sim {

// One frame the lines carried.
struct MdioFrame {
  bool write;
  std::uint8_t address;
  std::uint8_t reg;
  std::uint16_t data;  // written, or what the PHY drove (0xFFFF when nothing answered)
  bool answered;       // a device sits at the address
  bool operator==(const MdioFrame&) const = default;
};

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

  EventLog<MdioFrame> frames;
  std::uint32_t bad_frames = 0;  // a wrong start, opcode or write turnaround

 private:
  enum class State { kPreamble, kHeader, kWrite, kRead };
  void Rise(bool bit);

  MdioBus& bus_;
  State state_ = State::kPreamble;
  bool clock_ = false;
  std::uint32_t count_ = 0;  // ones of the preamble, or bits or edges of the state
  std::uint32_t bits_ = 0;
  std::uint8_t address_ = 0;
  std::uint8_t reg_ = 0;
  std::optional<std::uint16_t> answer_;  // a read's value while the PHY drives it
  std::optional<bool> phy_data_;
};

}  // namespace sim
