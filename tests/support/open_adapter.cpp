#include "support/open_adapter.h"

#include "winnt_wdm/library/hwl_os.h"

namespace test {

OpenAdapterTest::OpenAdapterTest(std::uint32_t packed) {
  location_ = AddTestAdapter(machine_, packed);
  EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter_, 0), HWL_SUCCESS);
}

void OpenAdapterTest::TearDown() {
  state_.reset();
  EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  HwlResetTraceState();
}

ModuleState& OpenAdapterTest::State() {
  if (!state_) state_.emplace(adapter_);
  return *state_;
}

std::vector<std::string> OpenAdapterTest::Trace() const {
  std::vector<std::string> lines;
  for (const std::string& line : machine_.process.debugger_output) {
    lines.push_back(line.substr(0, 8) + " " + line.substr(line.find(": ", 9) + 2));
  }
  return lines;
}

std::uint64_t OpenAdapterTest::Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }

}  // namespace test
