// Serial EEPROMs of 16-bit words on four pin-level lines (chip select,
// clock, data in, data out; `pin_lines.h`), as a controller's EEPROM
// control register drives them bit by bit. Bits are taken on rising clock
// edges, most significant first; an answer bit changes on a falling edge
// and is on the line when software raises the clock and looks. A write is carried out
// when chip select ends a complete command, and the part then stays busy
// for a number of polls of its data-out line (Microwire) or of its status
// register (SPI).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/pin_lines.h"

namespace sim {

enum class SerialEepromOutcome {
  kRead,        // words (or status) went out
  kWritten,     // a write was carried out
  kEnabled,     // writes enabled
  kDisabled,    // writes disabled
  kBusy,        // refused: the part was still busy with a write
  kNotEnabled,  // refused: writes were not enabled
  kIgnored,     // unknown opcode, missing bits or a partial word
};

// One chip-select cycle: the opcode, the word (Microwire) or byte (SPI)
// address, the words written or read, and what became of it.
struct SerialEepromCycle {
  std::uint32_t opcode;
  std::uint32_t address;
  std::vector<std::uint16_t> words;  // SPI: bytes, one per entry
  SerialEepromOutcome outcome;
  bool operator==(const SerialEepromCycle&) const = default;
};

struct SerialEepromFaults {
  bool busy_forever = false;  // the first write never ends
  bool write_lost = false;    // writes look done but change nothing
};

// A part takes the first levels software drives as they are: the select
// level selects or releases it, the clock level is no edge. A look at its
// data-out line while it is busy is a poll that counts towards its end.
class SerialEeprom : public PinTarget {
 public:
  explicit SerialEeprom(bool select_active_high) : PinTarget(select_active_high, std::nullopt) {}

  virtual std::uint32_t WordCount() const = 0;
  virtual std::uint16_t Word(std::uint32_t index) const = 0;  // index taken modulo the size
  virtual void SetWord(std::uint32_t index, std::uint16_t value) = 0;
  virtual bool Busy() const = 0;

  SerialEepromFaults faults;
  // Words the part refuses to change (a write to them completes and leaves
  // them as they were); none when empty.
  std::function<bool(std::uint32_t word)> locked;
  EventLog<SerialEepromCycle> log;  // `log.logging` off: it stays as it is (long runs)

 protected:
  void Log(SerialEepromCycle cycle) { log.push_back(std::move(cycle)); }
  bool Locked(std::uint32_t word) const { return locked && locked(word % WordCount()); }
};

// A Microwire part as a machine description sets it up (read by
// `ReadMicrowireEeprom`, sim/description/adapter_nvm.h).
struct MicrowireEepromSetup {
  std::vector<std::uint16_t> words = std::vector<std::uint16_t>(64, 0xFFFF);
  std::uint32_t busy_polls = 0;  // data-out polls a write keeps it busy
  bool busy_forever = false;     // the first write never ends
};

// A Microwire part: chip select is active high; a command is a start bit
// 1, two opcode bits and `address_bits` of word address (read 110, write
// 101, write-enable 10011 and write-disable 10000 padded with zeros). A read
// answers a dummy 0, then words from the address on while the clock runs.
// After a write, while selected, data-out reads 0 until the write is done,
// then 1; the line floats high otherwise.
class MicrowireEeprom final : public SerialEeprom {
 public:
  MicrowireEeprom(std::vector<std::uint16_t> words, int address_bits, std::uint32_t busy_polls = 0);
  // Addressed by the fewest bits, at least 6, that reach every word.
  explicit MicrowireEeprom(const MicrowireEepromSetup& setup);
  bool DataOut() override;
  std::uint32_t WordCount() const override { return static_cast<std::uint32_t>(words_.size()); }
  std::uint16_t Word(std::uint32_t index) const override { return words_[index % words_.size()]; }
  void SetWord(std::uint32_t index, std::uint16_t value) override { words_[index % words_.size()] = value; }
  bool Busy() const override { return busy_left_ != 0 || stuck_; }
  bool write_enabled() const { return write_enabled_; }
  std::vector<std::uint16_t>& words() { return words_; }

 protected:
  void Select(bool active) override;
  void ClockRise(bool data_in) override;
  void ClockFall() override {}

 private:
  void EndCycle();

  std::vector<std::uint16_t> words_;
  int address_bits_;
  std::uint32_t busy_polls_;
  std::uint32_t busy_left_ = 0;
  bool stuck_ = false;
  bool stuck_used_ = false;
  bool write_enabled_ = false;
  bool selected_ = false;
  // The cycle in progress.
  bool started_ = false;  // the start bit was seen
  int bits_ = 0;          // bits after the start bit
  std::uint32_t opcode_ = 0;
  std::uint32_t address_ = 0;
  std::uint32_t data_ = 0;
  bool reading_ = false;
  std::uint32_t read_address_ = 0;
  int read_bit_ = -1;  // -1: the dummy bit
  std::vector<std::uint16_t> read_words_;
  bool data_out_ = true;
};

// An SPI part: chip select is active low; opcodes read 03h, write 02h,
// write enable 06h, write disable 04h, read status 05h; `address_bits` is 8
// or 16, and a part of 8 address bits takes its ninth in bit 3 of the read
// and write opcodes (0Bh, 0Ah). Addresses are bytes; word N is bytes 2N
// (low) and 2N + 1. A write stays within its page, wrapping at its end; the
// status register's bit 0 is busy for `busy_polls` status reads after a
// write, bit 1 the write-enable latch, which a write clears.
class SpiEeprom final : public SerialEeprom {
 public:
  SpiEeprom(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes, std::uint32_t busy_polls = 0);
  bool DataOut() override { return shifter_.data_out(); }
  std::uint32_t WordCount() const override { return static_cast<std::uint32_t>(bytes_.size() / 2); }
  std::uint16_t Word(std::uint32_t index) const override;
  void SetWord(std::uint32_t index, std::uint16_t value) override;
  bool Busy() const override { return busy_left_ != 0 || stuck_; }
  std::uint8_t status() const;

 protected:
  void Select(bool active) override;
  void ClockRise(bool data_in) override;
  void ClockFall() override;

 private:
  std::uint32_t AddressBytes() const { return address_bits_ == 8 ? 1u : 2u; }
  std::uint32_t CycleAddress() const;
  std::uint8_t AnswerByte(std::uint32_t index);
  void EndCycle();

  std::vector<std::uint8_t> bytes_;
  int address_bits_;
  std::uint32_t page_bytes_;
  std::uint32_t busy_polls_;
  std::uint32_t busy_left_ = 0;
  bool stuck_ = false;
  bool stuck_used_ = false;
  bool write_enabled_ = false;
  bool selected_ = false;
  std::vector<std::uint8_t> in_;  // opcode first
  SpiByteShifter shifter_;
  std::vector<std::uint16_t> answered_;
};

}  // namespace sim
