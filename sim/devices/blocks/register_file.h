// A device's registers as a table: per register its reset value and how its
// bits behave (plain, read-only, read-to-clear, write-1-to-clear,
// self-clearing command bits), changes that happen some reads or some time
// after a write, hooks where a protocol engine takes over, bits stuck by a
// fault, and the ordered log of every access software made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/hardware/device_access.h"
#include "sim/hardware/memory.h"

namespace sim {

// One register. Bits in none of the masks are plain read-write. Tables name
// the fields they fill ({.name = "CTRL", .offset = 0x0, .width = 4, ...}).
struct Register {
  const char* name;
  std::uint32_t offset;
  int width;  // bytes: 1, 2, 4 or 8
  std::uint64_t reset = 0;
  std::uint64_t read_only = 0;         // writes leave them
  std::uint64_t read_clears = 0;       // a read returns them, then clears them; writes leave them
  std::uint64_t write_one_clears = 0;  // a 1 written clears them, a 0 leaves them
  std::uint64_t self_clearing = 0;     // command bits: a 1 written reads back until a change clears it,
                                       // at once when no armed change does
};

// Bits that change some reads or some time after a write arms the change.
struct RegisterChange {
  std::uint32_t trigger;           // the register whose writes arm it
  std::uint64_t trigger_bits = 0;  // a write with any of these bits 1 arms it (again); 0: armed at reset only
  std::uint32_t target;            // the register whose bits change
  std::uint64_t bits;
  bool set = false;               // set the bits, else clear them
  std::uint32_t after_reads = 0;  // this many reads of the target still see the old bits
  std::uint64_t after_us = 0;     // or this much virtual time passes, whichever is first; both 0: at once
  bool cancelled_by_clear = false;  // a write with every trigger bit 0 takes back an armed change
};

struct RegisterAccess {
  std::uint32_t offset;
  std::uint64_t value;
  int width;
  bool write;
  std::uint64_t time;  // virtual nanoseconds
  bool operator==(const RegisterAccess&) const = default;
};
// What software did to a register file, in order.
using RegisterLog = EventLog<RegisterAccess>;

class RegisterFile {
 public:
  // Runs before a read of the register (a protocol engine fills it in).
  using ReadHook = std::function<void(RegisterFile& file, std::uint32_t offset)>;
  // Runs after a read of the register, with the register's bits the read
  // covered; the register still holds what the read returned (read-to-clear
  // bits go after it): for bits a read changes.
  using ReadDoneHook = std::function<void(RegisterFile& file, std::uint32_t offset, std::uint64_t covered)>;
  // Runs after a write of the register, with the bits written to it.
  using WriteHook = std::function<void(RegisterFile& file, std::uint32_t offset, std::uint64_t written)>;
  // Runs after a change that waited (some reads or some time) has changed
  // the register's bits: for an engine that acts when the device's own bit comes.
  using ChangeHook = std::function<void(RegisterFile& file, std::uint32_t offset)>;

  // A window of `size` bytes holding the registers; a table that cannot be
  // (overlapping registers, masks wider than their register, changes of
  // registers not in it) is a fault of the model and ends the run.
  RegisterFile(Clock& clock, std::uint64_t size, std::span<const Register> registers,
               std::span<const RegisterChange> changes = {});
  // A table that stays as it is for the whole run (a model's constant
  // table): a file of one met before finds its index by the table's place,
  // without comparing it row by row.
  struct FixedTable {
    explicit FixedTable(std::span<const Register> rows, std::span<const RegisterChange> row_changes = {})
        : registers(rows), changes(row_changes) {}
    std::span<const Register> registers;
    std::span<const RegisterChange> changes;
  };
  RegisterFile(Clock& clock, std::uint64_t size, FixedTable table);
  ~RegisterFile();  // its scheduled changes go with it
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;

  // Software's accesses, of 1, 2, 4 or 8 bytes at any offset: the bytes of
  // each register they cover behave as declared, hooks run, the log grows.
  // Bytes of no register read 0 and ignore writes.
  std::uint64_t Read(std::uint64_t offset, int width);
  void Write(std::uint64_t offset, std::uint64_t value, int width);
  // The same bytes with no behaviour, hook or log.
  std::uint64_t Peek(std::uint64_t offset, int width) const;
  // The window, to bind to a BAR or to place in physical memory.
  DeviceAccess Access();
  // The file behind an address/data port pair, as an I/O BAR offers it:
  // software writes a register's offset at 0 (kept in `address`) and then
  // reads or writes the register at 4.
  DeviceAccess PortPair(std::uint32_t& address);
  MemoryRegion At(std::uint64_t base);
  std::uint64_t size() const { return size_; }
  Clock& clock() const { return clock_; }

  // Whether a register starts at `offset`: a dword-aligned one by a load from the flat index.
  bool Holds(std::uint32_t offset) const {
    if (offset % 4 == 0) return offset / 4 < starts_.size() && starts_[offset / 4] != 0;
    return Find(offset) != by_offset_.end();
  }
  // The device's own side, by a register's offset: no behaviour, no log.
  // Models read and set their status registers on every access that shows
  // them: a dword-aligned row is one load from the start table, in line.
  std::uint64_t Value(std::uint32_t offset) const { return values_[IndexOf(offset)]; }
  void Set(std::uint32_t offset, std::uint64_t value) {
    const std::size_t i = IndexOf(offset);
    values_[i] = value & WidthMask(registers_[i].width);
    Hold(i);
  }
  void SetBits(std::uint32_t offset, std::uint64_t bits) { Set(offset, Value(offset) | bits); }
  void ClearBits(std::uint32_t offset, std::uint64_t bits) { Set(offset, Value(offset) & ~bits); }
  // Bits of a register that read `value` (its bits in `mask`) whatever
  // would change them: software's writes, the device's own Set, reads that
  // clear, timed changes, Reset and Restore (a part whose bits are stuck).
  // A mask of 0 frees the register.
  void Stick(std::uint32_t offset, std::uint64_t mask, std::uint64_t value);
  // Reset values, pending changes dropped, changes armed at reset armed.
  void Reset();
  // Every register's value, in the table's order, for Restore.
  std::vector<std::uint64_t> Values() const { return values_; }
  // The values Values() gave, pending changes dropped and none armed: the
  // file as it was when nothing was pending (a long run puts a device back
  // after each case). Values of another file's table end the run.
  void Restore(std::span<const std::uint64_t> values);

  void OnRead(std::uint32_t offset, ReadHook hook);
  void OnReadDone(std::uint32_t offset, ReadDoneHook hook);
  void OnWrite(std::uint32_t offset, WriteHook hook);
  // Another write hook, run after the one the register has: for a second
  // engine behind a register an engine already drives.
  void AlsoOnWrite(std::uint32_t offset, WriteHook hook);
  // Another read hook, run after the one the register has.
  void AlsoOnRead(std::uint32_t offset, ReadHook hook);
  // Another change hook, run after the one the register has.
  void AlsoOnChange(std::uint32_t offset, ChangeHook hook);

  RegisterLog log;  // `log.logging` off: no access is appended (long runs)

 private:
  struct Pending {
    bool armed = false;
    std::uint32_t reads_left = 0;
    std::optional<Clock::EventId> event;
  };
  // The registers an access covers, each with the bits of it covered (in
  // the register's own bit positions) and where they sit in the access.
  template <typename Visit>
  void Covered(std::uint64_t offset, int width, Visit visit) const;
  // The register that an access of `width` bytes at `offset` covers whole and
  // alone (most accesses): one load from the flat index, or none.
  std::optional<std::size_t> Whole(std::uint64_t offset, int width) const;
  std::size_t IndexOf(std::uint32_t offset) const {
    if (offset % 4 == 0 && offset / 4 < starts_.size()) {
      if (const std::uint16_t row = starts_[offset / 4]; row != 0) return row - 1u;
    }
    return IndexBySearch(offset);
  }
  // A row that is not dword-aligned, by a search; no row there ends the run.
  std::size_t IndexBySearch(std::uint32_t offset) const;
  void WriteBits(std::size_t index, std::uint64_t written, std::uint64_t bits);
  void AfterRead(std::size_t index, std::uint64_t bits);
  // Whether a read of register i does more than give its value (a hook
  // after it, read-to-clear bits, changes that wait for reads): most reads
  // of a polled status register do not, and skip the call.
  void NoteReadWork(std::size_t i) {
    read_work_[i] = (hook_slot_[i] != 0 && hooks_[hook_slot_[i] - 1u].read_done) || registers_[i].read_clears != 0 ||
                    targeted_.first[i] != targeted_.first[i + 1];
  }
  void Arm(std::size_t change);
  void Disarm(std::size_t change);
  void Apply(std::size_t change);
  // Register i's stuck bits put back at their value: after every change.
  void Hold(std::size_t i) {
    if (!stuck_.empty()) values_[i] = (values_[i] & ~stuck_[i].mask) | stuck_[i].value;
  }
  void HoldAll() {
    for (std::size_t i = 0; i < stuck_.size(); ++i) Hold(i);
  }

  // (offset, row) sorted by offset: a table of thousands of registers (an
  // MSI-X table) is made in one block rather than a node per register.
  using Row = std::pair<std::uint32_t, std::size_t>;
  using Rows = std::vector<Row>;
  // Per register, the changes it is the target, and the trigger, of:
  // register i's are [first[i], first[i + 1]) of the list.
  struct ChangeIndex {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> changes;
  };
  // What a table makes of itself, read-only once built: shared by every file
  // made from the same table (a run makes the same model over and over, and
  // a copy of its rows and start slots per model cost more than the rest of
  // its set-up).
  struct Index {
    std::uint64_t size = 0;
    std::vector<Register> rows;
    std::vector<RegisterChange> changes;
    Rows by_offset;
    std::vector<std::uint16_t> starts;  // per dword of the window, 1 + the register that starts there (0: none)
    ChangeIndex targeted;
    ChangeIndex triggered;
    std::vector<std::size_t> change_target;  // per change, its target's index
    // The fixed table it was made of, if any: found again by its place.
    const Register* fixed_rows = nullptr;
    const RegisterChange* fixed_changes = nullptr;
  };
  // The index of this table, built and checked, or the one a file of the
  // same table (the same bytes, in a window of the same size) built.
  static std::shared_ptr<const Index> IndexFor(std::uint64_t size, std::span<const Register> registers,
                                               std::span<const RegisterChange> changes, bool fixed);
  RegisterFile(std::shared_ptr<const Index> index, Clock& clock, std::uint64_t size);
  // The row of the register that starts at `offset`, or the end.
  Rows::const_iterator Find(std::uint32_t offset) const;

  Clock& clock_;
  std::uint64_t size_;
  std::shared_ptr<const Index> index_;
  // The index's parts as the file reads them.
  std::span<const Register> registers_;
  std::span<const RegisterChange> changes_;
  std::span<const std::uint16_t> starts_;
  const Rows& by_offset_;
  const ChangeIndex& targeted_;
  const ChangeIndex& triggered_;
  std::span<const std::size_t> change_target_;
  std::vector<std::uint64_t> values_;
  std::vector<std::uint8_t> read_work_;  // per register, NoteReadWork's answer
  // The hooks of the few registers that have any: per register 1 + its
  // entry (0: none), rather than three empty hooks for every register of a
  // table of thousands, made and dropped with every model. Entries stay
  // where they are while a hook adds another.
  struct Hooks {
    ReadHook read;
    ReadDoneHook read_done;
    WriteHook write;
    ChangeHook change;
  };
  std::vector<std::uint16_t> hook_slot_;
  std::deque<Hooks> hooks_;
  const Hooks* HooksOf(std::size_t i) const { return hook_slot_[i] == 0 ? nullptr : &hooks_[hook_slot_[i] - 1u]; }
  Hooks& HooksFor(std::size_t i) {
    if (hook_slot_[i] == 0) {
      hooks_.emplace_back();
      hook_slot_[i] = static_cast<std::uint16_t>(hooks_.size());
    }
    return hooks_[hook_slot_[i] - 1u];
  }
  std::vector<Pending> pending_;
  // Per register its stuck bits and their value; empty while none is stuck
  // (every file but a faulty part's), so that a change costs one test.
  struct Stuck {
    std::uint64_t mask = 0;
    std::uint64_t value = 0;
  };
  std::vector<Stuck> stuck_;
};

}  // namespace sim
