// Receive-side scaling on the newer gigabit controllers: a Toeplitz hash of
// the IPv4 addresses (and TCP ports) keyed by the key registers, its low
// seven bits picking a redirection-table entry.
#include "sim/devices/lan1g/lan1g_filters_internal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sim::lan1g {
namespace {

constexpr std::uint32_t kRssModeMask = 0x3;
constexpr std::uint32_t kRssMode = 0x2;
constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint8_t kTcp = 6;
constexpr std::size_t kIpStart = 14;

std::uint32_t Toeplitz(const std::array<std::uint8_t, 40>& key, std::span<const std::uint8_t> input) {
  std::uint32_t hash = 0;
  // The 32 key bits in line with the current input bit.
  std::uint32_t window = std::uint32_t{key[0]} << 24 | std::uint32_t{key[1]} << 16 | std::uint32_t{key[2]} << 8 | key[3];
  std::size_t next = 4;
  for (std::uint8_t byte : input) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((byte >> bit & 1) != 0) hash ^= window;
      const std::uint8_t incoming = next < key.size() ? key[next] : 0;
      window = window << 1 | (std::uint32_t{incoming} >> bit & 1u);
    }
    ++next;
  }
  return hash;
}

}  // namespace

std::optional<std::uint32_t> RssSpread(const RegisterFile& registers, std::span<const std::uint8_t> frame,
                                       DmaReceiveInfo& info) {
  if (!registers.Holds(kMultipleQueueControl) ||
      (registers.Value(kMultipleQueueControl) & kRssModeMask) != kRssMode) {
    return std::nullopt;
  }
  if (frame.size() < kIpStart + 20 || (frame[12] << 8 | frame[13]) != kIpv4) return std::nullopt;
  const std::size_t header = static_cast<std::size_t>(frame[kIpStart] & 0xF) * 4;
  if (header < 20 || frame.size() < kIpStart + header) return std::nullopt;
  std::array<std::uint8_t, 12> input{};
  for (std::size_t i = 0; i < 8; ++i) input[i] = frame[kIpStart + 12 + i];  // source, destination
  std::size_t length = 8;
  info.hash_type = kHashIpv4;
  if (frame[kIpStart + 9] == kTcp && frame.size() >= kIpStart + header + 4) {
    for (std::size_t i = 0; i < 4; ++i) input[8 + i] = frame[kIpStart + header + i];  // both ports
    length = 12;
    info.hash_type = kHashTcpIpv4;
  }
  std::array<std::uint8_t, 40> key{};
  for (std::uint32_t w = 0; w < kRssKeyWords; ++w) {
    const auto word = static_cast<std::uint32_t>(registers.Value(kRssKey + 4 * w));
    for (std::uint32_t b = 0; b < 4; ++b) key[4 * w + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  info.hash = Toeplitz(key, std::span(input).first(length));
  const std::uint32_t index = info.hash & 0x7F;
  const auto entries = static_cast<std::uint32_t>(registers.Value(kRedirectionTable + 4 * (index / 4)));
  return (entries >> (8 * (index % 4))) & 0xF;
}

}  // namespace sim::lan1g
