// The board's faults as a description gives them (`faults` on function 0),
// met through the generic API: a start whose control completions carry an
// error word, a wrong tag or none, or whose status bit never sets; a frame
// sent whose completion never comes; a PHY read whose MDIO frame never
// shows complete, and a link reset into or out of PHY loopback that needs it.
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

template <std::uint32_t Mode>
HWL_STATUS ResetLinkInLoopback(HwlAdapter* adapter) {
  HwlLinkSettings settings{};
  if (const HWL_STATUS got = HwlGetLinkSettings(adapter, &settings); got != HWL_SUCCESS) return got;
  settings.LoopbackMode = Mode;
  return HwlResetLink(adapter, &settings, nullptr);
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
  ASSERT_NO_FATAL_FAILURE(Open(0, c.phy ? test::kLan10oOpenPhy : test::kLan10oOpen));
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
    // Setting or clearing 4.0xC000 bit 14 reads the PHY first; a mode that
    // needs no PHY (an invalid one, or any on a port without an external PHY)
    // is unaffected.
    {"APhyLoopbackNeverSet", "{ mdio_never_completes = true }", true, ResetLinkInLoopback<2>, HWL_TIMEOUT_ERROR},
    {"APhyLoopbackNeverCleared", "{ mdio_never_completes = true }", true, ResetLinkInLoopback<0>,
     HWL_TIMEOUT_ERROR},
    {"AnInvalidLoopbackNeedsNoPhy", "{ mdio_never_completes = true }", true, ResetLinkInLoopback<4>, HWL_SUCCESS},
    {"NoExternalPhyToLoop", "{ mdio_never_completes = true }", false, ResetLinkInLoopback<2>, HWL_SUCCESS},
    {"NoFaultAtAll", "{}", false, SendAFrame, HWL_SUCCESS},
};

INSTANTIATE_TEST_SUITE_P(Keys, Lan10oDescribedFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lan10o_described_faults_test
