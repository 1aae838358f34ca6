// The receive side's frame filters that network controllers share: the
// destination by the filter control's switches, the receive-address
// entries (a low and a high word each, valid in bit 31 of the high word)
// and the VLAN table (128 words, one bit per VLAN). A model gives the
// registers' places; the decisions are the same everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/devices/blocks/register_file.h"

namespace sim {

// The filter control's switches that let frames through without an entry.
struct ReceiveModes {
  bool broadcast = false;
  bool multicast_promiscuous = false;
  bool unicast_promiscuous = false;
};

// A frame of at least 6 bytes by the switches alone: accepted or refused,
// or none when the receive addresses decide. Broadcast goes by its own
// switch only, any other group address by multicast promiscuous, unicast by
// unicast promiscuous.
std::optional<bool> DestinationByModes(std::span<const std::uint8_t> frame, const ReceiveModes& modes);

// The entries: entry i's low word (address bytes 0-3) at low_word(i), its
// high word (bytes 4-5 in bits 0-15, valid in bit 31, pool bits above) 4
// bytes on.
struct ReceiveAddressEntries {
  std::uint32_t count = 0;
  std::function<std::uint32_t(std::uint32_t)> low_word;
};
// The high words of every valid entry holding the destination of a frame of
// at least 6 bytes, ORed (an address in several entries is in all their
// pools); none when no entry holds it.
std::optional<std::uint32_t> MatchReceiveAddresses(const RegisterFile& registers, const ReceiveAddressEntries& entries,
                                                   std::span<const std::uint8_t> frame);
// The pools of a frame of at least 6 bytes where a model keeps an entry's
// pool bits in registers of their own (`pools(i)`, entry i's): those of
// every valid entry holding its destination, ORed; 0 when none holds it.
std::uint64_t MatchReceivePools(const RegisterFile& registers, const ReceiveAddressEntries& entries,
                                std::span<const std::uint8_t> frame,
                                const std::function<std::uint64_t(std::uint32_t)>& pools);

// The tag (bytes 14-15) of a frame whose type field (bytes 12-13) is
// `tag_type`; none for an untagged or short frame.
std::optional<std::uint16_t> VlanTagOf(std::span<const std::uint8_t> frame, std::uint16_t tag_type);
// Whether the table lets the tag's VLAN through: bit (id & 31) of the word
// at word_at(id >> 5).
bool VlanTablePasses(const RegisterFile& registers, const std::function<std::uint32_t(std::uint32_t)>& word_at,
                     std::uint16_t tag);
// A tagged frame without its 4 tag bytes, kept in `out`.
std::span<const std::uint8_t> WithoutVlanTag(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out);

}  // namespace sim
