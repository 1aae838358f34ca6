#include "support/nvar_machines.h"

#include "console/output.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "report/nvar_display.h"
#include "support/machines.h"

namespace test {

NvarMachineTest::NvarMachineTest() : use_(machine_) {
  ResetOutputState();
  ResetWdxTransport();
  AddPlatform(machine_);
  AddEngine(machine_);
  ResetKpaGlue();
  EXPECT_NE(InitKPADriver(), 0);
  Files();
}

NvarMachineTest::~NvarMachineTest() {
  DestroyKPA();
  EXPECT_EQ(machine_.engine().open_handles, 0);
  EXPECT_TRUE(machine_.allocations.live.empty());
  SetNvarQuery(nullptr);
  machine_.RunExitHandlers();
}

sim::EngineClient& NvarMachineTest::General() { return *machine_.engine().FindClient(kGeneral); }

sim::EngineFiles& NvarMachineTest::Files() {
  return General().files ? *General().files : General().files.emplace();
}

std::vector<std::uint8_t> PinRecords(std::initializer_list<std::array<std::uint32_t, 3>> records) {
  std::vector<std::uint8_t> value;
  for (const auto& record : records) {
    for (std::uint32_t word : record) {
      for (int i = 0; i < 4; ++i) value.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    value.insert(value.end(), 8, 0);
  }
  return value;
}

}  // namespace test
