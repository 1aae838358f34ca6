// The statistics counters of each port: read-only registers that traffic
// moves and that wrap at their width (48-bit pairs and 32-bit ones), never
// cleared by a read. Only the function's own port counts its traffic.
#include <algorithm>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint64_t kWideMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kNarrowMask = 0xFFFFFFFF;
constexpr std::uint32_t kHighOffset = 4;
constexpr std::uint64_t kCheckSequenceBytes = 4;
constexpr std::size_t kAddressBytes = 6;

const CounterRegister* Find(std::uint32_t offset) {
  const auto found = std::find_if(kCounterRegisters.begin(), kCounterRegisters.end(),
                                  [offset](const CounterRegister& c) { return c.offset == offset; });
  return found == kCounterRegisters.end() ? nullptr : &*found;
}

// Broadcast, another group address, or unicast: the counter of each.
std::uint32_t KindOf(std::span<const std::uint8_t> frame, std::uint32_t broadcast, std::uint32_t multicast,
                     std::uint32_t unicast) {
  if (frame.size() < kAddressBytes || (frame[0] & 1) == 0) return unicast;
  const bool all_ones =
      std::all_of(frame.begin(), frame.begin() + kAddressBytes, [](std::uint8_t b) { return b == 0xFF; });
  return all_ones ? broadcast : multicast;
}

}  // namespace

void AddLan40gCounterRows(std::vector<Register>& rows) {
  for (std::uint32_t port = 0; port < kPorts; ++port) {
    for (const CounterRegister& counter : kCounterRegisters) {
      const std::uint32_t at = counter.offset + kCounterPortStep * port;
      AddLan40gReadOnlyRow(rows, "COUNTER", at);
      if (counter.wide) AddLan40gReadOnlyRow(rows, "COUNTER_HIGH", at + kHighOffset);
    }
  }
}

std::uint64_t Lan40g::Counter(std::uint32_t offset) const {
  const CounterRegister* counter = Find(offset);
  if (counter == nullptr) return 0;
  const std::uint32_t at = offset + kCounterPortStep * port();
  std::uint64_t value = registers.Value(at);
  if (counter->wide) value |= registers.Value(at + kHighOffset) << 32;
  return value;
}

void Lan40g::SetCounter(std::uint32_t offset, std::uint64_t value) {
  const CounterRegister* counter = Find(offset);
  if (counter == nullptr) return;
  const std::uint32_t at = offset + kCounterPortStep * port();
  value &= counter->wide ? kWideMask : kNarrowMask;
  registers.Set(at, value & kNarrowMask);
  if (counter->wide) registers.Set(at + kHighOffset, value >> 32);
}

void Lan40g::AddCounter(std::uint32_t offset, std::uint64_t by) { SetCounter(offset, Counter(offset) + by); }

void Lan40g::CountSent(std::span<const std::uint8_t> frame) {
  AddCounter(kTxOctets, frame.size() + kCheckSequenceBytes);
  AddCounter(KindOf(frame, kTxBroadcast, kTxMulticast, kTxUnicast), 1);
}

void Lan40g::CountReceived(std::span<const std::uint8_t> frame) {
  AddCounter(kRxOctets, frame.size() + kCheckSequenceBytes);
  AddCounter(KindOf(frame, kRxBroadcast, kRxMulticast, kRxUnicast), 1);
}

void Lan40g::CountCrcError() { AddCounter(kCrcErrors, 1); }

bool Lan40g::AcceptsFrame(std::span<const std::uint8_t> frame) const { return state_->firmware.Accepts(frame); }

}  // namespace sim
