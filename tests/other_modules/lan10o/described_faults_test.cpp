// The board's faults as a description gives them (`faults` on function 0),
// met through the generic API: a start whose control completions carry an
// error word, a wrong tag or none, or whose status bit never sets; a frame
// sent whose completion never comes; a PHY read whose MDIO frame never
// shows complete.
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module4/lan10o_polls.h"
#include "support/lan10o_controller.h"
#include "support/operations_guard.h"

namespace lan10o_described_faults_test {
namespace {

struct Case {
  const char* name;  // the test's, as CTest lists it
  const char* faults;
  bool phy = false;  // a firmware PHY on port 0, the open identifying it
  // What the user does once the function is open; its answer.
  HWL_STATUS (*act)(HwlAdapter* adapter);
  HWL_STATUS status;
};

HWL_STATUS StartIt(HwlAdapter* adapter) { return HwlStartAdapter(adapter); }

HWL_STATUS SendAFrame(HwlAdapter* adapter) {
  if (const HWL_STATUS started = HwlStartAdapter(adapter); started != HWL_SUCCESS) return started;
  std::vector<std::uint8_t> frame(60, 0xFF);
  return HwlTransmitData(adapter, frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr);
}

HWL_STATUS ReadThePhy(HwlAdapter* adapter) {
  std::uint16_t value = 0;
  return HwlReadPhyRegister16Ex(adapter, 1, 2, &value);
}

class Lan10oDescribedFaults : public test::Lan10oControllerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Lan10oDescribedFaults, TheUserMeetsTheFault) {
  const Case& c = GetParam();
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EngineStatus = 2;
  gLan10oPolls.TransmitCompletion = 3;
  gLan10oPolls.MdioCompletion = 3;
  test::Lan10oBoardSpec spec{.functions = 1, .faults = c.faults};
  if (c.phy) {
    spec.eeprom = test::Lan10oPhyImage(0x0404, 0x0203);
    spec.phy[0] = "{ kind = \"firmware10g\", address = 2 }";
  }
  ASSERT_NO_FATAL_FAILURE(Fit(spec));
  ASSERT_NO_FATAL_FAILURE(Open(0));
  EXPECT_EQ(c.act(adapter_), c.status);
}

const Case kCases[] = {
    {"ErrorWordOnTheEventQueuesCreation", "{ error_opcodes = [0x16] }", false, StartIt,
     HWL_INITIALIZATION_FAILED},
    {"WrongTagOnTheNicCqsCreation", "{ wrong_tag_opcodes = [3] }", false, StartIt, HWL_INITIALIZATION_FAILED},
    {"TheNicQpsCreationLost", "{ lost_opcodes = [0] }", false, StartIt, HWL_INITIALIZATION_FAILED},
    {"TheControlQpNeverReady", "{ stuck_status = 0x100 }", false, StartIt, HWL_TIMEOUT_ERROR},
    {"ASentFramesCompletionLost", "{ lost_nic_completions = true }", false, SendAFrame,
     HWL_INITIALIZATION_FAILED},
    {"AnMdioFrameNeverComplete", "{ mdio_never_completes = true }", true, ReadThePhy, HWL_TIMEOUT_ERROR},
    {"NoFaultAtAll", "{}", false, SendAFrame, HWL_SUCCESS},
};

INSTANTIATE_TEST_SUITE_P(Keys, Lan10oDescribedFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lan10o_described_faults_test
