#include "sim/devices/blocks/admin_queue/admin_queue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kDescriptorBytes = 32;
constexpr std::uint32_t kEnable = 0x80000000;
constexpr std::uint32_t kEntriesMask = 0x3FF;
constexpr std::uint16_t kDone = 0x0001;
constexpr std::uint16_t kComplete = 0x0002;
constexpr std::uint16_t kError = 0x0004;
constexpr std::uint16_t kLargeBuffer = 0x0200;
constexpr std::uint16_t kBufferRead = 0x0400;
constexpr std::uint16_t kBuffer = 0x1000;
constexpr std::uint16_t kSmallBufferBytes = 512;  // the most a buffer without kLargeBuffer may hold
constexpr std::size_t kFlags = 0, kOpcode = 2, kDatalen = 4, kRetval = 6, kCookie = 8, kParams = 16;
constexpr std::size_t kAddressHigh = 24, kAddressLow = 28;

struct Ring {
  std::uint64_t base;
  std::uint32_t count;
  std::uint32_t head;
  std::uint32_t tail;
};

std::uint64_t BufferAddress(const AdminCommand& command) {
  return std::uint64_t{command.u32(kAddressHigh)} << 32 | command.u32(kAddressLow);
}

}  // namespace

struct AdminQueue::Impl {
  Impl(AdminQueue& owner, RegisterFile& file, AdminQueueRegisters registers)
      : owner(owner), file(file), registers(registers) {}

  AdminQueue& owner;
  RegisterFile& file;
  AdminQueueRegisters registers;
  std::map<std::uint16_t, AdminHandler> handlers;
  // The next send slot the firmware has not taken; none: the head. Forgotten
  // when software programs the ring again or the device resets.
  std::optional<std::uint32_t> taken;
  // Bumped with `taken` forgotten: write-backs of an older ring are dropped.
  std::uint64_t generation = 0;
  std::vector<Clock::EventId> scheduled;

  std::optional<Ring> RingOf(std::uint32_t base_low, std::uint32_t base_high, std::uint32_t length,
                             std::uint32_t head, std::uint32_t tail) {
    const std::uint64_t enabled = file.Value(length);
    const std::uint32_t count = static_cast<std::uint32_t>(enabled & kEntriesMask);
    if ((enabled & kEnable) == 0 || count == 0) return std::nullopt;
    Ring ring{.base = (file.Value(base_high) & 0xFFFFFFFF) << 32 | (file.Value(base_low) & 0xFFFFFFFF),
              .count = count,
              .head = static_cast<std::uint32_t>(file.Value(head)),
              .tail = static_cast<std::uint32_t>(file.Value(tail))};
    if (ring.head >= count || ring.tail >= count) {
      ++owner.counters.ring_faults;
      return std::nullopt;
    }
    return ring;
  }
  std::optional<Ring> SendRing() {
    return RingOf(registers.send_base_low, registers.send_base_high, registers.send_length, registers.send_head,
                  registers.send_tail);
  }
  std::optional<Ring> ReceiveRing() {
    return RingOf(registers.receive_base_low, registers.receive_base_high, registers.receive_length,
                  registers.receive_head, registers.receive_tail);
  }

  bool Read(std::uint64_t address, void* out, std::size_t bytes) {
    if (DmaRead(owner.memory, address, out, bytes)) return true;
    ++owner.counters.dma_faults;
    return false;
  }
  bool Write(std::uint64_t address, const void* in, std::size_t bytes) {
    if (DmaWrite(owner.memory, address, in, bytes)) return true;
    ++owner.counters.dma_faults;
    return false;
  }

  void Forget() {
    for (Clock::EventId id : scheduled) file.clock().Cancel(id);
    scheduled.clear();
    taken.reset();
    ++generation;
  }

  // The commands from the first not taken to the tail: each read, logged and
  // answered now or after the write-back time.
  void Take() {
    const std::optional<Ring> ring = SendRing();
    if (!ring) return;
    std::uint32_t at = taken && *taken < ring->count ? *taken : ring->head;
    for (; at != ring->tail; at = (at + 1) % ring->count) {
      AdminCommand command;
      if (!Read(ring->base + std::uint64_t{at} * kDescriptorBytes, command.descriptor.data(), kDescriptorBytes)) {
        break;  // a ring nowhere: nothing is taken from here on
      }
      const std::uint16_t flags = command.flags();
      const std::uint16_t datalen = command.u16(kDatalen);
      bool refused = false;
      if ((flags & kBuffer) != 0 && datalen != 0) {
        command.buffer.resize(datalen);
        refused = (datalen > kSmallBufferBytes && (flags & kLargeBuffer) == 0) ||
                  !Read(BufferAddress(command), command.buffer.data(), datalen);
        if (refused) command.buffer.clear();
        command.buffer_out = (flags & kBufferRead) == 0;
      }
      if (refused) ++owner.counters.bad_commands;
      ++owner.counters.commands;
      if (owner.logging) {
        AdminQueueEntry entry{.opcode = command.opcode(), .flags = flags, .datalen = datalen, .params = {},
                              .buffer = command.buffer, .time = file.clock().Now()};
        std::copy_n(command.descriptor.begin() + kParams, entry.params.size(), entry.params.begin());
        owner.log.push_back(std::move(entry));
      }
      taken = (at + 1) % ring->count;
      if (owner.faults.writeback_never) {
        ++owner.counters.unanswered;
        continue;
      }
      if (owner.writeback_us == 0) {
        Answer(at, std::move(command), refused);
        continue;
      }
      const std::uint64_t when = file.clock().Now() + owner.writeback_us * kMicrosecond;
      auto id = std::make_shared<Clock::EventId>();
      *id = file.clock().At(when, [this, at, command = std::move(command), refused, id,
                                   generation = generation]() mutable {
        std::erase(scheduled, *id);
        if (generation == this->generation) Answer(at, std::move(command), refused);
      });
      scheduled.push_back(*id);
    }
  }

  void Answer(std::uint32_t at, AdminCommand command, bool refused) {
    const std::optional<Ring> ring = SendRing();
    if (!ring || at >= ring->count) return;  // the ring went away under the command
    const std::uint16_t given = command.u16(kDatalen);
    const std::uint16_t opcode = command.opcode();
    std::uint16_t retval;
    if (refused) {
      retval = owner.invalid_retval;
      command.buffer_out = false;
    } else if (const auto forced = owner.faults.retval.find(opcode); forced != owner.faults.retval.end()) {
      retval = forced->second;
    } else if (const auto handler = handlers.find(opcode); handler != handlers.end()) {
      retval = handler->second(command);
    } else {
      ++owner.counters.unknown;
      retval = owner.unknown_retval;
    }
    if (command.buffer_out && (command.flags() & kBuffer) != 0) {
      // Never more than software lent, whatever the handler left.
      Write(BufferAddress(command), command.buffer.data(), std::min<std::size_t>(command.buffer.size(), given));
    }
    command.set_u16(kFlags, command.flags() | kDone | kComplete);
    command.set_u16(kRetval, retval);
    if (owner.faults.datalen) command.set_u16(kDatalen, *owner.faults.datalen);
    Write(ring->base + std::uint64_t{at} * kDescriptorBytes, command.descriptor.data(), kDescriptorBytes);
    file.Set(registers.send_head, (at + 1) % ring->count);
  }
};

std::uint16_t AdminCommand::opcode() const { return u16(kOpcode); }
std::uint16_t AdminCommand::flags() const { return u16(kFlags); }
std::uint16_t AdminCommand::u16(std::size_t offset) const {
  return static_cast<std::uint16_t>(descriptor[offset] | descriptor[offset + 1] << 8);
}
std::uint32_t AdminCommand::u32(std::size_t offset) const {
  return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
}
void AdminCommand::set_u16(std::size_t offset, std::uint16_t value) {
  descriptor[offset] = static_cast<std::uint8_t>(value);
  descriptor[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void AdminCommand::set_u32(std::size_t offset, std::uint32_t value) {
  set_u16(offset, static_cast<std::uint16_t>(value));
  set_u16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

AdminQueue::AdminQueue(RegisterFile& file, AdminQueueRegisters registers)
    : impl_(new Impl(*this, file, registers)) {
  file.AlsoOnWrite(registers.send_tail, [this](RegisterFile&, std::uint32_t, std::uint64_t) { impl_->Take(); });
  // A ring programmed again starts over from its head.
  for (std::uint32_t offset : {registers.send_base_low, registers.send_base_high, registers.send_length}) {
    file.AlsoOnWrite(offset, [this](RegisterFile&, std::uint32_t, std::uint64_t) { impl_->Forget(); });
  }
}

AdminQueue::~AdminQueue() {
  impl_->Forget();
  delete impl_;
}

void AdminQueue::Handle(std::uint16_t opcode, AdminHandler handler) { impl_->handlers[opcode] = std::move(handler); }

bool AdminQueue::PostEvent(std::uint16_t opcode, std::uint16_t retval, std::span<const std::uint8_t> bytes,
                           std::span<const std::uint8_t> params) {
  const std::optional<Ring> ring = impl_->ReceiveRing();
  if (!ring || ring->head == ring->tail) {
    ++counters.events_lost;
    return false;
  }
  const std::uint64_t slot = ring->base + std::uint64_t{ring->head} * kDescriptorBytes;
  AdminCommand event;
  if (!impl_->Read(slot, event.descriptor.data(), kDescriptorBytes)) {
    ++counters.events_lost;
    return false;
  }
  const std::uint16_t flags = event.flags();
  std::size_t room = (flags & kBuffer) != 0 ? event.u16(kDatalen) : 0;
  if (room > kSmallBufferBytes && (flags & kLargeBuffer) == 0) {
    ++counters.bad_commands;
    room = kSmallBufferBytes;
  }
  const std::size_t written = std::min(room, bytes.size());
  if (!impl_->Write(BufferAddress(event), bytes.data(), written)) {
    ++counters.events_lost;
    return false;
  }
  event.set_u16(kFlags, faults.event_error ? flags | kError : flags);
  event.set_u16(kOpcode, opcode);
  event.set_u16(kDatalen, faults.event_datalen.value_or(static_cast<std::uint16_t>(written)));
  event.set_u16(kRetval, retval);
  std::fill_n(event.descriptor.begin() + kCookie, 8, 0);
  std::copy_n(params.begin(), std::min<std::size_t>(params.size(), 16), event.descriptor.begin() + kParams);
  impl_->Write(slot, event.descriptor.data(), kDescriptorBytes);
  impl_->file.Set(impl_->registers.receive_head, (ring->head + 1) % ring->count);
  ++counters.events;
  return true;
}

bool AdminQueue::Running() const {
  const RegisterFile& file = impl_->file;
  return (file.Value(impl_->registers.send_length) & kEnable) != 0 &&
         (file.Value(impl_->registers.receive_length) & kEnable) != 0;
}

void AdminQueue::Reset() { impl_->Forget(); }

std::size_t AdminQueue::pending() const { return impl_->scheduled.size(); }

}  // namespace sim
