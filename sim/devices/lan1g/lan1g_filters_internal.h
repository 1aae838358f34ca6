// The newer gigabit controllers' receive classification registers: the
// congestion-notification control and EtherType, the EtherType queue
// filters, the five-tuple filters, the RSS redirection table and hash key,
// and the wake-up filter control and status. They are plain stores but for
// the wake-up status (write 1 to clear); the receive path spreads frames
// over the queues by the RSS hash (blocks/rss/).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/rss/rss.h"
#include "sim/devices/blocks/wake_up.h"

namespace sim::lan1g {

constexpr std::uint32_t kBcnControl = 0x35A4;
constexpr std::uint32_t kBcnEtherType = 0xB200;
constexpr std::uint32_t kEtherTypeFilters = 0x5CB0;  // + 4n, 8 filters
constexpr std::uint32_t kTupleControl = 0x59E0;      // + 4n, 8 filters
constexpr std::uint32_t kTuplePort = 0x5A80;
constexpr std::uint32_t kTupleMask = 0x5AA0;
constexpr std::uint32_t kFilterCount = 8;
constexpr std::uint32_t kWakeUpControl = wake_up::kControl;
constexpr std::uint32_t kWakeUpStatus = wake_up::kStatus;

// RSS: on with queue control bits 0-1 = 2; a table of 32 registers at
// 0x5C00, the key at 0x5C80.
constexpr RssFamily kRss{.control = 0x5818,
                         .mode_mask = 0x3,
                         .mode = 0x2,
                         .table = 0x5C00,
                         .table_registers = 32,
                         .key = 0x5C80,
                         .tcp_ipv4_type = 0x1,
                         .ipv4_type = 0x2};

constexpr std::array<Register, 2 + wake_up::kRows.size() + 4 * kFilterCount + kRss.Registers()> FilterRegisters() {
  std::array<Register, 2 + wake_up::kRows.size() + 4 * kFilterCount + kRss.Registers()> rows{};
  std::size_t n = 0;
  rows[n++] = {.name = "BCN_CTRL", .offset = kBcnControl, .width = 4};
  rows[n++] = {.name = "BCN_ETYPE", .offset = kBcnEtherType, .width = 4};
  for (const Register& row : wake_up::kRows) rows[n++] = row;
  for (std::uint32_t i = 0; i < kFilterCount; ++i) {
    rows[n++] = {.name = "ETQF", .offset = kEtherTypeFilters + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_CTRL", .offset = kTupleControl + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_PORT", .offset = kTuplePort + 4 * i, .width = 4};
    rows[n++] = {.name = "TUPLE_MASK", .offset = kTupleMask + 4 * i, .width = 4};
  }
  ForEachRssRegister(kRss, [&](const char* name, std::uint32_t offset) {
    rows[n++] = {.name = name, .offset = offset, .width = 4};
  });
  return rows;
}
inline constexpr auto kFilterRegisters = FilterRegisters();

}  // namespace sim::lan1g
