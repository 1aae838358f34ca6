#include "sim/devices/blocks/rss/rss.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {
namespace {

constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint8_t kTcp = 6;
constexpr std::size_t kIpStart = 14;

}  // namespace

std::uint32_t ToeplitzHash(std::span<const std::uint8_t, 40> key, std::span<const std::uint8_t> input) {
  std::uint32_t hash = 0;
  // The 32 key bits in line with the current input bit; past the key's end
  // zeros come in.
  std::uint32_t window = std::uint32_t{key[0]} << 24 | std::uint32_t{key[1]} << 16 | std::uint32_t{key[2]} << 8 | key[3];
  std::size_t next = 4;
  for (const std::uint8_t byte : input) {
    const std::uint8_t incoming = next < key.size() ? key[next] : 0;
    for (int bit = 7; bit >= 0; --bit) {
      if ((byte >> bit & 1) != 0) hash ^= window;
      window = window << 1 | (std::uint32_t{incoming} >> bit & 1u);
    }
    ++next;
  }
  return hash;
}

std::optional<Ipv4Flow> Ipv4FlowOf(std::span<const std::uint8_t> frame) {
  if (frame.size() < kIpStart + 20 || (frame[12] << 8 | frame[13]) != kIpv4) return std::nullopt;
  const std::size_t header = static_cast<std::size_t>(frame[kIpStart] & 0xF) * 4;
  if (header < 20 || frame.size() < kIpStart + header) return std::nullopt;
  Ipv4Flow flow;
  for (std::size_t i = 0; i < 8; ++i) flow.addresses[i] = frame[kIpStart + 12 + i];
  flow.protocol = frame[kIpStart + 9];
  if (frame.size() >= kIpStart + header + 4) {
    std::array<std::uint8_t, 4> ports{};
    for (std::size_t i = 0; i < 4; ++i) ports[i] = frame[kIpStart + header + i];
    flow.ports = ports;
  }
  return flow;
}

std::optional<RssChoice> RssSpread(const RegisterFile& registers, const RssFamily& family,
                                   std::span<const std::uint8_t> frame) {
  if (family.table_registers == 0 || !registers.Holds(family.control) ||
      (registers.Value(family.control) & family.mode_mask) != family.mode) {
    return std::nullopt;
  }
  const std::optional<Ipv4Flow> flow = Ipv4FlowOf(frame);
  if (!flow) return std::nullopt;
  std::array<std::uint8_t, 12> input{};
  for (std::size_t i = 0; i < 8; ++i) input[i] = flow->addresses[i];
  std::size_t length = 8;
  std::uint8_t type = family.ipv4_type;
  if (flow->protocol == kTcp && flow->ports) {
    for (std::size_t i = 0; i < 4; ++i) input[8 + i] = (*flow->ports)[i];
    length = 12;
    type = family.tcp_ipv4_type;
  }
  std::array<std::uint8_t, 40> key{};
  for (std::uint32_t w = 0; w < RssFamily::kKeyRegisters; ++w) {
    const auto word = static_cast<std::uint32_t>(registers.Value(family.KeyRegister(w)));
    for (std::uint32_t b = 0; b < 4; ++b) key[4 * w + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  const std::uint32_t hash = ToeplitzHash(key, std::span(input).first(length));
  // The hash's low bits pick the entry (the tables hold a power of two).
  const std::uint32_t index = hash % (RssFamily::kEntriesPerRegister * family.table_registers);
  const auto entries = static_cast<std::uint32_t>(registers.Value(family.TableRegister(index / 4)));
  return RssChoice{.queue = (entries >> (8 * (index % 4))) & 0xF, .hash = hash, .hash_type = type};
}

}  // namespace sim
