// The bypass controller some velnik and tessal boards carry beside the
// MAC, on three of its software-definable pins: a clock and a data line the
// MAC drives and a data line back. An exchange starts with data falling
// while the clock is high and ends with data rising while it is high; in
// between the controller takes a 32-bit command on rising clock edges, most
// significant bit first, and puts its reply on the line back after each
// falling edge. The command's bits 30-31 pick the page, bit 29 makes it a
// write; the reply is the page as it was when the command's page was known.
// Pages 0 and 1 are control words (page 0's bits 2-3 the controller's own
// status, which writes leave); page 2 is the controller's 256-byte EEPROM,
// which holds its event log: a write with bit 16 clear sets the address
// (bits 8-15), one with bit 16 set stores bits 0-7 there, and a reply gives
// the byte at the address in bits 0-7 and the log count in bits 20-27.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

// The pins of the link as their level bits in the pin register 0x20 (a
// pin's direction bit is its level bit << 8).
struct Lan10gBypassPins {
  std::uint32_t clock;
  std::uint32_t to_controller;
  std::uint32_t from_controller;
};
namespace lan10g {
constexpr Lan10gBypassPins kVelnikBypassPins{.clock = 0x80, .to_controller = 0x01, .from_controller = 0x40};
constexpr Lan10gBypassPins kTessalBypassPins{.clock = 0x04, .to_controller = 0x01, .from_controller = 0x02};
constexpr std::uint32_t kBypassPage = 0xC0000000;
constexpr std::uint32_t kBypassWrite = 0x20000000;
constexpr std::uint32_t kBypassContents = 0x1FFFFFFF;
constexpr std::uint32_t kBypassStatus = 0x0000000C;     // page 0: the controller's own
constexpr std::uint32_t kBypassEepromData = 0x10000;    // page 2 write: store the byte, else set the address
constexpr std::uint32_t kBypassLogCountShift = 20;      // page 2 reply: bits 20-27
}  // namespace lan10g

class Lan10gBypassController final : public PinTarget {
 public:
  static constexpr std::size_t kEepromBytes = 256;
  static constexpr std::size_t kLogEntries = 44;  // five bytes each, from EEPROM byte 1's address
  static constexpr std::size_t kLogEntryBytes = 5;
  static constexpr std::uint8_t kLogStart = 0x10;  // byte 1 out of the factory

  Lan10gBypassController();

  // The controller's state.
  std::uint32_t page0 = 0x4;  // the settings word; status bit 2 set: a setting is in force
  std::uint32_t page1 = 0;
  std::array<std::uint8_t, kEepromBytes> eeprom{};  // all 0 but byte 1, kLogStart: an empty log
  std::uint8_t eeprom_address = 0;
  std::uint8_t log_count = 0;
  // False: page-0 writes do not take (its word stays as it was).
  bool page0_takes = true;
  // Writes `entries` as the event log's entries 0 up (each value's four
  // bytes little-endian, then a 0), from the log's start, EEPROM byte 1;
  // bytes past the EEPROM's end are dropped.
  void SetLog(const std::vector<std::uint32_t>& entries);

  // The reply to a command as the state is now (bits 30-31 the command's
  // page), and what the command does once taken whole.
  std::uint32_t Reply(std::uint32_t command) const;
  void Take(std::uint32_t command);

  // Observations: the whole commands taken, in order (off with the model's log).
  EventLog<std::uint32_t> commands;

  bool DataOut() override { return out_; }

 protected:
  void Select(bool high) override;
  void ClockRise(bool data_in) override;
  void ClockFall() override;

 private:
  bool clock_ = false;
  bool active_ = false;  // between a start and a stop
  int bits_ = 0;
  std::uint32_t command_ = 0;
  std::uint32_t reply_ = 0;
  bool out_ = false;
};

}  // namespace sim
