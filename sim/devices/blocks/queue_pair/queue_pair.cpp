#include "sim/devices/blocks/queue_pair/queue_pair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace sim {

bool QueueMemory::Read(std::uint64_t address, void* out, std::size_t bytes) {
  if (DmaRead(memory, address, out, bytes)) return true;
  ++counters.dma_faults;
  return false;
}

bool QueueMemory::Write(std::uint64_t address, const void* in, std::size_t bytes) {
  if (DmaWrite(memory, address, in, bytes)) return true;
  ++counters.dma_faults;
  return false;
}

std::optional<std::uint64_t> QueueMemory::ReadQword(std::uint64_t address) {
  std::uint8_t bytes[8];
  if (!Read(address, bytes, sizeof(bytes))) return std::nullopt;
  return EntryQword(bytes, 0);
}

bool QueueMemory::WriteQword(std::uint64_t address, std::uint64_t value) {
  std::uint8_t bytes[8];
  SetEntryQword(bytes, 0, value);
  return Write(address, bytes, sizeof(bytes));
}

namespace {
constexpr std::size_t kMoveChunk = 4096;  // bytes copied per step through the stack
}  // namespace

std::uint64_t TotalLength(std::span<const DataSegment> segments) {
  std::uint64_t total = 0;
  for (const DataSegment& segment : segments) total += segment.length;
  return total;
}

std::uint64_t QueueMemory::Move(std::span<const DataSegment> from, std::span<const DataSegment> to, bool* faulted) {
  if (faulted != nullptr) *faulted = false;
  std::array<std::uint8_t, kMoveChunk> buffer;
  std::uint64_t moved = 0;
  std::size_t in = 0;
  std::size_t out = 0;
  std::uint64_t in_at = 0;  // bytes taken of from[in]
  std::uint64_t out_at = 0;
  while (in < from.size() && out < to.size()) {
    if (in_at == from[in].length) {
      ++in;
      in_at = 0;
      continue;
    }
    if (out_at == to[out].length) {
      ++out;
      out_at = 0;
      continue;
    }
    const std::uint64_t step =
        std::min<std::uint64_t>({from[in].length - in_at, to[out].length - out_at, buffer.size()});
    if (!Read(from[in].address + in_at, buffer.data(), step) || !Write(to[out].address + out_at, buffer.data(), step)) {
      if (faulted != nullptr) *faulted = true;
      break;
    }
    in_at += step;
    out_at += step;
    moved += step;
  }
  counters.bytes_moved += moved;
  return moved;
}

std::uint64_t QueueMemory::Scatter(std::span<const std::uint8_t> bytes, std::span<const DataSegment> to,
                                   bool* faulted) {
  if (faulted != nullptr) *faulted = false;
  std::uint64_t moved = 0;
  for (const DataSegment& segment : to) {
    if (moved == bytes.size()) break;
    const std::uint64_t step = std::min<std::uint64_t>(segment.length, bytes.size() - moved);
    if (!Write(segment.address, bytes.data() + moved, step)) {
      if (faulted != nullptr) *faulted = true;
      break;
    }
    moved += step;
  }
  counters.bytes_moved += moved;
  return moved;
}

std::uint64_t EntryQword(std::span<const std::uint8_t> entry, std::uint32_t offset) {
  offset &= ~7u;
  if (std::size_t{offset} + 8 > entry.size()) return 0;
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | entry[offset + i];
  return value;
}

void SetEntryQword(std::span<std::uint8_t> entry, std::uint32_t offset, std::uint64_t value) {
  offset &= ~7u;
  if (std::size_t{offset} + 8 > entry.size()) return;
  for (int i = 0; i < 8; ++i) entry[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PolarityRing::Place(QueueRing ring, QueueEntryLayout layout) {
  Remove();
  const bool sound = layout.bytes != 0 && layout.bytes % 8 == 0 && layout.bytes <= QueueMemory::kMostEntryBytes &&
                     layout.valid_offset % 8 == 0 && layout.valid_offset + 8 <= layout.bytes && layout.valid_bit < 64;
  if (!sound) {
    ++memory_.counters.ring_faults;
    return;
  }
  ring_ = ring;
  layout_ = layout;
  position_ = 0;
  polarity_ = layout.valid == ValidRule::kSet || layout.first_polarity;
}

void PolarityRing::Remove() {
  ring_ = {};
  position_ = 0;
  polarity_ = layout_.first_polarity;
}

void PolarityRing::Advance(std::uint32_t slots) {
  for (std::uint32_t i = 0; i < slots; ++i) {
    position_ = (position_ + 1) % ring_.count;
    if (position_ == 0 && layout_.valid == ValidRule::kPolarity) polarity_ = !polarity_;
  }
  if (position_writeback) {
    const std::uint8_t word[4] = {static_cast<std::uint8_t>(position_), static_cast<std::uint8_t>(position_ >> 8),
                                  static_cast<std::uint8_t>(position_ >> 16),
                                  static_cast<std::uint8_t>(position_ >> 24)};
    memory_.Write(*position_writeback, word, sizeof(word));
  }
  if (moved) moved(position_);
}

bool PolarityRing::ValidBit(std::span<const std::uint8_t> entry) const {
  if (layout_.valid == ValidRule::kNone) return polarity_;  // whatever software wrote counts
  return (EntryQword(entry, layout_.valid_offset) >> layout_.valid_bit & 1) != 0;
}

WorkQueue::~WorkQueue() { Remove(); }

void WorkQueue::Handle(std::uint32_t opcode, WorkHandler handler) { handlers_[opcode] = std::move(handler); }

void WorkQueue::Remove() {
  if (event_ && clock != nullptr) clock->Cancel(*event_);
  event_.reset();
  producer_.reset();
  woken_ = false;
  PolarityRing::Remove();
}

void WorkQueue::Ring(std::uint32_t producer) {
  if (!placed()) return;
  if (producer >= ring_.count) {
    ++memory_.counters.ring_faults;
    return;
  }
  producer_ = producer;
  Schedule();
}

void WorkQueue::Wake() {
  if (!placed()) return;
  woken_ = true;
  Schedule();
}

void WorkQueue::Schedule() {
  if (stalled) return;
  if (clock == nullptr || delay_ns == 0) {
    Run();
    return;
  }
  if (event_) return;  // rides along with the run to come
  event_ = clock->At(clock->Now() + delay_ns, [this] {
    event_.reset();
    Run();
  });
}

std::optional<WorkEntry> WorkQueue::ReadEntry(std::span<std::uint8_t> buffer) {
  const std::uint32_t slot = position_;
  if (!memory_.Read(SlotAddress(slot), buffer.data(), layout_.bytes)) return std::nullopt;
  const std::span<const std::uint8_t> first(buffer.data(), layout_.bytes);
  if (ValidBit(first) != polarity_) return std::nullopt;  // not written yet on this pass
  WorkEntry work{
      .slot = slot,
      .opcode = static_cast<std::uint32_t>(EntryQword(first, opcode_.offset) >> opcode_.shift & opcode_.mask),
      .bytes = first};
  if (span) {
    const std::uint32_t slots = std::max<std::uint32_t>(span(work), 1);
    if (slots > 1) {
      if (std::uint64_t{slot} + slots > ring_.count || std::uint64_t{slots} * layout_.bytes > buffer.size()) {
        ++memory_.counters.ring_faults;
        return std::nullopt;
      }
      const std::uint32_t rest = (slots - 1) * layout_.bytes;
      if (!memory_.Read(SlotAddress(slot + 1), buffer.data() + layout_.bytes, rest)) return std::nullopt;
      work.slots = slots;
      work.bytes = std::span<const std::uint8_t>(buffer.data(), std::size_t{slots} * layout_.bytes);
    }
  }
  return work;
}

std::uint32_t WorkQueue::Run() {
  std::uint32_t ran = 0;
  std::array<std::uint8_t, QueueMemory::kMostEntryBytes> buffer;
  const bool woken = std::exchange(woken_, false);
  std::uint32_t walked = 0;  // slots, for a wake's one pass
  while (placed()) {
    if (producer_ && position_ != *producer_) {
      // Up to the producer index.
    } else if (!woken || walked >= ring_.count) {
      break;
    }
    const std::optional<WorkEntry> work = ReadEntry(buffer);
    if (!work) break;
    Advance(work->slots);
    walked += work->slots;
    ++ran;
    const auto handler = handlers_.find(work->opcode);
    if (handler != handlers_.end()) {
      ++memory_.counters.executed;
      handler->second(*work);
    } else {
      ++memory_.counters.unknown;
      if (unknown) unknown(*work);
    }
  }
  return ran;
}

std::optional<WorkEntry> WorkQueue::Take() {
  if (!placed()) return std::nullopt;
  std::optional<WorkEntry> work = ReadEntry(taken_);
  if (work) Advance(work->slots);
  return work;
}

void WorkQueue::HookDoorbell(RegisterFile& file, std::uint32_t offset, std::uint32_t mask) {
  file.AlsoOnWrite(offset, [this, mask](RegisterFile&, std::uint32_t, std::uint64_t written) {
    Ring(static_cast<std::uint32_t>(written) & mask);
  });
}

void CompletionQueue::Place(QueueRing ring, QueueEntryLayout layout, bool events) {
  PolarityRing::Place(ring, layout);
  credits_.reset();
  if (events && placed()) credits_ = ring_.count;
}

void CompletionQueue::Remove() {
  credits_.reset();
  PolarityRing::Remove();
}

void CompletionQueue::SetCredits(std::uint32_t entries) {
  if (credits_) credits_ = std::min(entries, ring_.count);
}

void CompletionQueue::GiveBack(std::uint32_t entries) {
  if (!credits_) return;
  credits_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{*credits_} + entries, ring_.count));
}

bool CompletionQueue::Post(std::span<const std::uint8_t> entry) {
  if (!placed() || (credits_ && *credits_ == 0) || lose != 0) {
    if (lose != 0) --lose;
    ++memory_.counters.lost;
    return false;
  }
  std::array<std::uint8_t, QueueMemory::kMostEntryBytes> buffer{};
  const std::span<std::uint8_t> slot(buffer.data(), layout_.bytes);
  std::copy_n(entry.begin(), std::min<std::size_t>(entry.size(), slot.size()), slot.begin());
  if (layout_.valid != ValidRule::kNone) {
    std::uint64_t valid = EntryQword(slot, layout_.valid_offset) & ~(std::uint64_t{1} << layout_.valid_bit);
    if (polarity_) valid |= std::uint64_t{1} << layout_.valid_bit;
    SetEntryQword(slot, layout_.valid_offset, valid);
  }
  if (!memory_.Write(SlotAddress(position_), slot.data(), slot.size())) {
    ++memory_.counters.lost;
    return false;
  }
  ++memory_.counters.posted;
  if (credits_) --*credits_;
  Advance();
  if (armed) {
    armed = false;
    if (notify) notify();
  }
  return true;
}

}  // namespace sim
