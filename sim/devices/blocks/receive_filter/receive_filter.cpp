// The shared receive filters (receive_filter.h).
#include "sim/devices/blocks/receive_filter/receive_filter.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint32_t kAddressValid = 0x80000000;
constexpr std::size_t kAddressBytes = 6;
constexpr std::size_t kTagEnd = 16;  // two addresses, the type field and the tag
constexpr std::uint16_t kVlanIdBits = 0xFFF;

}  // namespace

std::optional<bool> DestinationByModes(std::span<const std::uint8_t> frame, const ReceiveModes& modes) {
  const bool group = (frame[0] & 1) != 0;
  if (group && std::all_of(frame.begin(), frame.begin() + kAddressBytes, [](std::uint8_t b) { return b == 0xFF; })) {
    return modes.broadcast;
  }
  if (group ? modes.multicast_promiscuous : modes.unicast_promiscuous) return true;
  return std::nullopt;
}

namespace {

// Calls `matched` with each valid entry holding the frame's destination and its high word.
template <class Matched>
void ForEachMatch(const RegisterFile& registers, const ReceiveAddressEntries& entries,
                  std::span<const std::uint8_t> frame, Matched matched) {
  const std::uint32_t low = frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<std::uint32_t>(frame[3]) << 24;
  const std::uint32_t high = frame[4] | frame[5] << 8;
  for (std::uint32_t i = 0; i < entries.count; ++i) {
    const std::uint32_t entry = entries.low_word(i);
    const auto high_word = static_cast<std::uint32_t>(registers.Value(entry + 4));
    if ((high_word & kAddressValid) != 0 && (high_word & 0xFFFF) == high && registers.Value(entry) == low) {
      matched(i, high_word);
    }
  }
}

}  // namespace

std::optional<std::uint32_t> MatchReceiveAddresses(const RegisterFile& registers, const ReceiveAddressEntries& entries,
                                                   std::span<const std::uint8_t> frame) {
  std::optional<std::uint32_t> found;
  ForEachMatch(registers, entries, frame,
               [&found](std::uint32_t, std::uint32_t high_word) { found = found.value_or(0) | high_word; });
  return found;
}

std::uint64_t MatchReceivePools(const RegisterFile& registers, const ReceiveAddressEntries& entries,
                                std::span<const std::uint8_t> frame,
                                const std::function<std::uint64_t(std::uint32_t)>& pools) {
  std::uint64_t found = 0;
  ForEachMatch(registers, entries, frame, [&](std::uint32_t i, std::uint32_t) { found |= pools(i); });
  return found;
}

std::optional<std::uint16_t> VlanTagOf(std::span<const std::uint8_t> frame, std::uint16_t tag_type) {
  if (frame.size() < kTagEnd || (frame[12] << 8 | frame[13]) != tag_type) return std::nullopt;
  return static_cast<std::uint16_t>(frame[14] << 8 | frame[15]);
}

bool VlanTablePasses(const RegisterFile& registers, const std::function<std::uint32_t(std::uint32_t)>& word_at,
                     std::uint16_t tag) {
  const std::uint32_t id = tag & kVlanIdBits;
  return (registers.Value(word_at(id >> 5)) >> (id & 31) & 1) != 0;
}

std::span<const std::uint8_t> WithoutVlanTag(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out) {
  out.assign(frame.begin(), frame.begin() + 12);
  out.insert(out.end(), frame.begin() + kTagEnd, frame.end());
  return out;
}

}  // namespace sim
