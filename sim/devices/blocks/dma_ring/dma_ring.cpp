#include "sim/devices/blocks/dma_ring/dma_ring.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kDescriptorBytes = 16;
constexpr std::uint32_t kKindMask = 0x20F00000;  // W2: extension bit and descriptor kind
constexpr std::uint32_t kExtendedContext = 0x20000000;
constexpr std::uint32_t kAdvancedContext = 0x20200000;
constexpr std::uint32_t kExtendedData = 0x20100000;
constexpr std::uint32_t kEndOfPacket = 0x01000000;  // W2
constexpr std::uint32_t kReportStatus = 0x08000000;
constexpr std::uint32_t kInsertVlan = 0x40000000;
constexpr std::uint32_t kDone = 0x1;  // transmit W3; receive status
constexpr std::uint32_t kReceiveEnd = 0x2;
constexpr std::uint32_t kVlanPacket = 0x8;
constexpr std::uint32_t kLegacyCrcError = 0x01;        // legacy errors byte
constexpr std::uint32_t kExtendedCrcError = 0x01000000;  // W2 of the extended write-back
constexpr std::uint32_t kOffloadChecked = 0x20000;       // W2 status
constexpr int kErrorShift = 24;                          // W2 errors byte
constexpr int kPacketTypeShift = 4;                      // W0, beside the hash type
constexpr std::uint32_t kPacketTypeMask = 0xFFF;
constexpr std::uint32_t kDefaultBuffer = 2048;
constexpr std::uint64_t kMaxRingBytes = 0x100000;  // the length register's 20 bits: 65536 descriptors
constexpr std::size_t kTypeOffset = 12;  // the tag goes after both addresses
constexpr std::uint16_t kVlanType = 0x8100;

struct Words {
  std::uint32_t w[4];
};

}  // namespace

DmaRings::DmaRings(RegisterFile& registers, DmaRingFamily family)
    : registers_(registers), family_(std::move(family)) {
  auto present = [this](const DmaQueueRegisters& q) {
    if (q.sourced) return registers_.Holds(q.tail) && family_.ring_source.ring != nullptr;
    return registers_.Holds(q.base_low) && registers_.Holds(q.base_high) && registers_.Holds(q.length) &&
           registers_.Holds(q.head) && registers_.Holds(q.tail);
  };
  for (const DmaQueueRegisters& q : family_.transmit) transmit_present_.push_back(present(q));
  for (const DmaQueueRegisters& q : family_.receive) receive_present_.push_back(present(q));
  context_vlan_.assign(family_.transmit.size(), 0);
  frame_.reserve(0x4000);
  for (std::uint32_t i = 0; i < family_.transmit.size(); ++i) {
    if (!transmit_present_[i]) continue;
    const DmaQueueRegisters& q = family_.transmit[i];
    registers_.AlsoOnWrite(q.tail, [this, i](RegisterFile&, std::uint32_t, std::uint64_t) { Transmit(i); });
    if (q.enable && registers_.Holds(q.enable->offset)) {
      registers_.AlsoOnWrite(q.enable->offset, [this, i](RegisterFile&, std::uint32_t, std::uint64_t) { Transmit(i); });
      // An enable that reads set some time after its write: the queue runs
      // from then, and sends what was posted while it waited.
      registers_.AlsoOnChange(q.enable->offset, [this, i](RegisterFile&, std::uint32_t) { Transmit(i); });
    }
  }
}

void DmaRings::Reset() { std::fill(context_vlan_.begin(), context_vlan_.end(), 0); }

bool DmaRings::Present(bool transmit, std::uint32_t queue) const {
  const std::vector<bool>& present = transmit ? transmit_present_ : receive_present_;
  return queue < present.size() && present[queue];
}

bool DmaRings::Enabled(bool transmit, std::uint32_t queue) const {
  if (!Present(transmit, queue)) return false;
  if (family_.unit_enabled && !family_.unit_enabled(transmit)) return false;
  const DmaQueueRegisters& q = QueueOf(transmit, queue);
  if (!q.enable) return true;
  return registers_.Holds(q.enable->offset) && (registers_.Value(q.enable->offset) & q.enable->mask) != 0;
}

std::optional<DmaRings::Ring> DmaRings::RingOf(bool transmit, std::uint32_t queue) {
  const DmaQueueRegisters& q = QueueOf(transmit, queue);
  Ring ring{.base = 0, .count = 0, .head = 0, .tail = static_cast<std::uint32_t>(registers_.Value(q.tail)),
            .descriptor_bytes = kDescriptorBytes, .buffer_bytes = 0, .head_writeback = std::nullopt};
  if (q.sourced) {
    const std::optional<DmaRingPlace> place = family_.ring_source.ring(transmit, queue);
    if (!place) return std::nullopt;
    ring.base = place->base;
    ring.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(place->count, kMaxRingBytes / kDescriptorBytes));
    ring.head = place->head;
    if (place->descriptor_bytes == kMostDescriptorBytes) ring.descriptor_bytes = kMostDescriptorBytes;
    ring.buffer_bytes = place->buffer_bytes;
    ring.head_writeback = place->head_writeback;
  } else {
    ring.base = (registers_.Value(q.base_high) & 0xFFFFFFFF) << 32 | (registers_.Value(q.base_low) & 0xFFFFFFFF);
    ring.count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(registers_.Value(q.length) & 0xFFFFFFFF, kMaxRingBytes) / kDescriptorBytes);
    ring.head = static_cast<std::uint32_t>(registers_.Value(q.head));
  }
  if (ring.count == 0) return std::nullopt;
  if (ring.head >= ring.count || ring.tail >= ring.count) {
    ++counters.ring_faults;
    return std::nullopt;
  }
  return ring;
}

// Whether a queue has a ring at all, sound or not (no fault is counted).
bool DmaRings::HasRing(bool transmit, std::uint32_t queue) {
  const DmaQueueRegisters& q = QueueOf(transmit, queue);
  if (!q.sourced) return (registers_.Value(q.length) & 0xFFFFFFFF) >= kDescriptorBytes;
  const std::optional<DmaRingPlace> place = family_.ring_source.ring(transmit, queue);
  return place && place->count != 0;
}

bool DmaRings::Read(std::uint64_t address, void* out, std::size_t bytes) {
  if (DmaRead(memory, address, out, bytes)) return true;
  ++counters.dma_faults;
  return false;
}

bool DmaRings::Write(std::uint64_t address, const void* in, std::size_t bytes) {
  if (DmaWrite(memory, address, in, bytes)) return true;
  ++counters.dma_faults;
  return false;
}

bool DmaRings::ReadDescriptor(std::uint64_t address, std::uint32_t (&words)[4]) {
  const bool read = Read(address, words, sizeof(words));
  if (read && Complemented()) {
    for (std::uint32_t& word : words) word = ~word;
  }
  return read;
}

void DmaRings::TransmitAll() {
  for (std::uint32_t q = 0; q < family_.transmit.size(); ++q) Transmit(q);
}

// A descriptor of the built-in formats; an advanced context's tag is kept
// for the data descriptors after it.
DmaTransmitDescriptor DmaRings::ReadBuiltIn(std::uint32_t queue, const std::uint32_t (&w)[4]) {
  const std::uint32_t kind = w[2] & kKindMask;
  DmaTransmitDescriptor t{.buffer = std::uint64_t{w[1]} << 32 | w[0],
                          .length = w[2] & 0xFFFF,
                          .end_of_packet = (w[2] & kEndOfPacket) != 0,
                          .context = kind == kExtendedContext || kind == kAdvancedContext,
                          .report = (w[2] & kReportStatus) != 0};
  if (kind == kAdvancedContext) context_vlan_[queue] = static_cast<std::uint16_t>(w[0] >> 16);
  if (!t.context && (w[2] & kInsertVlan) != 0) {
    const bool advanced = kind == (kAdvancedContext | kExtendedData);
    t.vlan = advanced ? context_vlan_[queue] : static_cast<std::uint16_t>(w[3] >> 16);
  }
  return t;
}

void DmaRings::Transmit(std::uint32_t queue) {
  if (faults.transmit_stalled || !Enabled(true, queue)) return;
  const std::optional<Ring> ring = RingOf(true, queue);
  if (!ring) return;
  std::uint32_t head = ring->head;  // the first descriptor of the packet being gathered
  frame_.clear();
  report_.clear();
  bool too_long = false;
  std::optional<std::uint16_t> vlan;
  bool moved = false;
  for (std::uint32_t at = ring->head; at != ring->tail; at = (at + 1) % ring->count) {
    const std::uint64_t address = ring->base + std::uint64_t{at} * ring->descriptor_bytes;
    DmaTransmitDescriptor t;
    if (family_.codec) {
      std::uint8_t raw[kMostDescriptorBytes];
      if (!Read(address, raw, ring->descriptor_bytes)) break;  // a ring nowhere: the fetch fails, nothing moves
      t = family_.codec->read_transmit(std::span<const std::uint8_t>(raw, ring->descriptor_bytes));
    } else {
      Words d{};
      if (!ReadDescriptor(address, d.w)) break;
      t = ReadBuiltIn(queue, d.w);
    }
    if (t.report) report_.push_back(at);
    if (!t.context) {
      if (frame_.size() + t.length > kMaxFrameBytes) too_long = true;
      if (!too_long && t.length != 0) {
        const std::size_t from = frame_.size();
        frame_.resize(from + t.length);
        Read(t.buffer, frame_.data() + from, t.length);
      }
      if (t.vlan) vlan = t.vlan;
    }
    if (!t.end_of_packet || t.context) continue;
    if (too_long) {
      ++counters.frames_too_long;
    } else {
      Send(queue, vlan);
    }
    if (!faults.transmit_done_never) {
      for (std::uint32_t done : report_) CompleteTransmit(*ring, done);
    }
    head = (at + 1) % ring->count;
    moved = true;
    frame_.clear();
    report_.clear();
    too_long = false;
    vlan.reset();
  }
  if (moved || faults.transmit_head || faults.head_word) MoveHead(true, queue, *ring, head);
}

void DmaRings::CompleteTransmit(const Ring& ring, std::uint32_t slot) {
  const std::uint64_t descriptor = ring.base + std::uint64_t{slot} * ring.descriptor_bytes;
  if (family_.codec) {
    std::uint8_t raw[kMostDescriptorBytes];
    if (Read(descriptor, raw, ring.descriptor_bytes)) {
      family_.codec->complete_transmit(std::span<std::uint8_t>(raw, ring.descriptor_bytes));
      Write(descriptor, raw, ring.descriptor_bytes);
    }
    return;
  }
  if (Complemented()) {
    // Written back whole: a word left inverted would read as not done.
    Words plain{};
    if (ReadDescriptor(descriptor, plain.w)) {
      plain.w[3] |= kDone;
      Write(descriptor, plain.w, sizeof(plain.w));
    }
    return;
  }
  std::uint32_t w3 = 0;
  if (Read(descriptor + 12, &w3, 4)) {
    w3 |= kDone;
    Write(descriptor + 12, &w3, 4);
  }
}

// The head where software finds it: the register (or the source's place),
// and for transmit the head word.
void DmaRings::MoveHead(bool transmit, std::uint32_t queue, const Ring& ring, std::uint32_t head) {
  const std::optional<std::uint32_t>& lie = transmit ? faults.transmit_head : faults.receive_head;
  const DmaQueueRegisters& q = QueueOf(transmit, queue);
  std::optional<std::uint64_t> word_at;
  if (q.sourced) {
    if (family_.ring_source.set_head) family_.ring_source.set_head(transmit, queue, lie.value_or(head));
    word_at = ring.head_writeback;
  } else {
    registers_.Set(q.head, lie.value_or(head));
    if (q.head_writeback_low && registers_.Holds(*q.head_writeback_low)) {
      const std::uint64_t low = registers_.Value(*q.head_writeback_low) & 0xFFFFFFFF;
      std::uint64_t high = 0;
      if (q.head_writeback_high && registers_.Holds(*q.head_writeback_high)) {
        high = registers_.Value(*q.head_writeback_high) & 0xFFFFFFFF;
      }
      // Bit 0 of the low word turns the write-back on; its two low bits are no part of the address.
      if ((low & 1) != 0) word_at = high << 32 | (low & ~std::uint64_t{3});
    }
  }
  if (!transmit || !word_at) return;
  const std::uint32_t word = faults.head_word.value_or(head);
  Write(*word_at, &word, sizeof(word));
}

void DmaRings::Send(std::uint32_t queue, std::optional<std::uint16_t> vlan) {
  if (vlan && frame_.size() >= kTypeOffset) {
    const std::uint8_t tag[4] = {kVlanType >> 8, kVlanType & 0xFF, static_cast<std::uint8_t>(*vlan >> 8),
                                 static_cast<std::uint8_t>(*vlan)};
    frame_.insert(frame_.begin() + kTypeOffset, std::begin(tag), std::end(tag));
  }
  ++counters.frames_sent;
  if (family_.transmitted) family_.transmitted(queue, frame_);
}

std::optional<std::uint32_t> DmaRings::Route(std::span<const std::uint8_t> frame) {
  if (family_.route) return family_.route(frame);
  for (std::uint32_t q = 0; q < family_.receive.size(); ++q) {
    if (Enabled(false, q) && HasRing(false, q)) return q;
  }
  return std::nullopt;
}

bool DmaRings::Receive(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info,
                       std::optional<std::uint32_t> queue) {
  if (!queue) queue = Route(frame);
  std::optional<Ring> ring;
  if (!faults.receive_stalled && queue && Enabled(false, *queue)) ring = RingOf(false, *queue);
  if (!ring) {
    ++counters.frames_missed;
    return false;
  }
  std::uint32_t buffer = ring->buffer_bytes;
  if (buffer == 0 && family_.receive_buffer_bytes) buffer = family_.receive_buffer_bytes(*queue);
  if (buffer == 0) buffer = kDefaultBuffer;
  const std::uint32_t needed =
      frame.empty() ? 1 : static_cast<std::uint32_t>((frame.size() + buffer - 1) / buffer);
  // The hardware owns the descriptors from the head up to the one before the tail.
  if ((ring->tail + ring->count - ring->head) % ring->count < needed) {
    ++counters.frames_missed;
    return false;
  }
  const DescriptorFormat format = family_.receive_format ? family_.receive_format(*queue) : DescriptorFormat::kLegacy;
  std::uint32_t head = ring->head;
  std::size_t stored = 0;
  for (std::uint32_t i = 0; i < needed; ++i) {
    const std::size_t length = std::min<std::size_t>(buffer, frame.size() - stored);
    const bool last = i + 1 == needed;
    const DmaReceiveCompletion completion{
        .length = faults.receive_length.value_or(static_cast<std::uint16_t>(length)),
        .done = !faults.receive_done_never,
        .end_of_packet = last,
        .crc_error = last && info.crc_error,
        .vlan = last ? info.vlan : std::nullopt};
    StoreReceive(*ring, head, format, frame.subspan(stored, length), completion, info);
    stored += length;
    head = (head + 1) % ring->count;
  }
  MoveHead(false, *queue, *ring, head);
  ++counters.frames_received;
  return true;
}

// One buffer's worth of a frame into the buffer of descriptor `slot`, and
// that descriptor written back.
void DmaRings::StoreReceive(const Ring& ring, std::uint32_t slot, DescriptorFormat format,
                            std::span<const std::uint8_t> data, const DmaReceiveCompletion& completion,
                            const DmaReceiveInfo& info) {
  const std::uint64_t address = ring.base + std::uint64_t{slot} * ring.descriptor_bytes;
  if (family_.codec) {
    std::uint8_t raw[kMostDescriptorBytes] = {};
    const std::span<std::uint8_t> descriptor(raw, ring.descriptor_bytes);
    Read(address, raw, ring.descriptor_bytes);
    Write(family_.codec->receive_buffer(descriptor), data.data(), data.size());
    family_.codec->complete_receive(descriptor, completion);
    Write(address, raw, ring.descriptor_bytes);
    return;
  }
  Words d{};
  ReadDescriptor(address, d.w);
  Write(std::uint64_t{d.w[1]} << 32 | d.w[0], data.data(), data.size());
  const bool last = completion.end_of_packet;
  std::uint32_t status = completion.done ? kDone : 0;
  if (last) status |= kReceiveEnd | (completion.vlan ? kVlanPacket : 0);
  const std::uint32_t tag = completion.vlan.value_or(0);
  if (format == DescriptorFormat::kLegacy) {
    d.w[2] = completion.length & 0xFFFF;
    d.w[3] = status | (completion.crc_error ? kLegacyCrcError << 8 : 0) | tag << 16;
    // Inverted rings get the buffer address back plain too: software
    // tells a written-back descriptor by its plain address.
    if (Complemented()) {
      Write(address, d.w, sizeof(d.w));
    } else {
      Write(address + 8, &d.w[2], 8);
    }
    return;
  }
  d.w[0] = family_.writes_hash && last ? info.hash_type & 0xFu : 0;
  d.w[1] = family_.writes_hash && last ? info.hash : 0;
  d.w[2] = status | (completion.crc_error ? kExtendedCrcError : 0);
  if (last) {
    d.w[0] |= (info.packet_type & kPacketTypeMask) << kPacketTypeShift;
    if (info.offload_errors) d.w[2] |= kOffloadChecked | std::uint32_t{*info.offload_errors} << kErrorShift;
  }
  d.w[3] = (completion.length & 0xFFFF) | tag << 16;
  Write(address, d.w, sizeof(d.w));
}

}  // namespace sim
