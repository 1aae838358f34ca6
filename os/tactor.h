// The sensor-hub library's calling interface, as its callers see it.
#pragma once

#include <cstdint>

namespace os {

constexpr std::uint32_t kTactorTextSize = 20480;
constexpr std::uint32_t kTactorCommandSize = 20492;

// The library's parsed command line: opaque to its callers.
struct TactorCommandRecord {
  std::uint8_t bytes[kTactorCommandSize];
};
static_assert(sizeof(TactorCommandRecord) == 20492);

struct TactorEntry {
  std::uint32_t status;  // 0 for success
  char text[kTactorTextSize];
};
static_assert(sizeof(TactorEntry) == 20484);

struct TactorResultList {
  TactorEntry* entries;
  std::int32_t count;
};

using TactorPrepareTactorInfoHelpFn = int (*)(char* buffer, std::uint32_t size);
using TactorParseInfoCommandLineFn = int (*)(int argc, char** argv, TactorCommandRecord* record);
using TactorExecInfoCmdFn = int (*)(TactorCommandRecord record, TactorResultList* results);
using TactorReleaseCommandLineFn = int (*)(TactorCommandRecord* record, TactorResultList* results);
using TactorGetFeatureFn = int (*)(const char* name, TactorEntry** entry);

}  // namespace os
