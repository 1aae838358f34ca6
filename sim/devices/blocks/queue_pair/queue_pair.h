// Queue pairs in host memory, as an engine that offloads a protocol serves
// them: work queues software fills with entries (WQEs) for the engine to
// consume, completion queues the engine writes as it finishes work, and
// event queues it posts events on. Each ring is an array of fixed-size
// entries at a bus address, reached through the machine's physical memory
// as the descriptor rings are; an address no memory holds is software's
// fault: it is counted, reads nothing and writes nothing.
//
// Whether an entry is new is told by its valid bit, not by an index: the
// ring has a pass polarity, the valid bit's value for the pass under way,
// which flips each time the ring's position wraps to slot 0. A work queue
// takes entries whose valid bit equals its polarity, from its position up
// to the producer index a doorbell gave; a completion or event queue writes
// each entry with its valid bit set to its polarity. The entry size, the
// quadword and bit of the valid bit, the first pass's polarity and where
// the opcode sits are the family's; so are the bodies: a work entry goes to
// the family's handler of its opcode, and completion and event entries are
// written as the family composes them.
//
// Work-request execution: a work queue may also be woken without a producer
// index (the engine walks its entries by valid bit alone), an entry may take
// several slots (the family says how many from its first slot), a receive
// queue hands its next entry to the engine when data arrives (`Take`), and
// data moves between buffers named by (address, length) segments through
// the same physical memory. A completion queue can be armed: its next entry
// calls the family's `notify` once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/hardware/memory.h"

namespace sim {

// How an entry tells that it is new.
enum class ValidRule : std::uint8_t {
  kPolarity,  // its valid bit equals the pass polarity, which flips at each wrap
  kSet,       // its valid bit is set: the reader clears what it consumed, the polarity never flips
  kNone,      // a work entry without a valid bit: the doorbell alone says which entries are there
};

// Where an entry keeps its valid bit, and its size.
struct QueueEntryLayout {
  std::uint32_t bytes = 64;         // a multiple of 8, at most QueueMemory::kMostEntryBytes
  std::uint32_t valid_offset = 24;  // byte offset of the little-endian quadword holding the valid bit
  std::uint32_t valid_bit = 63;
  bool first_polarity = true;  // the valid bit's value on the first pass
  ValidRule valid = ValidRule::kPolarity;
};

struct QueueRing {
  std::uint64_t base = 0;   // bus address of slot 0
  std::uint32_t count = 0;  // slots; 0: no ring
};

struct QueuePairCounters {
  std::uint64_t dma_faults = 0;   // accesses to addresses no memory holds
  std::uint64_t ring_faults = 0;  // a doorbell at or past its ring, a layout the block cannot hold
  std::uint64_t executed = 0;     // work entries handed to a handler
  std::uint64_t unknown = 0;      // work entries whose opcode has no handler
  std::uint64_t posted = 0;       // completion and event entries written
  std::uint64_t lost = 0;         // entries not written: no ring, no credit, the fault
  std::uint64_t bytes_moved = 0;  // data bytes copied between segments
};

// A buffer of data in host memory.
struct DataSegment {
  std::uint64_t address = 0;
  std::uint64_t length = 0;
};

// The host memory an engine's rings are in, with the counters its rings share.
class QueueMemory {
 public:
  static constexpr std::uint32_t kMostEntryBytes = 256;

  // A bus-master's view; none: every access is a fault.
  PhysicalMemory* memory = nullptr;
  QueuePairCounters counters;

  bool Read(std::uint64_t address, void* out, std::size_t bytes);
  bool Write(std::uint64_t address, const void* in, std::size_t bytes);
  // A little-endian quadword; none (counted) where no memory holds it.
  std::optional<std::uint64_t> ReadQword(std::uint64_t address);
  bool WriteQword(std::uint64_t address, std::uint64_t value);

  // Copies the bytes the segments of `from` hold, in order, into those of
  // `to`, as far as both reach (through a fixed buffer: nothing is
  // allocated). Stops at the first address no memory holds (counted).
  // The bytes copied; `faulted` tells whether a fault stopped it.
  std::uint64_t Move(std::span<const DataSegment> from, std::span<const DataSegment> to, bool* faulted = nullptr);
  // Writes `bytes` into the segments of `to`, as far as they reach.
  std::uint64_t Scatter(std::span<const std::uint8_t> bytes, std::span<const DataSegment> to, bool* faulted = nullptr);
};

// The sum of the segments' lengths (64 bits: long lists do not wrap).
std::uint64_t TotalLength(std::span<const DataSegment> segments);

// The little-endian quadword at a byte offset of an entry (its low three
// bits cleared); 0 past the entry.
std::uint64_t EntryQword(std::span<const std::uint8_t> entry, std::uint32_t offset);
void SetEntryQword(std::span<std::uint8_t> entry, std::uint32_t offset, std::uint64_t value);

// What a ring of either direction keeps: its place, layout, position and
// polarity, and where its position is written back.
class PolarityRing {
 public:
  explicit PolarityRing(QueueMemory& memory) : memory_(memory) {}
  PolarityRing(const PolarityRing&) = delete;
  PolarityRing& operator=(const PolarityRing&) = delete;

  // A ring at `ring`: position 0, the first pass's polarity. A layout the
  // block cannot hold (entry size not a multiple of 8, past the most, a
  // valid bit outside the entry) or an empty ring leaves no ring (counted).
  void Place(QueueRing ring, QueueEntryLayout layout);
  virtual void Remove();
  bool placed() const { return ring_.count != 0; }
  QueueRing ring() const { return ring_; }
  const QueueEntryLayout& layout() const { return layout_; }
  std::uint32_t position() const { return position_; }
  bool polarity() const { return polarity_; }
  std::uint64_t SlotAddress(std::uint32_t slot) const { return ring_.base + std::uint64_t{slot} * layout_.bytes; }

  // Where the position goes after it moves: a host address (a 32-bit
  // little-endian word) and the family's own place (a register).
  std::optional<std::uint64_t> position_writeback;
  std::function<void(std::uint32_t position)> moved;

 protected:
  ~PolarityRing() = default;
  // One slot on: the polarity flips when the position wraps to 0.
  void Advance(std::uint32_t slots = 1);
  bool ValidBit(std::span<const std::uint8_t> entry) const;

  QueueMemory& memory_;
  QueueRing ring_;
  QueueEntryLayout layout_;
  std::uint32_t position_ = 0;
  bool polarity_ = true;
};

// A work entry as a handler sees it.
struct WorkEntry {
  std::uint32_t slot;
  std::uint32_t opcode;
  std::span<const std::uint8_t> bytes;  // the entry as software wrote it (all its slots)
  std::uint32_t slots = 1;
  std::uint64_t qword(std::uint32_t offset) const { return EntryQword(bytes, offset); }
};
using WorkHandler = std::function<void(const WorkEntry& entry)>;

// Where a work entry's opcode sits: (quadword at `offset` >> shift) & mask.
struct OpcodeField {
  std::uint32_t offset = 24;
  std::uint32_t shift = 32;
  std::uint64_t mask = 0x3F;
};

class WorkQueue final : public PolarityRing {
 public:
  WorkQueue(QueueMemory& memory, OpcodeField opcode) : PolarityRing(memory), opcode_(opcode) {}
  ~WorkQueue();

  // The family's handler of an opcode; entries of an opcode without one go
  // to `unknown` (none: they are only counted), the position moving on.
  void Handle(std::uint32_t opcode, WorkHandler handler);
  WorkHandler unknown;
  // How many slots the entry starting at a slot takes (its first slot
  // given; none: one). An entry past the ring's end or the most bytes the
  // block holds stops the walk (counted).
  std::function<std::uint32_t(const WorkEntry& first)> span;

  // With a clock, a doorbell's entries are taken `delay_ns` after it (the
  // doorbells in between ride along); without, or with 0, at once.
  Clock* clock = nullptr;
  std::uint64_t delay_ns = 0;
  bool stalled = false;  // fault: doorbells are taken and nothing runs

  // Software's doorbell: the producer index, the slot after its last entry.
  // One at or past the ring is counted and ignored.
  void Ring(std::uint32_t producer);
  // A doorbell without a producer index: the entries from the position on
  // are taken while their valid bit is the pass polarity (at most one pass
  // of the ring per wake).
  void Wake();
  // Takes the entries from the position up to the producer index while
  // their valid bit is the pass polarity, each to its handler; stops at an
  // entry no memory holds or once a handler removed the ring. How many ran.
  std::uint32_t Run();
  // Drops the ring, its doorbell and any run still to come.
  void Remove() override;
  bool pending() const { return event_.has_value(); }
  // A receive queue's side: the entry at the position if software wrote it
  // on this pass (its bytes valid until the next call), the position moved
  // past it; none (nothing moved) when there is none.
  std::optional<WorkEntry> Take();
  // The doorbell register: each write rings with the written bits of `mask`.
  void HookDoorbell(RegisterFile& file, std::uint32_t offset, std::uint32_t mask = 0xFFFFFFFF);

 private:
  OpcodeField opcode_;
  std::map<std::uint32_t, WorkHandler> handlers_;
  void Schedule();
  // Reads the entry at the position (all its slots) into `buffer`; none
  // when it is not there yet, no memory holds it or it does not fit.
  std::optional<WorkEntry> ReadEntry(std::span<std::uint8_t> buffer);

  std::optional<std::uint32_t> producer_;
  bool woken_ = false;
  std::optional<Clock::EventId> event_;
  std::array<std::uint8_t, QueueMemory::kMostEntryBytes> taken_{};
};

// A ring the engine writes: completions, or events (which software gives
// back by count: `credits`).
class CompletionQueue final : public PolarityRing {
 public:
  explicit CompletionQueue(QueueMemory& memory) : PolarityRing(memory) {}

  // Writes `entry` (the layout's bytes at most, zeros after it) at the
  // position with its valid bit set to the pass polarity, and moves on.
  // False, counted lost, without a ring or a credit, under the fault, or
  // where no memory holds the slot.
  bool Post(std::span<const std::uint8_t> entry);

  // A ring at `ring`, as PolarityRing::Place. An event queue (`events`)
  // is given one credit per slot: the engine writes an entry only while it
  // holds a credit, and software gives entries back by count.
  void Place(QueueRing ring, QueueEntryLayout layout, bool events = false);
  void Remove() override;
  void GiveBack(std::uint32_t entries);  // at most up to the ring's count
  // A queue whose credits software hands over itself starts with none.
  void SetCredits(std::uint32_t entries);  // only on a queue placed with credits; at most its count
  std::optional<std::uint32_t> credits() const { return credits_; }

  std::uint32_t lose = 0;  // fault: this many next entries are lost (counted)

  // Armed, the next entry written calls `notify` once and disarms.
  bool armed = false;
  std::function<void()> notify;

 private:
  std::optional<std::uint32_t> credits_;  // none: no limit
};

}  // namespace sim
