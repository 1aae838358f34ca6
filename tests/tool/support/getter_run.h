// Running the feature rows' value getters as the report does.
#pragma once

#include <initializer_list>
#include <string>

#include "report/feature_getters.h"

namespace test {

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
