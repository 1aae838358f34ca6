#include "support/getter_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/output.h"
#include "engine/farlink_client.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "sim/machine.h"

namespace test {

GetterOutcome RunGetter(FeatureGetter getter) {
  std::vector<char> value(kValueBufferSize, '\0');
  const int code = getter(value.data());
  return {code, value.data()};
}

void ExpectDefaultMachineValues(std::initializer_list<RowValue> rows) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml"), "");
  sim::ScopedMachine use(machine);
  ResetOutputState();
  ResetWdxTransport();
  ResetFwuClient();
  ResetFarlinkClient();
  // The NVAR rows check the engine's status words through the platform library.
  ResetKpaGlue();
  ASSERT_NE(InitKPADriver(), 0);
  for (const RowValue& row : rows) {
    const GetterOutcome got = RunGetter(row.getter);
    EXPECT_EQ(got.code, 0) << row.value;
    EXPECT_EQ(got.value, row.value);
  }
  EXPECT_EQ(machine.console.text, "");
  DestroyKPA();
  EXPECT_EQ(machine.engine().open_handles, 0);
  EXPECT_TRUE(machine.allocations.live.empty());
  machine.RunExitHandlers();
}

}  // namespace test
