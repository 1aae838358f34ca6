// The declarative register file: the table's behaviours, applied per byte
// covered, so that narrow and wide accesses see the same registers.
#include "sim/devices/blocks/register_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "sim/core/fault.h"

namespace sim {
namespace {

bool ValidWidth(int width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// A hook added where one is set already runs after it.
template <typename... Args>
void ChainHook(std::function<void(Args...)>& slot, std::function<void(Args...)> hook) {
  if (!slot) {
    slot = std::move(hook);
    return;
  }
  slot = [first = std::move(slot), second = std::move(hook)](Args... args) {
    first(args...);
    second(args...);
  };
}

// Bits moved from a register's positions to an access's (a positive shift)
// or back.
std::uint64_t Move(std::uint64_t value, int shift) { return shift >= 0 ? value << shift : value >> -shift; }

// Registers by the changes that name them: register i's changes are
// [first[i], first[i + 1]) of `changes`, in table order.
template <typename Names>
void IndexChanges(std::size_t registers, std::size_t changes, Names names, std::vector<std::uint32_t>& first,
                  std::vector<std::uint32_t>& list) {
  first.assign(registers + 1, 0);
  for (std::size_t c = 0; c < changes; ++c) ++first[names(c) + 1];
  for (std::size_t i = 0; i < registers; ++i) first[i + 1] += first[i];
  list.assign(changes, 0);
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
  for (std::size_t c = 0; c < changes; ++c) list[next[names(c)]++] = static_cast<std::uint32_t>(c);
}

[[noreturn]] void TableFault(const Register& where, const char* problem) {
  char text[160];
  std::snprintf(text, sizeof(text), "register file: register '%s' at 0x%X: %s",
                where.name != nullptr ? where.name : "?", static_cast<unsigned>(where.offset), problem);
  MachineFault(text);
}

bool Same(const Register& a, const Register& b) {
  return a.name == b.name && a.offset == b.offset && a.width == b.width && a.reset == b.reset &&
         a.read_only == b.read_only && a.read_clears == b.read_clears && a.write_one_clears == b.write_one_clears &&
         a.self_clearing == b.self_clearing;
}

bool Same(const RegisterChange& a, const RegisterChange& b) {
  return a.trigger == b.trigger && a.trigger_bits == b.trigger_bits && a.target == b.target && a.bits == b.bits &&
         a.set == b.set && a.after_reads == b.after_reads && a.after_us == b.after_us &&
         a.cancelled_by_clear == b.cancelled_by_clear;
}

// The row of `rows` whose register starts at `offset`, or the end.
template <typename Rows>
typename Rows::const_iterator RowAt(const Rows& rows, std::uint32_t offset) {
  const auto found = std::lower_bound(rows.begin(), rows.end(), offset,
                                      [](const auto& row, std::uint32_t at) { return row.first < at; });
  return found != rows.end() && found->first == offset ? found : rows.end();
}

}  // namespace

std::shared_ptr<const RegisterFile::Index> RegisterFile::IndexFor(std::uint64_t size,
                                                                  std::span<const Register> registers,
                                                                  std::span<const RegisterChange> changes, bool fixed) {
  // The index of a table met before (the same bytes, in a window of the
  // same size) is shared, not built again: the sort, the checks and the
  // window's start slots cost more than the rest of a model's set-up, and
  // a run makes the same model over and over.
  constexpr std::size_t kIndexes = 32;
  thread_local std::vector<std::shared_ptr<const Index>> indexes;
  // Field by field: a plain loop, where a byte compare of a table of
  // thousands of rows would also have the sanitizer check both whole.
  const auto same = [](const auto& kept, const auto& given) {
    return std::equal(kept.begin(), kept.end(), given.begin(), given.end(),
                      [](const auto& x, const auto& y) { return Same(x, y); });
  };
  if (fixed) {
    for (const std::shared_ptr<const Index>& index : indexes) {
      if (index->fixed_rows == registers.data() && index->fixed_changes == changes.data() && index->size == size &&
          index->rows.size() == registers.size() && index->changes.size() == changes.size()) {
        return index;
      }
    }
  }
  for (const std::shared_ptr<const Index>& index : indexes) {
    if (index->size == size && same(index->rows, registers) && same(index->changes, changes)) {
      if (!fixed || index->fixed_rows != nullptr) return index;
      break;  // the same table at another place: an index of its own, found by that place next time
    }
  }
  // Built whole before it is kept: a table that faults leaves nothing behind.
  auto made = std::make_shared<Index>();
  Index& index = *made;
  index.size = size;
  if (fixed) {
    index.fixed_rows = registers.data();
    index.fixed_changes = changes.data();
  }
  index.rows.assign(registers.begin(), registers.end());
  index.changes.assign(changes.begin(), changes.end());
  const std::vector<Register>& rows = index.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Register& r = rows[i];
    const std::uint64_t outside = ~WidthMask(r.width);
    if (!ValidWidth(r.width)) TableFault(r, "its width is not 1, 2, 4 or 8 bytes");
    if (r.offset + static_cast<std::uint64_t>(r.width) > size) TableFault(r, "it lies past the end of the window");
    if (((r.reset | r.read_only | r.read_clears | r.write_one_clears | r.self_clearing) & outside) != 0) {
      TableFault(r, "a mask or its reset value is wider than the register");
    }
    index.by_offset.emplace_back(r.offset, i);
  }
  Rows& by_offset = index.by_offset;
  // Sorted by offset, then by table order: of two rows at one offset the later is the fault.
  std::sort(by_offset.begin(), by_offset.end());
  for (std::size_t k = 1; k < by_offset.size(); ++k) {
    if (by_offset[k].first == by_offset[k - 1].first)
      TableFault(rows[by_offset[k].second], "another register starts there");
  }
  for (auto it = by_offset.begin(); it != by_offset.end() && std::next(it) != by_offset.end(); ++it) {
    const Register& r = rows[it->second];
    if (r.offset + static_cast<std::uint32_t>(r.width) > std::next(it)->first)
      TableFault(r, "it overlaps the next register");
  }
  for (const RegisterChange& change : index.changes) {
    const auto trigger = RowAt(by_offset, change.trigger);
    const auto target = RowAt(by_offset, change.target);
    if (trigger == by_offset.end() || target == by_offset.end()) {
      MachineFault("register file: a change names a register the table does not have");
    }
    const Register& r = rows[target->second];
    if ((change.bits & ~WidthMask(r.width)) != 0 ||
        (change.trigger_bits & ~WidthMask(rows[trigger->second].width)) != 0) {
      TableFault(r, "a change names bits wider than its register");
    }
    index.change_target.push_back(target->second);
  }
  if (rows.size() >= 0xFFFF) MachineFault("register file: more registers than its index holds");
  // The start table reaches the end of the last register only: a window of
  // many megabytes with a few rows (most of it no register) stays small.
  std::uint64_t end = 0;
  for (const Register& r : rows) end = std::max<std::uint64_t>(end, r.offset + static_cast<std::uint64_t>(r.width));
  index.starts.assign(static_cast<std::size_t>((end + 3) / 4), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].offset % 4 == 0) index.starts[rows[i].offset / 4] = static_cast<std::uint16_t>(i + 1);
  }
  IndexChanges(
      rows.size(), index.changes.size(), [&](std::size_t c) { return index.change_target[c]; }, index.targeted.first,
      index.targeted.changes);
  IndexChanges(
      rows.size(), index.changes.size(),
      [&](std::size_t c) { return RowAt(by_offset, index.changes[c].trigger)->second; }, index.triggered.first,
      index.triggered.changes);
  if (indexes.size() >= kIndexes) indexes.erase(indexes.begin());
  indexes.push_back(made);
  return made;
}

RegisterFile::RegisterFile(Clock& clock, std::uint64_t size, std::span<const Register> registers,
                           std::span<const RegisterChange> changes)
    : RegisterFile(IndexFor(size, registers, changes, false), clock, size) {}

RegisterFile::RegisterFile(Clock& clock, std::uint64_t size, FixedTable table)
    : RegisterFile(IndexFor(size, table.registers, table.changes, true), clock, size) {}

RegisterFile::RegisterFile(std::shared_ptr<const Index> index, Clock& clock, std::uint64_t size)
    : clock_(clock),
      size_(size),
      index_(std::move(index)),
      registers_(index_->rows),
      changes_(index_->changes),
      starts_(index_->starts),
      by_offset_(index_->by_offset),
      targeted_(index_->targeted),
      triggered_(index_->triggered),
      change_target_(index_->change_target),
      values_(registers_.size()),
      read_work_(registers_.size()),
      hook_slot_(registers_.size()),
      pending_(changes_.size()) {
  for (std::size_t i = 0; i < registers_.size(); ++i) NoteReadWork(i);
  Reset();
}

std::optional<std::size_t> RegisterFile::Whole(std::uint64_t offset, int width) const {
  if (offset / 4 >= starts_.size() || offset % 4 != 0) return std::nullopt;
  const std::uint16_t row = starts_[static_cast<std::size_t>(offset / 4)];
  if (row == 0 || registers_[row - 1].width != width) return std::nullopt;
  return row - 1;
}

RegisterFile::~RegisterFile() {
  for (Pending& pending : pending_) {
    if (pending.event) clock_.Cancel(*pending.event);
  }
}

template <typename Visit>
void RegisterFile::Covered(std::uint64_t offset, int width, Visit visit) const {
  if (offset >= size_) return;
  const std::uint64_t end = offset + static_cast<std::uint64_t>(width);
  auto it = std::upper_bound(by_offset_.begin(), by_offset_.end(), static_cast<std::uint32_t>(offset),
                             [](std::uint32_t at, const Row& row) { return at < row.first; });
  if (it != by_offset_.begin()) {
    const auto before = std::prev(it);
    const Register& r = registers_[before->second];
    if (r.offset + static_cast<std::uint64_t>(r.width) > offset) it = before;
  }
  for (; it != by_offset_.end() && it->first < end; ++it) {
    const Register& r = registers_[it->second];
    const std::uint64_t first = std::max<std::uint64_t>(offset, r.offset);
    const std::uint64_t last = std::min<std::uint64_t>(end, r.offset + static_cast<std::uint64_t>(r.width));
    const std::uint64_t bits = WidthMask(static_cast<int>(last - first)) << (8 * (first - r.offset));
    const int shift = 8 * static_cast<int>(static_cast<std::int64_t>(r.offset) - static_cast<std::int64_t>(offset));
    visit(it->second, bits, shift);
  }
}

std::uint64_t RegisterFile::Peek(std::uint64_t offset, int width) const {
  std::uint64_t value = 0;
  Covered(offset, width,
          [&](std::size_t i, std::uint64_t bits, int shift) { value |= Move(values_[i] & bits, shift); });
  return value & WidthMask(width);
}

std::uint64_t RegisterFile::Read(std::uint64_t offset, int width) {
  if (!ValidWidth(width)) MachineFault("register file: a read of " + std::to_string(width) + " bytes");
  // Most reads are of one whole register: one look-up.
  if (const std::optional<std::size_t> whole = Whole(offset, width)) {
    const std::size_t i = *whole;
    if (const Hooks* hooks = HooksOf(i); hooks != nullptr && hooks->read) hooks->read(*this, registers_[i].offset);
    const std::uint64_t value = values_[i];
    log.push_back({static_cast<std::uint32_t>(offset), value, width, false, clock_.Now()});
    if (read_work_[i] != 0) AfterRead(i, WidthMask(width));
    return value;
  }
  Covered(offset, width, [&](std::size_t i, std::uint64_t, int) {
    if (const Hooks* hooks = HooksOf(i); hooks != nullptr && hooks->read) hooks->read(*this, registers_[i].offset);
  });
  const std::uint64_t value = Peek(offset, width);
  log.push_back({static_cast<std::uint32_t>(offset), value, width, false, clock_.Now()});
  Covered(offset, width, [&](std::size_t i, std::uint64_t bits, int) { AfterRead(i, bits); });
  return value;
}

// Bits the read changes change, read-to-clear bits go, and the read counts
// for changes that wait for reads.
void RegisterFile::AfterRead(std::size_t i, std::uint64_t bits) {
  if (const Hooks* hooks = HooksOf(i); hooks != nullptr && hooks->read_done) {
    hooks->read_done(*this, registers_[i].offset, bits);
  }
  values_[i] &= ~(registers_[i].read_clears & bits);
  Hold(i);
  for (std::uint32_t at = targeted_.first[i]; at < targeted_.first[i + 1]; ++at) {
    const std::uint32_t c = targeted_.changes[at];
    Pending& pending = pending_[c];
    if (!pending.armed || pending.reads_left == 0) continue;
    if (--pending.reads_left == 0) Apply(c);
  }
}

// A write of `written` to the `bits` of register i that the access covers.
// In line in the write of a whole register, the common case.
[[gnu::always_inline]] inline void RegisterFile::WriteBits(std::size_t i, std::uint64_t written, std::uint64_t bits) {
  const Register& r = registers_[i];
  const std::uint64_t writable = bits & ~(r.read_only | r.read_clears | r.write_one_clears);
  values_[i] = ((values_[i] & ~writable) | (written & writable)) & ~(written & r.write_one_clears);
  Hold(i);  // before the hooks: the device acts on what the register holds
  for (std::uint32_t at = triggered_.first[i]; at < triggered_.first[i + 1]; ++at) {
    const std::uint32_t c = triggered_.changes[at];
    if ((written & changes_[c].trigger_bits) != 0) {
      Arm(c);
    } else if (changes_[c].cancelled_by_clear && (bits & changes_[c].trigger_bits) != 0) {
      Disarm(c);
    }
  }
  if (const Hooks* hooks = HooksOf(i); hooks != nullptr && hooks->write) hooks->write(*this, r.offset, written);
  // Command bits clear themselves unless an armed change is to clear them.
  std::uint64_t started = written & r.self_clearing;
  for (std::uint32_t at = targeted_.first[i]; at < targeted_.first[i + 1] && started != 0; ++at) {
    const std::uint32_t c = targeted_.changes[at];
    if (pending_[c].armed && !changes_[c].set) started &= ~changes_[c].bits;
  }
  values_[i] &= ~started;
  Hold(i);
}

void RegisterFile::Write(std::uint64_t offset, std::uint64_t value, int width) {
  if (!ValidWidth(width)) MachineFault("register file: a write of " + std::to_string(width) + " bytes");
  value &= WidthMask(width);
  log.push_back({static_cast<std::uint32_t>(offset), value, width, true, clock_.Now()});
  if (const std::optional<std::size_t> whole = Whole(offset, width)) return WriteBits(*whole, value, WidthMask(width));
  Covered(offset, width,
          [&](std::size_t i, std::uint64_t bits, int shift) { WriteBits(i, Move(value, -shift) & bits, bits); });
}

DeviceAccess RegisterFile::PortPair(std::uint32_t& address) {
  constexpr std::uint64_t kAddressPort = 0x0;
  constexpr std::uint64_t kDataPort = 0x4;
  DeviceAccess ports;
  ports.read = [this, &address](std::uint64_t offset, int width) -> std::uint64_t {
    if (offset == kAddressPort) return address;
    if (offset == kDataPort) return Read(address, width);
    return 0;
  };
  ports.write = [this, &address](std::uint64_t offset, std::uint64_t value, int width) {
    if (offset == kAddressPort) address = static_cast<std::uint32_t>(value);
    if (offset == kDataPort) Write(address, value, width);
  };
  return ports;
}

DeviceAccess RegisterFile::Access() {
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) { return Read(offset, width); };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) { Write(offset, value, width); };
  access.peek = [this](std::uint64_t offset, int width) { return Peek(offset, width); };
  return access;
}

MemoryRegion RegisterFile::At(std::uint64_t base) {
  MemoryRegion region;
  static_cast<DeviceAccess&>(region) = Access();
  region.base = base;
  region.size = size_;
  return region;
}

RegisterFile::Rows::const_iterator RegisterFile::Find(std::uint32_t offset) const { return RowAt(by_offset_, offset); }

std::size_t RegisterFile::IndexBySearch(std::uint32_t offset) const {
  const auto found = Find(offset);
  if (found == by_offset_.end()) {
    char text[96];
    std::snprintf(text, sizeof(text), "register file: no register starts at 0x%X", static_cast<unsigned>(offset));
    MachineFault(text);
  }
  return found->second;
}

void RegisterFile::Reset() {
  for (std::size_t i = 0; i < registers_.size(); ++i) values_[i] = registers_[i].reset;
  for (Pending& pending : pending_) {
    if (pending.event) clock_.Cancel(*pending.event);
    pending = Pending{};
  }
  for (std::size_t c = 0; c < changes_.size(); ++c) {
    if (changes_[c].trigger_bits == 0) Arm(c);
  }
  HoldAll();
}

void RegisterFile::Restore(std::span<const std::uint64_t> values) {
  if (values.size() != values_.size()) MachineFault("register file: values of another table restored");
  std::copy(values.begin(), values.end(), values_.begin());
  HoldAll();
  for (Pending& pending : pending_) {
    if (pending.event) clock_.Cancel(*pending.event);
    pending = Pending{};
  }
}

void RegisterFile::OnRead(std::uint32_t offset, ReadHook hook) { HooksFor(IndexOf(offset)).read = std::move(hook); }

void RegisterFile::OnReadDone(std::uint32_t offset, ReadDoneHook hook) {
  const std::size_t i = IndexOf(offset);
  HooksFor(i).read_done = std::move(hook);
  NoteReadWork(i);
}

void RegisterFile::OnWrite(std::uint32_t offset, WriteHook hook) { HooksFor(IndexOf(offset)).write = std::move(hook); }

void RegisterFile::AlsoOnWrite(std::uint32_t offset, WriteHook hook) {
  ChainHook(HooksFor(IndexOf(offset)).write, std::move(hook));
}

void RegisterFile::AlsoOnRead(std::uint32_t offset, ReadHook hook) {
  ChainHook(HooksFor(IndexOf(offset)).read, std::move(hook));
}

void RegisterFile::AlsoOnChange(std::uint32_t offset, ChangeHook hook) {
  ChainHook(HooksFor(IndexOf(offset)).change, std::move(hook));
}

void RegisterFile::Arm(std::size_t change) {
  const RegisterChange& c = changes_[change];
  Pending& pending = pending_[change];
  if (pending.event) clock_.Cancel(*pending.event);
  pending.event.reset();
  pending.armed = true;
  pending.reads_left = c.after_reads;
  if (c.after_reads == 0 && c.after_us == 0) {
    Apply(change);
    return;
  }
  if (c.after_us != 0) {
    pending.event = clock_.At(clock_.Now() + c.after_us * kMicrosecond, [this, change] {
      pending_[change].event.reset();
      Apply(change);
    });
  }
}

void RegisterFile::Disarm(std::size_t change) {
  Pending& pending = pending_[change];
  if (pending.event) clock_.Cancel(*pending.event);
  pending.event.reset();
  pending.armed = false;
  pending.reads_left = 0;
}

void RegisterFile::Apply(std::size_t change) {
  Pending& pending = pending_[change];
  if (!pending.armed) return;
  pending.armed = false;
  pending.reads_left = 0;
  if (pending.event) clock_.Cancel(*pending.event);
  pending.event.reset();
  const RegisterChange& c = changes_[change];
  const std::size_t target = change_target_[change];
  std::uint64_t& value = values_[target];
  value = c.set ? value | c.bits : value & ~c.bits;
  Hold(target);
  // A change at once lands inside the write (or reset) that armed it: none waits for it.
  if (c.after_reads == 0 && c.after_us == 0) return;
  if (const Hooks* hooks = HooksOf(target); hooks != nullptr && hooks->change) {
    hooks->change(*this, registers_[target].offset);
  }
}

void RegisterFile::Stick(std::uint32_t offset, std::uint64_t mask, std::uint64_t value) {
  const std::size_t i = IndexOf(offset);
  mask &= WidthMask(registers_[i].width);
  if (stuck_.empty()) {
    if (mask == 0) return;
    stuck_.resize(registers_.size());
  }
  stuck_[i] = {.mask = mask, .value = value & mask};
  Hold(i);
}

}  // namespace sim
