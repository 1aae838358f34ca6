#include "sim/devices/blocks/fla_lines.h"

#include <algorithm>

namespace sim {

using namespace fla_lines;

FlaLines::FlaLines(RegisterFile& file, Clock& clock, const FlaLayout& layout, const FlaSwitches& switches)
    : file_(file), clock_(clock), layout_(layout), switches_(switches) {
  Install();
}

FlaLines::~FlaLines() { Cancel(); }

void FlaLines::Cancel() {
  if (erase_event_) clock_.Cancel(*erase_event_);
  erase_event_.reset();
}

std::uint32_t FlaLines::ReadOnlyBits(const FlaLayout& layout) {
  std::uint32_t bits = kFromPart | kGrant | kBit6 | kBusy;
  for (const std::uint32_t shift : layout.size_shifts) {
    if (shift != 0) bits |= kSizeMask << shift;
  }
  return bits;
}

void FlaLines::Attach(PinTarget* part, std::span<std::uint8_t> memory) {
  part_ = part;
  memory_ = part != nullptr ? memory : std::span<std::uint8_t>{};
  Install();
}

// The lines take each write first (granted as the register then stands),
// the request and the erase follow; at a read the part's data shows while
// granted, then the device's bits.
void FlaLines::Install() {
  lines_.reset();
  file_.OnWrite(layout_.offset, nullptr);
  file_.OnRead(layout_.offset, nullptr);
  if (part_ != nullptr) {
    lines_.emplace(file_, *part_,
                   RegisterLineBits{.control_register = layout_.offset,
                                    .clock = kClock,
                                    .select = kSelect,
                                    .data_register = layout_.offset,
                                    .to_part = kToPart,
                                    .from_part = kFromPart,
                                    .gate = kGrant});
  }
  file_.AlsoOnWrite(layout_.offset,
                    [this](RegisterFile&, std::uint32_t, std::uint64_t written) { Written(written); });
  file_.AlsoOnRead(layout_.offset, [this](RegisterFile&, std::uint32_t) { Read(); });
}

// A request withdrawn drops the grant; a new one is granted some reads
// later. A 1 in bit 31 erases the part unless an erase is under way.
void FlaLines::Written(std::uint64_t written) {
  const std::uint32_t offset = layout_.offset;
  std::uint64_t value = file_.Value(offset) & ~std::uint64_t{kErase};
  if ((written & kRequest) == 0) {
    value &= ~std::uint64_t{kGrant};
  } else if ((value & kGrant) == 0) {
    grant_reads_ = switches_.grant_after_reads.value_or(0);
  }
  file_.Set(offset, value);
  if ((written & kErase) == 0 || (value & kBusy) != 0) return;
  ++erases_;
  if (!switches_.writes_ignored) std::ranges::fill(memory_, 0xFF);
  file_.SetBits(offset, kBusy);
  if (switches_.erase_never) return;
  erase_event_ = clock_.At(clock_.Now() + switches_.erase_ms * kMillisecond, [this] {
    erase_event_.reset();
    file_.ClearBits(layout_.offset, kBusy);
  });
}

void FlaLines::Read() {
  const std::uint32_t offset = layout_.offset;
  std::uint64_t value = file_.Value(offset);
  if ((value & kRequest) != 0 && (value & kGrant) == 0 && switches_.grant_after_reads) {
    if (grant_reads_ == 0) {
      value |= kGrant;
      // The read that brings the grant shows the part's data as well.
      if (part_ != nullptr && part_->DataOut()) value |= kFromPart;
    } else {
      --grant_reads_;
    }
  }
  value = switches_.bit6 ? value | kBit6 : value & ~std::uint64_t{kBit6};
  for (std::size_t i = 0; i < layout_.size_shifts.size(); ++i) {
    const std::uint32_t shift = layout_.size_shifts[i];
    if (shift == 0) continue;
    value = (value & ~(std::uint64_t{kSizeMask} << shift)) |
            std::uint64_t{switches_.size_codes[i] & kSizeMask} << shift;
  }
  file_.Set(offset, value);
}

}  // namespace sim
