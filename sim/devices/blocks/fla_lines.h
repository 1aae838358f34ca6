// A controller's flash access register (FLA) in front of a serial flash part:
// software's lines in bits 0-3 reach the part while its request (bit 4) is
// granted (bit 5); bit 6 and the size fields are the device's, read-only;
// bit 31 erases the whole part, bit 30 busy meanwhile. Families differ only
// in the register's place and where the size codes show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/core/clock.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace fla_lines {
constexpr std::uint32_t kClock = 0x1;
constexpr std::uint32_t kSelect = 0x2;
constexpr std::uint32_t kToPart = 0x4;
constexpr std::uint32_t kFromPart = 0x8;
constexpr std::uint32_t kRequest = 0x10;
constexpr std::uint32_t kGrant = 0x20;
constexpr std::uint32_t kBit6 = 0x40;
constexpr std::uint32_t kSizeMask = 0x7;  // each size field is three bits
constexpr std::uint32_t kBusy = 0x40000000;
constexpr std::uint32_t kErase = 0x80000000;
}  // namespace fla_lines

// Where the register is and where its size fields sit (bit of each field's
// lowest bit; 0: no such field).
struct FlaLayout {
  std::uint32_t offset;
  std::array<std::uint32_t, 2> size_shifts;
};

// What the device shows and how it behaves.
struct FlaSwitches {
  // The grant this many reads after the request (0: the read that follows); none: never.
  std::optional<std::uint32_t> grant_after_reads = 0;
  std::uint64_t erase_ms = 100;  // an erase keeps bit 30 set this long
  bool erase_never = false;      // ... or for ever
  bool writes_ignored = false;   // an erase changes nothing
  bool bit6 = false;             // what bit 6 reads
  std::array<std::uint8_t, 2> size_codes{};  // what the layout's size fields read
};

class FlaLines {
 public:
  // Hooks the register of `file` (its row read-only in ReadOnlyBits(layout));
  // `switches` is read at each access. All must outlive this.
  FlaLines(RegisterFile& file, Clock& clock, const FlaLayout& layout, const FlaSwitches& switches);
  ~FlaLines();
  FlaLines(const FlaLines&) = delete;
  FlaLines& operator=(const FlaLines&) = delete;

  // The part behind the lines and the bytes it holds, which an erase sets
  // to 0xFF (null: none; the lines then reach nothing).
  void Attach(PinTarget* part, std::span<std::uint8_t> memory);
  // An erase under way ends at once, bit 30 left as it is (a device going away).
  void Cancel();
  // The bits software cannot write: the part's data, the grant, bit 6, busy, the size fields.
  static std::uint32_t ReadOnlyBits(const FlaLayout& layout);
  // Whole-part erases software started.
  std::uint32_t erases() const { return erases_; }

 private:
  void Install();
  void Written(std::uint64_t written);
  void Read();

  RegisterFile& file_;
  Clock& clock_;
  FlaLayout layout_;
  const FlaSwitches& switches_;
  PinTarget* part_ = nullptr;
  std::span<std::uint8_t> memory_;
  std::optional<RegisterLines> lines_;
  std::uint32_t grant_reads_ = 0;
  std::optional<Clock::EventId> erase_event_;
  std::uint32_t erases_ = 0;
};

}  // namespace sim
