// The date and time the machine shows: a fixed moment at which every machine
// starts, moved on by the virtual clock, so runs are repeatable.
#pragma once

#include <cstdint>

namespace sim {

// 2026-11-04 09:00:00 UTC, in seconds since 1970-01-01 00:00 UTC.
constexpr std::int64_t kMachineStartTime = 1'793'782'800;

}  // namespace sim
