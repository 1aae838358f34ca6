// A serial flash part on four bit-banged lines: chip select (low selects),
// clock, data into the part and data out of it, bytes shifted as SPI parts
// do (`pin_lines.h`). Write commands take effect when chip select rises on a
// byte boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/pin_lines.h"

namespace sim {

namespace spi_part {
// Status register bits.
constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kWriteEnabled = 0x02;
constexpr std::uint8_t kBlockProtect = 0x3C;  // any of them set protects the whole array
constexpr std::uint8_t kWritable = 0xBC;      // what a status write can change
}  // namespace spi_part

// One part: what it answers and what it knows. One row per part; a test
// builds the rows it needs.
struct SpiPartRow {
  std::array<std::uint8_t, 3> jedec_id;  // manufacturer, memory type, capacity
  // Two-byte answers of the legacy identification opcodes; none: the part
  // does not know the opcode.
  std::optional<std::array<std::uint8_t, 2>> id_90;
  std::optional<std::array<std::uint8_t, 2>> id_ab;
  std::optional<std::array<std::uint8_t, 2>> id_15;
  std::uint32_t size;
  std::uint32_t sector_size;  // erased by sector_erase; 0: none
  std::uint32_t block_size;   // erased by block_erase; 0: none
  std::uint32_t page_size;    // page program wraps within it
  std::uint8_t chip_erase;    // opcodes the part knows, 0: none
  std::uint8_t sector_erase;
  std::uint8_t block_erase;
  bool page_program;         // 02h
  bool byte_program;         // AFh, address auto-increment
  bool enable_write_status;  // 50h
};

// The common part of this JEDEC ID (manufacturer byte high, memory type
// low) and size: capacity byte log2 of the size, 4 KB sectors (20h), 64 KB
// blocks (D8h), chip erase C7h, page program.
SpiPartRow CommonSpiPartRow(std::uint16_t id, std::uint32_t size);

// What became of one chip-select cycle.
enum class SpiPartOutcome {
  kAnswered,      // an identification, status or data read
  kDone,          // a write command carried out
  kBusy,          // ignored: the part was still busy
  kNotEnabled,    // ignored: the write-enable latch was clear
  kProtected,     // refused: block protection is set
  kIgnored,       // unknown opcode, missing bytes or a partial byte
};

// One chip-select cycle, in order: the opcode and every byte clocked in after
// it (address and data), and how many answer bytes went out.
struct SpiPartCycle {
  std::uint8_t opcode;
  std::vector<std::uint8_t> sent;
  std::uint32_t answered;
  SpiPartOutcome outcome;
  bool operator==(const SpiPartCycle&) const = default;
};

struct SpiPartFaults {
  bool busy_forever = false;           // the first program or erase never ends
  std::optional<std::uint32_t> stuck;  // this byte keeps its contents through erases
  bool ignores_write_enable = false;   // 06h leaves the latch clear
};

class SpiPart final : public PinTarget {
 public:
  // A blank part (all 0xFF), released with its clock low, that stays busy
  // for `busy_polls` status reads after each program or erase. `storage`,
  // when given, is an earlier part's memory to hold it in; what it held does
  // not matter, unless `storage_blank` says it is blank already and of the
  // part's size.
  SpiPart(const SpiPartRow& row, std::uint32_t busy_polls = 0, std::vector<std::uint8_t> storage = {},
          bool storage_blank = false);

  bool DataOut() override { return shifter_.data_out(); }

  // One command cycle as a controller clocks it: selected, `out` shifted in
  // most significant bit first, `in_bytes` shifted out into `in`, released.
  void Cycle(const std::vector<std::uint8_t>& out, std::uint8_t* in, std::uint32_t in_bytes);

  std::uint8_t status() const { return status_; }
  void set_status(std::uint8_t status) { status_ = status; }  // set-up, outside the rules
  std::vector<std::uint8_t>& memory() { return memory_; }
  const SpiPartRow& row() const { return row_; }
  bool selected() const { return selected_; }
  std::uint32_t busy_polls_left() const { return busy_left_; }

  SpiPartFaults faults;
  EventLog<SpiPartCycle> log;  // `log.logging` off: it stays as it is (long runs)

 protected:
  void Select(bool active) override;
  void ClockRise(bool data_in) override;
  void ClockFall() override;

 private:
  // The opcode's address and dummy bytes before its answer; none: it
  // answers nothing.
  std::optional<std::uint32_t> AnswerAfter(std::uint8_t opcode) const;
  std::uint8_t AnswerByte(std::uint32_t index);
  void ByteIn(std::uint8_t byte);
  SpiPartOutcome Execute();
  SpiPartOutcome Erase(std::uint32_t address, std::uint32_t size);
  void StartBusy();
  std::uint32_t Address(std::size_t first) const;

  SpiPartRow row_;
  std::uint32_t busy_polls_;
  std::vector<std::uint8_t> memory_;
  std::uint8_t status_ = 0;
  std::uint32_t busy_left_ = 0;
  bool stuck_busy_ = false;
  bool write_status_enabled_ = false;  // 50h opens the next status write
  bool byte_programming_ = false;      // inside an auto-increment sequence
  std::uint32_t next_address_ = 0;

  bool selected_ = false;
  // The cycle in progress.
  std::vector<std::uint8_t> in_;  // opcode first
  SpiByteShifter shifter_;
};

}  // namespace sim
