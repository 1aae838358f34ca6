// The newer gigabit controllers' receive classification registers: the
// congestion-notification control and EtherType, the EtherType queue
// filters, the five-tuple filters, the RSS redirection table and hash key,
// and the wake-up filter control and status. They are plain stores but for
// the wake-up status (write 1 to clear); lan1g_filters.cpp spreads received
// frames over the queues by the RSS hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/register_file.h"

namespace sim::lan1g {

constexpr std::uint32_t kBcnControl = 0x35A4;
constexpr std::uint32_t kBcnEtherType = 0xB200;
constexpr std::uint32_t kEtherTypeFilters = 0x5CB0;  // + 4n, 8 filters
constexpr std::uint32_t kTupleControl = 0x59E0;      // + 4n, 8 filters
constexpr std::uint32_t kTuplePort = 0x5A80;
constexpr std::uint32_t kTupleMask = 0x5AA0;
constexpr std::uint32_t kFilterCount = 8;
constexpr std::uint32_t kMultipleQueueControl = 0x5818;
constexpr std::uint32_t kRedirectionTable = 0x5C00;  // 32 registers, one 4-bit entry per byte
constexpr std::uint32_t kRedirectionRegisters = 32;
constexpr std::uint32_t kRssKey = 0x5C80;  // ten words, the first key byte lowest
constexpr std::uint32_t kRssKeyWords = 10;
constexpr std::uint32_t kWakeUpControl = 0x5808;
constexpr std::uint32_t kWakeUpStatus = 0x5810;

// Hash types written back with the hash.
constexpr std::uint8_t kHashTcpIpv4 = 0x1;
constexpr std::uint8_t kHashIpv4 = 0x2;

constexpr std::array<Register, 4 + 4 * kFilterCount + kRedirectionRegisters + kRssKeyWords> FilterRegisters() {
  std::array<Register, 4 + 4 * kFilterCount + kRedirectionRegisters + kRssKeyWords> rows{};
  std::size_t n = 0;
  rows[n++] = {.name = "BCN_CTRL", .offset = kBcnControl, .width = 4};
  rows[n++] = {.name = "BCN_ETYPE", .offset = kBcnEtherType, .width = 4};
  rows[n++] = {.name = "WUFC", .offset = kWakeUpControl, .width = 4};
  rows[n++] = {.name = "WUS", .offset = kWakeUpStatus, .width = 4, .write_one_clears = 0xFFFFFFFF};
  for (std::uint32_t i = 0; i < kFilterCount; ++i) {
    rows[n++] = {.name = "ETQF", .offset = kEtherTypeFilters + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_CTRL", .offset = kTupleControl + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_PORT", .offset = kTuplePort + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_MASK", .offset = kTupleMask + 4 * i, .width = 4};
  }
  for (std::uint32_t i = 0; i < kRedirectionRegisters; ++i) {
    rows[n++] = {.name = "RETA", .offset = kRedirectionTable + 4 * i, .width = 4};
  }
  for (std::uint32_t i = 0; i < kRssKeyWords; ++i) rows[n++] = {.name = "RSSRK", .offset = kRssKey + 4 * i, .width = 4};
  return rows;
}
inline constexpr auto kFilterRegisters = FilterRegisters();

// With RSS on (queue control bits 0-1 = 2): the queue the redirection table
// gives for the frame's hash, the hash and its type put into `info`. None
// with RSS off, or for a frame with no IPv4 header (left to the default
// route).
std::optional<std::uint32_t> RssSpread(const RegisterFile& registers, std::span<const std::uint8_t> frame,
                                       DmaReceiveInfo& info);

}  // namespace sim::lan1g
