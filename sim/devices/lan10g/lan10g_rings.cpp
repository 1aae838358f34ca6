// The 10-gigabit controller's transmit/receive path: its queue map on the
// descriptor rings, the units' enables, the filter control's address
// filters and bad-frame switch, and the frame counters. The loopbacks and
// the far end are the wire's (lan10g_link.cpp).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/devices/blocks/receive_filter/receive_filter.h"
#include "sim/devices/lan10g/lan10g_internal.h"
#include "sim/devices/lan10g/lan10g_vf.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr std::uint32_t kPools = 64;  // VMOLR
constexpr std::uint32_t kSplitDefaultBytes = 2048;
constexpr std::uint32_t kVirtualizationControl = 0x581C;
constexpr std::uint32_t kSecondaryBufferControl = 0x2F00;


DmaQueueRegisters QueueAt(std::uint32_t block, bool transmit, std::uint32_t control) {
  DmaQueueRegisters q{.base_low = block + kRingBaseLow,
                      .base_high = block + kRingBaseHigh,
                      .length = block + kRingLength,
                      .head = block + kRingHead,
                      .tail = block + kRingTail,
                      .enable = DmaEnableBit{.offset = control, .mask = kQueueEnable}};
  if (transmit) {
    q.head_writeback_low = block + kHeadWritebackLow;
    q.head_writeback_high = block + kHeadWritebackHigh;
  }
  return q;
}

}  // namespace

void AddLan10gRingRows(std::vector<Register>& rows, Lan10gPersonality personality, std::uint32_t transmit_queues,
                       std::uint32_t receive_queues) {
  const bool later = personality != Lan10gPersonality::kDorran;
  for (std::uint32_t q = 0; q < receive_queues; ++q) {
    const std::uint32_t block = ReceiveQueue(q);
    AddPlainRow(rows, "RDBAL", block + kRingBaseLow);
    AddPlainRow(rows, "RDBAH", block + kRingBaseHigh);
    AddPlainRow(rows, "RDLEN", block + kRingLength);
    AddPlainRow(rows, "RDH", block + kRingHead);
    AddPlainRow(rows, "RDT", block + kRingTail);
    AddPlainRow(rows, "SRRCTL", SplitReceiveControl(q));
  }
  for (std::uint32_t q = 0; q < transmit_queues; ++q) {
    const std::uint32_t block = TransmitQueue(q);
    AddPlainRow(rows, "TDBAL", block + kRingBaseLow);
    AddPlainRow(rows, "TDBAH", block + kRingBaseHigh);
    AddPlainRow(rows, "TDLEN", block + kRingLength);
    AddPlainRow(rows, "TDH", block + kRingHead);
    AddPlainRow(rows, "TDT", block + kRingTail);
    AddPlainRow(rows, "TDWBAL", block + kHeadWritebackLow);
    AddPlainRow(rows, "TDWBAH", block + kHeadWritebackHigh);
  }
  AddPlainRow(rows, "MHADD", kMaxFrame);
  AddPlainRow(rows, "RTTDCS", later ? kTransmitArbiter : kTransmitArbiterDorran);
  AddPlainRow(rows, "TXBUFCTL", kTransmitBufferControl);
  // The virtualization switches, kept as written.
  AddPlainRow(rows, "VTCTL", kVirtualizationControl);
  AddPlainRow(rows, "SBCTL", kSecondaryBufferControl);
  if (later) {
    AddPlainRow(rows, "DMATXCTL", kDmaTransmitControl);
    for (std::uint32_t pool = 0; pool < kPools; ++pool) AddPlainRow(rows, "VMOLR", kPoolOffloadControl + 4 * pool);
  }
}

void Lan10g::AddRings() {
  DmaRingFamily family;
  for (std::uint32_t q = 0; q < transmit_queues(); ++q) {
    family.transmit.push_back(QueueAt(TransmitQueue(q), true, TransmitQueueControl(q)));
  }
  for (std::uint32_t q = 0; q < receive_queues(); ++q) {
    family.receive.push_back(QueueAt(ReceiveQueue(q), false, ReceiveQueueControl(q)));
  }
  const bool dorran = personality == Lan10gPersonality::kDorran;
  family.unit_enabled = [this, dorran](bool transmit) {
    if (transmit) return dorran || (registers.Value(kDmaTransmitControl) & kTransmitUnitEnable) != 0;
    return (registers.Value(kReceiveControl) & kReceiveUnitEnable) != 0;
  };
  family.receive_buffer_bytes = [this](std::uint32_t queue) -> std::uint32_t {
    const auto kb = static_cast<std::uint32_t>(registers.Value(SplitReceiveControl(queue)) & kSplitBufferKb);
    return kb != 0 ? kb * 1024 : kSplitDefaultBytes;
  };
  family.receive_format = [this](std::uint32_t queue) {
    return (registers.Value(SplitReceiveControl(queue)) & kSplitDescriptorType) != 0 ? DescriptorFormat::kAdvanced
                                                                                     : DescriptorFormat::kLegacy;
  };
  // Without the pools and receive-side scaling every frame is the first queue's.
  family.route = [](std::span<const std::uint8_t>) { return std::optional<std::uint32_t>(0); };
  family.writes_hash = true;
  // First dorran silicon reads its descriptors inverted (the revision is known once attached).
  family.complemented = [this, dorran] { return dorran && state_->function != nullptr && state_->revision == 0; };
  family.transmitted = [this](std::uint32_t queue, std::span<const std::uint8_t> frame) {
    AddCount(kTotalTransmitted);
    VfSent(queue, frame);
    if (state_->time_sync) state_->time_sync->Transmitted(frame);
    wire.Send(frame);
  };
  state_->rings = std::make_unique<DmaRings>(registers, std::move(family));
  if (!dorran) {
    registers.AlsoOnWrite(kDmaTransmitControl,
                          [this](RegisterFile&, std::uint32_t, std::uint64_t) { state_->rings->TransmitAll(); });
  }
  wire.receive = [this](const WireFrame& frame) { ReceiveFromWire(frame); };
}

void Lan10g::AddCount(std::uint32_t offset) {
  registers.Set(offset, static_cast<std::uint32_t>(registers.Value(offset) + 1));
}

// Broadcast with bit 10, any group address with bit 8, any unicast with bit
// 9; otherwise a valid receive address must match.
bool Lan10g::AddressAccepted(std::span<const std::uint8_t> frame) const {
  const auto control = static_cast<std::uint32_t>(registers.Value(kFilterControl));
  const ReceiveModes modes{.broadcast = (control & kAcceptBroadcast) != 0,
                           .multicast_promiscuous = (control & kMulticastPromiscuous) != 0,
                           .unicast_promiscuous = (control & kUnicastPromiscuous) != 0};
  if (const std::optional<bool> by_modes = DestinationByModes(frame, modes)) return *by_modes;
  const ReceiveAddressEntries entries{.count = receive_addresses(), .low_word = ReceiveAddress};
  return MatchReceiveAddresses(registers, entries, frame).has_value();
}

// A frame reaching the receive side: counted, kept with a bad check
// sequence only when software asks for bad frames, filtered by address and
// by the VLAN table unless promiscuous, its tag taken off where VLAN control (dorran) or its
// queue (later) says, stored on a ring (the one a perfect-match flow-director
// filter names, else the one RSS picks while it is on).
void Lan10g::ReceiveFromWire(const WireFrame& frame) {
  if ((registers.Value(kReceiveControl) & kReceiveUnitEnable) == 0) return;
  AddCount(kTotalReceived);
  if (frame.crc_error) {
    AddCount(kCrcErrors);
    if ((registers.Value(kFilterControl) & kStoreBadPackets) == 0) return;
  }
  std::span<const std::uint8_t> bytes = frame.bytes;
  if (bytes.size() < 6 || !AddressAccepted(bytes)) return;
  if (state_->time_sync) state_->time_sync->Received(bytes);
  DmaReceiveInfo info{.crc_error = frame.crc_error};
  // The hash picks the queue while RSS is on (of a frame as it came, so a
  // tagged one is not hashed); otherwise the rings' route does.
  std::optional<std::uint32_t> spread;
  if (const std::optional<RssChoice> choice = RssSpread(registers, Lan10gRssOf(personality), bytes)) {
    spread = choice->queue;
    info.hash = choice->hash;
    info.hash_type = choice->hash_type;
  }
  // A perfect-match flow-director filter's queue comes before the hash's.
  if (state_->flow_director) {
    const std::optional<std::uint32_t> steered = state_->flow_director->Steer(bytes);
    if (steered && *steered < receive_queues()) spread = steered;
  }
  // A frame of a VF's pool goes to that VF's first queue (lan10g_vf_traffic.cpp).
  const std::optional<std::uint32_t> pool = VfPoolOf(bytes);
  if (pool) spread = lan10g_vf::kQueuesEach * *pool;
  const auto vlan_control = static_cast<std::uint32_t>(registers.Value(kVlanControl));
  auto type = static_cast<std::uint16_t>(vlan_control & kVlanTagTypeField);
  if (type == 0) type = Wire::kVlanType;
  if (const std::optional<std::uint16_t> tag = VlanTagOf(bytes, type)) {
    const auto table_word = [](std::uint32_t word) { return kVlanTable + 4 * word; };
    // A promiscuous switch takes every frame of its kind, of any VLAN.
    const auto filter = static_cast<std::uint32_t>(registers.Value(kFilterControl));
    const bool promiscuous = (filter & ((bytes[0] & 1) != 0 ? kMulticastPromiscuous : kUnicastPromiscuous)) != 0;
    if ((vlan_control & kVlanFilterEnable) != 0 && !promiscuous && !VlanTablePasses(registers, table_word, *tag)) {
      return;
    }
    // Frames not spread by a hash are the first queue's.
    const std::uint32_t queue = spread.value_or(0);
    const bool strip = personality == Lan10gPersonality::kDorran
                           ? (vlan_control & kVlanStripDorran) != 0
                           : (registers.Value(ReceiveQueueControl(queue)) & kQueueVlanStrip) != 0;
    if (strip) {
      bytes = WithoutVlanTag(bytes, state_->untagged);
      info.vlan = *tag;
    }
  }
  if (state_->rings->Receive(bytes, info, spread) && pool) VfReceived(*pool, bytes);
}

DmaRings& Lan10g::rings() { return *state_->rings; }

}  // namespace sim
