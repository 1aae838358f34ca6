// The registers software's register test walks, plain dwords whose bits
// hold what is written (the transmit queue control rows and the first 128
// receive queue control rows are the queue path's), and the fault that
// makes bits of a register stuck.
#include <cstdint>
#include <vector>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

// Runs of plain registers: `count` from `first`, `stride` bytes apart.
struct TestedRun {
  const char* name;
  std::uint32_t first;
  std::uint32_t count;
  std::uint32_t stride;
};

constexpr TestedRun kTestedRuns[] = {
    {.name = "TESTED_38000", .first = 0x38000, .count = 3, .stride = 0x80},
    {.name = "TESTED_30000", .first = 0x30000, .count = 64, .stride = 4},
    {.name = "TESTED_30800", .first = 0x30800, .count = 64, .stride = 4},
    {.name = "TESTED_31000", .first = 0x31000, .count = 64, .stride = 4},
    {.name = "TESTED_38400", .first = 0x38400, .count = 1, .stride = 4},
    {.name = "TESTED_38500", .first = 0x38500, .count = 1, .stride = 4},
    {.name = "TESTED_35000", .first = 0x35000, .count = 511, .stride = 4},
    {.name = "TESTED_3C000", .first = 0x3C000, .count = 1536, .stride = 4},
    {.name = "RX_QUEUE_CONTROL",
     .first = kReceiveQueueControl + 4 * kMostQueues,
     .count = 1536 - kMostQueues,
     .stride = 4},
    {.name = "TESTED_38800", .first = 0x38800, .count = 1, .stride = 4},
};

}  // namespace

void AddLan40gTestedRows(std::vector<Register>& rows) {
  for (const TestedRun& run : kTestedRuns) {
    for (std::uint32_t i = 0; i < run.count; ++i) AddLan40gRow(rows, run.name, run.first + i * run.stride);
  }
}

void Lan40g::ApplyStuckBits() {
  for (const std::uint32_t offset : state_->stuck) registers.Stick(offset, 0, 0);
  state_->stuck.clear();
  for (const auto& [offset, stuck] : stuck_bits) {
    // Bits already stuck read their value still: a reset keeps them too.
    registers.Stick(offset, stuck.mask, stuck.value.value_or(static_cast<std::uint32_t>(registers.Value(offset))));
    state_->stuck.insert(offset);
  }
}

}  // namespace sim
