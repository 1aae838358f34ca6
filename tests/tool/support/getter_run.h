// Running the feature rows' value getters as the report does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "report/feature_getters.h"

namespace test {

// 32 bytes counting up from `from`.
inline std::vector<std::uint8_t> Counting(std::uint8_t from) {
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(from + i);
  return bytes;
}

struct GetterOutcome {
  int code;
  std::string value;  // what the getter left in a cleared value text
};

// Calls the getter on a cleared kValueBufferSize-byte value text.
GetterOutcome RunGetter(FeatureGetter getter);

struct RowValue {
  FeatureGetter getter;
  const char* value;
};
// On the bundled machine, each getter succeeds with its value, nothing is
// printed and nothing is left open.
void ExpectDefaultMachineValues(std::initializer_list<RowValue> rows);

}  // namespace test
