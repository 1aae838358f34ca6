// Receive-side scaling as a controller does it: with the family's mode set
// in its multiple-queue control register, a Toeplitz hash of a frame's IPv4
// addresses (and its TCP ports) under the key in ten key registers (the
// first key byte lowest in the first) picks an entry of the redirection
// table, which names the receive queue. The table holds four 4-bit entries
// a register (entry j of register i in bits 8j to 8j+3); its first 32
// registers are in one block, a larger table's later ones in another. The
// family gives the registers, the mode and the hash types written back
// with the hash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/devices/blocks/register_file.h"

namespace sim {

struct RssFamily {
  std::uint32_t control = 0;    // the multiple-queue control register
  std::uint32_t mode_mask = 0;  // its bits that choose how frames are queued
  std::uint32_t mode = 0;       // their value that spreads frames by the hash
  std::uint32_t table = 0;      // redirection registers 0-31, 4 bytes apart
  std::uint32_t table_registers = 32;
  std::uint32_t upper_table = 0;  // register i from 32 on at upper_table + 4 i
  std::uint32_t key = 0;          // the ten key registers, 4 bytes apart
  // The hash types written back with the hash.
  std::uint8_t tcp_ipv4_type = 0;
  std::uint8_t ipv4_type = 0;

  static constexpr std::uint32_t kKeyRegisters = 10;
  static constexpr std::uint32_t kEntriesPerRegister = 4;

  constexpr std::uint32_t TableRegister(std::uint32_t i) const {
    return i < 32 ? table + 4 * i : upper_table + 4 * i;
  }
  constexpr std::uint32_t KeyRegister(std::uint32_t i) const { return key + 4 * i; }
  constexpr std::uint32_t Registers() const { return table_registers + kKeyRegisters; }
};

// Calls add(name, offset) for each table and key register, for a family's
// register table (at compile time where the table is built so).
template <typename Add>
constexpr void ForEachRssRegister(const RssFamily& family, Add&& add) {
  for (std::uint32_t i = 0; i < family.table_registers; ++i) add("RETA", family.TableRegister(i));
  for (std::uint32_t i = 0; i < RssFamily::kKeyRegisters; ++i) add("RSSRK", family.KeyRegister(i));
}

// The Toeplitz hash of `input` under a 40-byte key: for each input bit set
// (most significant first), the 32 key bits in line with it.
std::uint32_t ToeplitzHash(std::span<const std::uint8_t, 40> key, std::span<const std::uint8_t> input);

// A frame's IPv4 flow, read where an untagged IPv4 frame holds it: its
// addresses as they stand in the header, its protocol, and the four bytes
// after the header (the ports of TCP, UDP and SCTP) when the frame has them.
struct Ipv4Flow {
  std::array<std::uint8_t, 8> addresses{};  // source, destination
  std::uint8_t protocol = 0;
  std::optional<std::array<std::uint8_t, 4>> ports;  // source, destination
};
// None for a frame with no whole IPv4 header.
std::optional<Ipv4Flow> Ipv4FlowOf(std::span<const std::uint8_t> frame);

struct RssChoice {
  std::uint32_t queue;
  std::uint32_t hash;
  std::uint8_t hash_type;
};

// With the family's mode set: the queue the table gives for the frame's
// hash, with the hash and its type. None with the mode clear, or for a
// frame with no IPv4 header (left to the controller's default route).
std::optional<RssChoice> RssSpread(const RegisterFile& registers, const RssFamily& family,
                                   std::span<const std::uint8_t> frame);

}  // namespace sim
