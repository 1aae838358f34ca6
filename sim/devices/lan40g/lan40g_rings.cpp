// The 40-gigabit controller's queue path: the per-queue enables (the status
// bit follows the request after the enable delay), the tails that drive the
// ring engine on rings the queue contexts in the host memory cache describe,
// the descriptor layouts, and the wire with its MAC loopback.
#include <cstring>
#include <optional>
#include <span>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

// Transmit data descriptor, second qword: the type (bits 0-3), the command
// (bits 4-15), the length (bits 34-47) and the tag (bits 48-63).
constexpr std::uint64_t kTypeMask = 0xF;
constexpr std::uint64_t kTypeData = 0x0;
constexpr std::uint64_t kTypeDone = 0xF;
constexpr std::uint64_t kEndOfPacket = 0x10;
constexpr std::uint64_t kReportStatus = 0x20;
constexpr std::uint64_t kInsertTag = 0x80;
constexpr int kLengthShift = 34;
constexpr std::uint64_t kLengthMask = 0x3FFF;
constexpr int kTagShift = 48;
// Receive write-back, second qword: done, end of packet, errors (bit 19
// on: bit 0 a bad frame), the length from bit 38.
constexpr std::uint64_t kReceiveDone = 0x1;
constexpr std::uint64_t kReceiveEnd = 0x2;
constexpr int kErrorShift = 19;
constexpr std::uint64_t kReceiveError = 0x1;
constexpr int kReceiveLengthShift = 38;
constexpr std::uint32_t kWideDescriptor = 32;

std::uint64_t Qword(std::span<const std::uint8_t> descriptor, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, descriptor.data() + at, sizeof(value));
  return value;
}
void SetQword(std::span<std::uint8_t> descriptor, std::size_t at, std::uint64_t value) {
  std::memcpy(descriptor.data() + at, &value, sizeof(value));
}

}  // namespace

void AddLan40gQueueRows(std::vector<Register>& rows) {
  for (std::uint32_t q = 0; q < kMostQueues; ++q) {
    rows.push_back({.name = "TX_QUEUE_ENABLE", .offset = TransmitEnable(q), .width = 4, .read_only = kQueueStatus});
    rows.push_back({.name = "RX_QUEUE_ENABLE", .offset = ReceiveEnable(q), .width = 4, .read_only = kQueueStatus});
    AddLan40gRow(rows, "TX_QUEUE_CONTROL", kTransmitQueueControl + 4 * q);
    AddLan40gRow(rows, "TX_TAIL", TransmitTail(q));
    AddLan40gRow(rows, "RX_TAIL", ReceiveTail(q));
    AddLan40gRow(rows, "RX_QUEUE_CONTROL", kReceiveQueueControl + 4 * q);
  }
  AddLan40gRow(rows, "RX_CONTROL", kReceiveControl);
  AddLan40gRow(rows, "MAC_CONFIG", kMacConfig);
}

std::uint32_t Lan40g::first_queue() const {
  const auto allocation = static_cast<std::uint32_t>(registers.Value(kQueueAllocation));
  return (allocation & kQueueValid) != 0 ? allocation & kQueueIndexMask : 0;
}

std::uint32_t Lan40g::queue_count() const {
  const auto allocation = static_cast<std::uint32_t>(registers.Value(kQueueAllocation));
  const std::uint32_t first = allocation & kQueueIndexMask;
  const std::uint32_t last = allocation >> 16 & kQueueIndexMask;
  if ((allocation & kQueueValid) == 0 || last < first) return 0;
  return std::min(last - first + 1, kMostQueues);
}

void Lan40g::AddRings() {
  // The enables' own hooks go first, so the ring engine's (after them) sees
  // a status that followed at once.
  for (std::uint32_t q = 0; q < kMostQueues; ++q) {
    for (const bool transmit : {true, false}) {
      registers.OnWrite(transmit ? TransmitEnable(q) : ReceiveEnable(q),
                        [this, transmit, q](RegisterFile&, std::uint32_t, std::uint64_t) { QueueRequested(transmit, q); });
    }
  }
  state_->enable_events.assign(2 * kMostQueues, std::nullopt);
  DmaRingFamily family;
  for (std::uint32_t q = 0; q < kMostQueues; ++q) {
    family.transmit.push_back({.tail = TransmitTail(q),
                               .enable = DmaEnableBit{.offset = TransmitEnable(q), .mask = kQueueStatus},
                               .sourced = true});
    family.receive.push_back({.tail = ReceiveTail(q),
                              .enable = DmaEnableBit{.offset = ReceiveEnable(q), .mask = kQueueStatus},
                              .sourced = true});
  }
  family.ring_source.ring = [this](bool transmit, std::uint32_t q) { return RingOf(transmit, q); };
  family.ring_source.set_head = [this](bool transmit, std::uint32_t q, std::uint32_t head) {
    (transmit ? state_->transmit_heads : state_->receive_heads)[q] = head;
  };
  family.codec = DmaDescriptorCodec{
      .read_transmit =
          [](std::span<const std::uint8_t> d) {
            const std::uint64_t command = Qword(d, 8);
            DmaTransmitDescriptor t{.buffer = Qword(d, 0),
                                    .length = static_cast<std::uint32_t>(command >> kLengthShift & kLengthMask),
                                    .end_of_packet = (command & kEndOfPacket) != 0,
                                    // Only data descriptors carry a frame: a context, or one left done, carries none.
                                    .context = (command & kTypeMask) != kTypeData,
                                    .report = (command & kReportStatus) != 0};
            if ((command & kInsertTag) != 0) t.vlan = static_cast<std::uint16_t>(command >> kTagShift);
            return t;
          },
      .complete_transmit = [](std::span<std::uint8_t> d) { SetQword(d, 8, (Qword(d, 8) & ~kTypeMask) | kTypeDone); },
      .receive_buffer = [](std::span<const std::uint8_t> d) { return Qword(d, 0); },
      .complete_receive =
          [this](std::span<std::uint8_t> d, const DmaReceiveCompletion& c) {
            std::uint64_t errors = c.crc_error ? kReceiveError : 0;
            if (c.end_of_packet) errors |= timings.receive_errors;
            std::memset(d.data(), 0, d.size());
            SetQword(d, 8,
                     (c.done ? kReceiveDone : 0) | (c.end_of_packet ? kReceiveEnd : 0) | errors << kErrorShift |
                         std::uint64_t{c.length} << kReceiveLengthShift);
          },
  };
  family.transmitted = [this](std::uint32_t q, std::span<const std::uint8_t> frame) {
    CountSent(frame);
    state_->time_sync->Transmitted(frame);
    state_->sending = q;
    wire.Send(frame);
    state_->sending.reset();
  };
  state_->rings = std::make_unique<DmaRings>(registers, std::move(family));
  wire.loopback = [this] {
    const auto mac = static_cast<std::uint32_t>(registers.Value(kMacConfig));
    return (mac & kMacLoopback) != 0 && (mac & kMacLoopbackOff) == 0 ? WireLoopback::kMac : WireLoopback::kNone;
  };
  wire.receive = [this](const WireFrame& frame) { ReceiveFromWire(frame); };
}

// Queue q of the function: its context is the absolute queue's.
std::optional<DmaRingPlace> Lan40g::RingOf(bool transmit, std::uint32_t q) const {
  if (q >= queue_count()) return std::nullopt;
  const std::uint32_t absolute = first_queue() + q;
  if (transmit) {
    const std::optional<Lan40gTransmitContext> context = TransmitContext(absolute);
    if (!context) return std::nullopt;
    return DmaRingPlace{.base = context->base,
                        .count = context->length,
                        .head = state_->transmit_heads[q],
                        .head_writeback = context->head_writeback ? std::optional(context->head_address) : std::nullopt};
  }
  const std::optional<Lan40gReceiveContext> context = ReceiveContext(absolute);
  if (!context) return std::nullopt;
  return DmaRingPlace{.base = context->base,
                      .count = context->length,
                      .head = state_->receive_heads[q],
                      .descriptor_bytes = context->descriptor_32 ? kWideDescriptor : 16,
                      .buffer_bytes = context->buffer_bytes};
}

// A request written: the status follows it after the enable delay, or never
// under the faults; a queue that comes up starts at its context's head.
void Lan40g::QueueRequested(bool transmit, std::uint32_t q) {
  const std::uint32_t offset = transmit ? TransmitEnable(q) : ReceiveEnable(q);
  std::optional<Clock::EventId>& event = state_->enable_events[2 * q + (transmit ? 0 : 1)];
  if (event) clock_.Cancel(*event);
  event.reset();
  const auto value = static_cast<std::uint32_t>(registers.Value(offset));
  const bool on = (value & kQueueRequest) != 0;
  if (on == ((value & kQueueStatus) != 0)) return;
  if (on ? timings.queue_enable_never : timings.queue_disable_never) return;
  const auto follow = [this, transmit, q, offset, on] {
    state_->enable_events[2 * q + (transmit ? 0 : 1)].reset();
    if (!on) {
      registers.ClearBits(offset, kQueueStatus);
      return;
    }
    std::uint32_t head = 0;
    if (q < queue_count()) {
      if (transmit) {
        if (const auto context = TransmitContext(first_queue() + q)) head = context->head;
      } else if (const auto context = ReceiveContext(first_queue() + q)) {
        head = context->head;
      }
    }
    (transmit ? state_->transmit_heads : state_->receive_heads)[q] = head;
    registers.SetBits(offset, kQueueStatus);
    if (transmit) state_->rings->Transmit(q);
  };
  if (timings.queue_enable_us == 0) return follow();
  event = clock_.At(clock_.Now() + timings.queue_enable_us * kMicrosecond, follow);
}

// A reset stops every queue.
void Lan40g::ResetQueues() {
  for (std::optional<Clock::EventId>& event : state_->enable_events) {
    if (event) clock_.Cancel(*event);
    event.reset();
  }
  for (std::uint32_t q = 0; q < kMostQueues; ++q) {
    registers.Set(TransmitEnable(q), 0);
    registers.Set(ReceiveEnable(q), 0);
  }
  state_->transmit_heads.fill(0);
  state_->receive_heads.fill(0);
  state_->rings->Reset();
}

// A frame coming in: counted, filtered, stored on the receive queue of the
// transmit queue it left from when that one runs (a loopback, a plug or an
// echo brings it back at once), else on the lowest that runs. One with a
// bad check sequence is stored too, its write-back saying so.
void Lan40g::ReceiveFromWire(const WireFrame& frame) {
  if (frame.crc_error) CountCrcError();
  if (!AcceptsFrame(frame.bytes)) return;
  if (!frame.crc_error) {
    CountReceived(frame.bytes);
    state_->time_sync->Received(frame.bytes);
  }
  std::optional<std::uint32_t> queue;
  if (state_->sending && state_->rings->Enabled(false, *state_->sending)) queue = state_->sending;
  state_->rings->Receive(frame.bytes, DmaReceiveInfo{.crc_error = frame.crc_error}, queue);
}

DmaRings& Lan40g::rings() { return *state_->rings; }

}  // namespace sim
