// The gigabit controller's transmit/receive path: its queue map on the
// descriptor rings, the loopbacks its registers put in force on the wire,
// receive control's filters and the frame counters.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/devices/blocks/receive_filter/receive_filter.h"
#include "sim/devices/lan1g/lan1g_internal.h"
#include "sim/devices/lan1g/lan1g_filters_internal.h"

namespace sim {
namespace {

constexpr std::uint32_t kReceiveControl = 0x0100;
constexpr std::uint32_t kTransmitControl = 0x0400;
constexpr std::uint32_t kVlanEtherType = 0x0038;
constexpr std::uint32_t kSerdesLoopbackControl = 0x0024;  // the later layout's; 0x410 loops the transceiver
constexpr std::uint32_t kSerdesLoopback = 0x0410;
constexpr std::uint32_t kReceiveFilterControl = 0x5008;  // bit 15: extended receive descriptors
constexpr std::uint32_t kExtendedStatus = 0x8000;

// Receive control bits.
constexpr std::uint32_t kReceiveEnable = 0x2;
constexpr std::uint32_t kStoreBadFrames = 0x4;
constexpr std::uint32_t kUnicastPromiscuous = 0x8;
constexpr std::uint32_t kMulticastPromiscuous = 0x10;
constexpr std::uint32_t kLoopbackField = 0xC0;
constexpr std::uint32_t kMacLoopback = 0x40;
constexpr std::uint32_t kAcceptBroadcast = 0x8000;
constexpr std::uint32_t kVlanFilter = 0x40000;
constexpr std::uint32_t kBufferSize = 0x30000;  // bits 16-17, with the extension bit 25
constexpr std::uint32_t kBufferSizeExtension = 0x02000000;
constexpr std::uint32_t kTransmitEnable = 0x2;   // transmit control
constexpr std::uint32_t kVlanMode = 0x40000000;  // device control: tags are taken off and reported
// The chipset loops frames back at the MAC end of its interconnect while
// bit 7 of interconnect register 0x1F is set.
constexpr std::uint8_t kInterconnectLoopbackRegister = 0x1F;
constexpr std::uint16_t kInterconnectLoopback = 0x0080;
constexpr std::uint32_t kReceiveAddresses = 16;  // per table: 0x5400 and, on the later layout, 0x54E0

// Statistics, read to clear.
constexpr std::uint32_t kCrcErrors = 0x4000;
constexpr std::uint32_t kMissedPackets = 0x4010;
constexpr std::uint32_t kGoodReceived = 0x4074;
constexpr std::uint32_t kGoodTransmitted = 0x4080;
constexpr std::uint32_t kTotalReceived = 0x40D0;
constexpr std::uint32_t kTotalTransmitted = 0x40D4;

// Queue n's registers on the later layout: queues 0-3 from the first
// bases, 4 and up from the second.
constexpr std::uint32_t kQueues = 16;
constexpr std::uint32_t QueueOffset(std::uint32_t low, std::uint32_t high, std::uint32_t n, std::uint32_t offset) {
  return (n < 4 ? low + 0x100 * n : high + 0x40 * n) + offset;
}
constexpr std::uint32_t Rx(std::uint32_t n, std::uint32_t offset) { return QueueOffset(0x2800, 0xC000, n, offset); }
constexpr std::uint32_t Tx(std::uint32_t n, std::uint32_t offset) { return QueueOffset(0x3800, 0xE000, n, offset); }
constexpr std::uint32_t kSplitControl = 0x0C;  // SRRCTL: bits 0-6 the buffer in KB, 25-27 the descriptor type
constexpr std::uint32_t kQueueControl = 0x28;  // enable bit 25 (generations 3 and 4)
constexpr std::uint32_t kQueueEnable = 0x02000000;
constexpr std::uint32_t kPerQueueTransmit = 0x40;  // 0x3840 + 0x100 n: enable bit 10 (generation 2)
constexpr std::uint32_t kPerQueueTransmitEnable = 0x400;

DmaQueueRegisters LaterQueue(bool transmit, std::uint32_t n) {
  const auto at = [transmit, n](std::uint32_t offset) { return transmit ? Tx(n, offset) : Rx(n, offset); };
  DmaQueueRegisters q{.base_low = at(0x00), .base_high = at(0x04), .length = at(0x08), .head = at(0x10), .tail = at(0x18)};
  if (transmit) {
    q.head_writeback_low = at(0x38);
    q.head_writeback_high = at(0x3C);
  }
  return q;
}

// The generations of the queue registers, by the device ID's MAC type.
enum class QueueGeneration { kLegacy, kExtended, kAdvanced };
QueueGeneration GenerationOf(std::uint8_t mac_type) {
  if (mac_type >= 1 && mac_type <= 12) return QueueGeneration::kLegacy;
  if (mac_type >= 13 && mac_type <= 24) return QueueGeneration::kExtended;
  return QueueGeneration::kAdvanced;
}

}  // namespace

void Lan1g::AddRings() {
  const QueueGeneration generation =
      personality == Lan1gPersonality::kKelbin ? QueueGeneration::kLegacy : GenerationOf(state_->mac_type);
  DmaRingFamily family;
  if (personality == Lan1gPersonality::kKelbin) {
    // Its one transmit ring and two receive rings sit at its own offsets.
    family.transmit.push_back({.base_low = At(0x3800), .base_high = At(0x3804), .length = At(0x3808),
                               .head = At(0x3810), .tail = At(0x3818)});
    for (std::uint32_t base : {0x2800u, 0x2900u}) {
      family.receive.push_back({.base_low = At(base), .base_high = At(base + 4), .length = At(base + 8),
                                .head = At(base + 0x10), .tail = At(base + 0x18)});
    }
  } else {
    for (std::uint32_t n = 0; n < kQueues; ++n) {
      DmaQueueRegisters transmit = LaterQueue(true, n);
      DmaQueueRegisters receive = LaterQueue(false, n);
      if (generation == QueueGeneration::kAdvanced) {
        transmit.enable = DmaEnableBit{.offset = Tx(n, kQueueControl), .mask = kQueueEnable};
        receive.enable = DmaEnableBit{.offset = Rx(n, kQueueControl), .mask = kQueueEnable};
      } else if (generation == QueueGeneration::kExtended && n < 4) {
        transmit.enable = DmaEnableBit{.offset = Tx(n, kPerQueueTransmit), .mask = kPerQueueTransmitEnable};
      }
      family.transmit.push_back(transmit);
      family.receive.push_back(receive);
    }
  }
  family.unit_enabled = [this](bool transmit) {
    return (registers.Value(transmit ? kTransmitControl : kReceiveControl) &
            (transmit ? kTransmitEnable : kReceiveEnable)) != 0;
  };
  // Before the per-queue enables only the first receive queue takes frames.
  if (generation != QueueGeneration::kAdvanced) {
    family.route = [](std::span<const std::uint8_t>) { return std::optional<std::uint32_t>(0); };
  }
  const bool later = personality != Lan1gPersonality::kKelbin;
  family.receive_buffer_bytes = [this, later](std::uint32_t queue) -> std::uint32_t {
    if (later && registers.Holds(Rx(queue, kSplitControl))) {
      const auto kb = static_cast<std::uint32_t>(registers.Value(Rx(queue, kSplitControl)) & 0x7F);
      if (kb != 0) return kb * 1024;
    }
    const auto rctl = static_cast<std::uint32_t>(registers.Value(kReceiveControl));
    constexpr std::uint32_t kSizes[2][4] = {{2048, 1024, 512, 256}, {2048, 16384, 8192, 4096}};
    return kSizes[(rctl & kBufferSizeExtension) != 0][(rctl & kBufferSize) >> 16];
  };
  family.receive_format = [this, later](std::uint32_t queue) {
    if (!later) return DescriptorFormat::kLegacy;
    if (registers.Holds(Rx(queue, kSplitControl)) && (registers.Value(Rx(queue, kSplitControl)) & 0x0E000000) != 0) {
      return DescriptorFormat::kAdvanced;
    }
    return (registers.Value(kReceiveFilterControl) & kExtendedStatus) != 0 ? DescriptorFormat::kExtended
                                                                          : DescriptorFormat::kLegacy;
  };
  // The fourth generation (MAC types 27-31) reports the receive hash.
  family.writes_hash = state_->mac_type >= 27 && state_->mac_type <= 31;
  family.transmitted = [this](std::uint32_t, std::span<const std::uint8_t> frame) {
    AddCount(kGoodTransmitted, 1);
    AddCount(kTotalTransmitted, 1);
    if (state_->time_sync) state_->time_sync->Transmitted(frame);
    wire.Send(frame);
  };
  state_->rings = std::make_unique<DmaRings>(registers, std::move(family));
  registers.AlsoOnWrite(kTransmitControl,
                        [this](RegisterFile&, std::uint32_t, std::uint64_t) { state_->rings->TransmitAll(); });
  // 0x24 is also the mPHY's address control: the loopback is what software wrote.
  if (registers.Holds(kSerdesLoopbackControl)) {
    registers.AlsoOnWrite(kSerdesLoopbackControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
      state_->serdes_loopback = (written & 0xFFFF) == kSerdesLoopback;
    });
  }
  wire.loopback = [this] { return LoopbackInForce(); };
  wire.receive = [this](const WireFrame& frame) { ReceiveFromWire(frame); };
}

// Receive control's loopback field first (MAC 0x40, transceiver 0xC0), then
// the chipset's interconnect loopback, the SerDes loopback control of the
// later layout, then the PHY's own.
WireLoopback Lan1g::LoopbackInForce() const {
  const auto rctl = static_cast<std::uint32_t>(registers.Value(kReceiveControl));
  if ((rctl & kLoopbackField) == kMacLoopback) return WireLoopback::kMac;
  if (personality == Lan1gPersonality::kChipset && state_->interconnect &&
      (state_->interconnect->Value(kInterconnectLoopbackRegister) & kInterconnectLoopback) != 0) {
    return WireLoopback::kMac;
  }
  if ((rctl & kLoopbackField) == kLoopbackField) return WireLoopback::kTransceiver;
  if (state_->serdes_loopback) return WireLoopback::kTransceiver;
  if (state_->phy && !state_->phy->InReset() && state_->phy->InLoopback()) return WireLoopback::kPhy;
  return WireLoopback::kNone;
}

std::optional<std::uint32_t> Lan1g::MatchingAddressEntries(std::span<const std::uint8_t> frame) const {
  // The later controllers have a second table of as many entries.
  const bool later = personality != Lan1gPersonality::kKelbin;
  const ReceiveAddressEntries entries{
      .count = later ? 2 * kReceiveAddresses : kReceiveAddresses,
      .low_word = [this](std::uint32_t i) {
        const std::uint32_t table = i < kReceiveAddresses ? lan1g::kReceiveAddress : lan1g::kReceiveAddressHigh;
        return At(table + 8 * (i % kReceiveAddresses));
      }};
  return MatchReceiveAddresses(registers, entries, frame);
}

bool Lan1g::AddressAccepted(std::span<const std::uint8_t> frame, std::uint32_t rctl) const {
  const ReceiveModes modes{.broadcast = (rctl & kAcceptBroadcast) != 0,
                           .multicast_promiscuous = (rctl & kMulticastPromiscuous) != 0,
                           .unicast_promiscuous = (rctl & kUnicastPromiscuous) != 0};
  if (const std::optional<bool> by_modes = DestinationByModes(frame, modes)) return *by_modes;
  return MatchingAddressEntries(frame).has_value();
}

// A frame reaching the receive side: counted, filtered as receive control
// says, its tag taken off under the VLAN mode, stored on a ring.
void Lan1g::ReceiveFromWire(const WireFrame& frame) {
  const auto rctl = static_cast<std::uint32_t>(registers.Value(kReceiveControl));
  if ((rctl & kReceiveEnable) == 0) return;
  AddCount(kTotalReceived, 1);
  if (frame.crc_error) {
    AddCount(kCrcErrors, 1);
    if ((rctl & kStoreBadFrames) == 0) return;
  }
  std::span<const std::uint8_t> bytes = frame.bytes;
  if (bytes.size() < 6 || !AddressAccepted(bytes, rctl)) return;
  DmaReceiveInfo info{.crc_error = frame.crc_error};
  auto type = static_cast<std::uint16_t>(registers.Value(kVlanEtherType));
  if (type == 0) type = Wire::kVlanType;
  if (const std::optional<std::uint16_t> tag = VlanTagOf(bytes, type)) {
    const auto table_word = [this](std::uint32_t word) { return At(lan1g::kVlanTable + 4 * word); };
    if ((rctl & kVlanFilter) != 0 && !VlanTablePasses(registers, table_word, *tag)) return;
    if ((registers.Value(lan1g::kControl) & kVlanMode) != 0) {
      bytes = WithoutVlanTag(bytes, state_->untagged);
      info.vlan = *tag;
    }
  }
  if (!frame.crc_error) AddCount(kGoodReceived, 1);
  if (state_->time_sync) state_->time_sync->Received(bytes);
  if (SortToVfs(bytes, info)) return;
  // RSS picks the queue when it is on; otherwise the rings' own route does.
  std::optional<std::uint32_t> spread;
  if (const std::optional<RssChoice> choice = RssSpread(registers, lan1g::kRss, bytes)) {
    spread = choice->queue;
    info.hash = choice->hash;
    info.hash_type = choice->hash_type;
  }
  if (!state_->rings->Receive(bytes, info, spread)) AddCount(kMissedPackets, 1);
}

// The IEEE 1588 clock of MAC types 16, 17, 21 and 26 (period and
// increment on a 16 ns tick) and 27 and up (a signed fraction on an 8 ns
// tick; 30 and up adjust through one word).
void Lan1g::AddTimeSync() {
  const bool early =
      state_->mac_type == 16 || state_->mac_type == 17 || state_->mac_type == 21 || state_->mac_type == 26;
  if (!early && !(state_->mac_type >= 27 && state_->mac_type <= 31)) return;
  TimeSyncFamily family{
      .registers = {.system_low = 0xB600, .system_high = 0xB604,
                    .system_latch = early ? std::nullopt : std::optional<std::uint32_t>{0xB6F8},
                    .increment = 0xB608, .adjust_low = 0xB60C, .adjust_high = 0xB610,
                    .tx_control = 0xB614, .tx_low = 0xB618, .tx_high = 0xB61C,
                    .rx_control = 0xB620, .rx_low = 0xB624, .rx_high = 0xB628, .rx_attributes = 0xB630,
                    .aux_control = 0xB640, .target_low = 0xB644, .target_high = 0xB648},
      .increment = early ? TimeIncrementFormat::kPeriodAndIncrement : TimeIncrementFormat::kSignedFraction,
      .adjust = state_->mac_type >= 30 ? TimeAdjustFormat::kOneWord : TimeAdjustFormat::kTwoWords,
      .tick_ns = early ? 16u : 8u,
  };
  state_->time_sync = std::make_unique<TimeSyncClock>(clock_, registers, family);
}

DmaRings& Lan1g::rings() { return *state_->rings; }
TimeSyncClock* Lan1g::time_sync() { return state_->time_sync.get(); }

}  // namespace sim
