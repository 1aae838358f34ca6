// The declarative register file: the table's behaviours, applied per byte
// covered, so that narrow and wide accesses see the same registers.
#include "sim/devices/blocks/register_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "sim/core/fault.h"

namespace sim {
namespace {

bool ValidWidth(int width) { return width == 1 || width == 2 || width == 4 || width == 8; }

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

}  // namespace

RegisterFile::RegisterFile(Clock& clock, std::uint64_t size, std::span<const Register> registers,
                           std::span<const RegisterChange> changes)
    : clock_(clock),
      size_(size),
      changes_(changes.begin(), changes.end()),
      values_(registers.size()),
      read_hooks_(registers.size()),
      read_done_hooks_(registers.size()),
      read_work_(registers.size()),
      write_hooks_(registers.size()),
      pending_(changes.size()) {
  // The index of a table met before (the same bytes, in a window of the
  // same size) is copied, not built again: the sort, the checks and the
  // window's start slots cost more than the rest of a model's set-up, and
  // a run makes the same model over and over.
  struct Index {
    std::uint64_t size;
    std::shared_ptr<const std::vector<Register>> registers;
    std::vector<RegisterChange> changes;
    Rows by_offset;
    std::vector<std::uint16_t> starts;
    ChangeIndex targeted;
    ChangeIndex triggered;
    std::vector<std::size_t> change_target;
  };
  constexpr std::size_t kIndexes = 32;
  thread_local std::vector<Index> indexes;
  const auto same = [](const auto& kept, const auto& given) {
    return kept.size() == given.size() && (given.empty() || std::memcmp(kept.data(), given.data(), given.size_bytes()) == 0);
  };
  for (const Index& index : indexes) {
    if (index.size != size_ || !same(*index.registers, registers) || !same(index.changes, changes)) continue;
    rows_ = index.registers;
    registers_ = *rows_;
    by_offset_ = index.by_offset;
    starts_ = index.starts;
    targeted_ = index.targeted;
    triggered_ = index.triggered;
    change_target_ = index.change_target;
    for (std::size_t i = 0; i < registers_.size(); ++i) NoteReadWork(i);
    Reset();
    return;
  }
  rows_ = std::make_shared<const std::vector<Register>>(registers.begin(), registers.end());
  registers_ = *rows_;
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    const Register& r = registers_[i];
    const std::uint64_t outside = ~WidthMask(r.width);
    if (!ValidWidth(r.width)) TableFault(r, "its width is not 1, 2, 4 or 8 bytes");
    if (r.offset + static_cast<std::uint64_t>(r.width) > size_) TableFault(r, "it lies past the end of the window");
    if (((r.reset | r.read_only | r.read_clears | r.write_one_clears | r.self_clearing) & outside) != 0) {
      TableFault(r, "a mask or its reset value is wider than the register");
    }
    by_offset_.emplace_back(r.offset, i);
  }
  // Sorted by offset, then by table order: of two rows at one offset the later is the fault.
  std::sort(by_offset_.begin(), by_offset_.end());
  for (std::size_t k = 1; k < by_offset_.size(); ++k) {
    if (by_offset_[k].first == by_offset_[k - 1].first) {
      TableFault(registers_[by_offset_[k].second], "another register starts there");
    }
  }
  for (auto it = by_offset_.begin(); it != by_offset_.end() && std::next(it) != by_offset_.end(); ++it) {
    const Register& r = registers_[it->second];
    if (r.offset + static_cast<std::uint32_t>(r.width) > std::next(it)->first)
      TableFault(r, "it overlaps the next register");
  }
  for (const RegisterChange& change : changes_) {
    const auto trigger = Find(change.trigger);
    const auto target = Find(change.target);
    if (trigger == by_offset_.end() || target == by_offset_.end()) {
      MachineFault("register file: a change names a register the table does not have");
    }
    const Register& r = registers_[target->second];
    if ((change.bits & ~WidthMask(r.width)) != 0 ||
        (change.trigger_bits & ~WidthMask(registers_[trigger->second].width)) != 0) {
      TableFault(r, "a change names bits wider than its register");
    }
    change_target_.push_back(target->second);
  }
  if (registers_.size() >= 0xFFFF) MachineFault("register file: more registers than its index holds");
  // The start table reaches the end of the last register only: a window of
  // many megabytes with a few rows (most of it no register) stays small.
  std::uint64_t end = 0;
  for (const Register& r : registers_) end = std::max<std::uint64_t>(end, r.offset + static_cast<std::uint64_t>(r.width));
  starts_.assign(static_cast<std::size_t>((end + 3) / 4), 0);
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    if (registers_[i].offset % 4 == 0) starts_[registers_[i].offset / 4] = static_cast<std::uint16_t>(i + 1);
  }
  IndexChanges(registers_.size(), changes_.size(), [this](std::size_t c) { return change_target_[c]; },
               targeted_.first, targeted_.changes);
  IndexChanges(registers_.size(), changes_.size(), [this](std::size_t c) { return Find(changes_[c].trigger)->second; },
               triggered_.first, triggered_.changes);
  if (indexes.size() >= kIndexes) indexes.erase(indexes.begin());
  indexes.push_back({size_, rows_, changes_, by_offset_, starts_, targeted_, triggered_, change_target_});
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
    if (read_hooks_[i]) read_hooks_[i](*this, registers_[i].offset);
    const std::uint64_t value = values_[i];
    log.push_back({static_cast<std::uint32_t>(offset), value, width, false, clock_.Now()});
    if (read_work_[i] != 0) AfterRead(i, WidthMask(width));
    return value;
  }
  Covered(offset, width, [&](std::size_t i, std::uint64_t, int) {
    if (read_hooks_[i]) read_hooks_[i](*this, registers_[i].offset);
  });
  const std::uint64_t value = Peek(offset, width);
  log.push_back({static_cast<std::uint32_t>(offset), value, width, false, clock_.Now()});
  Covered(offset, width, [&](std::size_t i, std::uint64_t bits, int) { AfterRead(i, bits); });
  return value;
}

// Bits the read changes change, read-to-clear bits go, and the read counts
// for changes that wait for reads.
void RegisterFile::AfterRead(std::size_t i, std::uint64_t bits) {
  if (read_done_hooks_[i]) read_done_hooks_[i](*this, registers_[i].offset, bits);
  values_[i] &= ~(registers_[i].read_clears & bits);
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
  for (std::uint32_t at = triggered_.first[i]; at < triggered_.first[i + 1]; ++at) {
    const std::uint32_t c = triggered_.changes[at];
    if ((written & changes_[c].trigger_bits) != 0) Arm(c);
  }
  if (write_hooks_[i]) write_hooks_[i](*this, r.offset, written);
  // Command bits clear themselves unless an armed change is to clear them.
  std::uint64_t started = written & r.self_clearing;
  for (std::uint32_t at = targeted_.first[i]; at < targeted_.first[i + 1] && started != 0; ++at) {
    const std::uint32_t c = targeted_.changes[at];
    if (pending_[c].armed && !changes_[c].set) started &= ~changes_[c].bits;
  }
  values_[i] &= ~started;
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

RegisterFile::Rows::const_iterator RegisterFile::Find(std::uint32_t offset) const {
  const auto found = std::lower_bound(by_offset_.begin(), by_offset_.end(), offset,
                                      [](const Row& row, std::uint32_t at) { return row.first < at; });
  return found != by_offset_.end() && found->first == offset ? found : by_offset_.end();
}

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
}

void RegisterFile::Restore(std::span<const std::uint64_t> values) {
  if (values.size() != values_.size()) MachineFault("register file: values of another table restored");
  std::copy(values.begin(), values.end(), values_.begin());
  for (Pending& pending : pending_) {
    if (pending.event) clock_.Cancel(*pending.event);
    pending = Pending{};
  }
}

void RegisterFile::OnRead(std::uint32_t offset, ReadHook hook) { read_hooks_[IndexOf(offset)] = std::move(hook); }

void RegisterFile::OnReadDone(std::uint32_t offset, ReadDoneHook hook) {
  const std::size_t i = IndexOf(offset);
  read_done_hooks_[i] = std::move(hook);
  NoteReadWork(i);
}

void RegisterFile::OnWrite(std::uint32_t offset, WriteHook hook) { write_hooks_[IndexOf(offset)] = std::move(hook); }

void RegisterFile::AlsoOnWrite(std::uint32_t offset, WriteHook hook) {
  WriteHook& slot = write_hooks_[IndexOf(offset)];
  if (!slot) {
    slot = std::move(hook);
    return;
  }
  slot = [first = std::move(slot), second = std::move(hook)](RegisterFile& file, std::uint32_t at,
                                                             std::uint64_t written) {
    first(file, at, written);
    second(file, at, written);
  };
}

void RegisterFile::AlsoOnRead(std::uint32_t offset, ReadHook hook) {
  ReadHook& slot = read_hooks_[IndexOf(offset)];
  if (!slot) {
    slot = std::move(hook);
    return;
  }
  slot = [first = std::move(slot), second = std::move(hook)](RegisterFile& file, std::uint32_t at) {
    first(file, at);
    second(file, at);
  };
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

void RegisterFile::Apply(std::size_t change) {
  Pending& pending = pending_[change];
  if (!pending.armed) return;
  pending.armed = false;
  pending.reads_left = 0;
  if (pending.event) clock_.Cancel(*pending.event);
  pending.event.reset();
  const RegisterChange& c = changes_[change];
  std::uint64_t& value = values_[change_target_[change]];
  value = c.set ? value | c.bits : value & ~c.bits;
}

}  // namespace sim
