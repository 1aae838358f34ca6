#include "support/lan40g_controller.h"

#include <algorithm>

#include "shared/lan40g/lan40g_device_ids.h"
#include "sim/hardware/pci.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan40g_test {

void Lan40gControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Lan40gControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::uint32_t Lan40gControllerTest::Key() const { return sim::Pci::Key(bus_, 0, 0); }

void Lan40gControllerTest::Fit(std::uint16_t device_id, const std::function<void(sim::Lan40g&)>& prepare,
                               const sim::Lan40gTimings& timings) {
  Close();
  bus_ = kFirstBus + static_cast<std::uint32_t>(nics_.size());
  function_ = &machine_.pci().Add(bus_, 0, 0, LAN40G_VENDOR_ID, device_id);
  function_->Set(0x2C, 0x00017A1C, 4);
  nics_.push_back(std::make_unique<sim::Lan40g>(machine_.clock, sim::Lan40g::DefaultFirmware(), timings, pe_));
  nic_ = nics_.back().get();
  nic_->SetLogging(false);
  nic_->primary_queue().logging = true;  // a command is one entry: the tests read them
  nic_->alternate_queue().logging = true;
  if (prepare) prepare(*nic_);
  nic_->Attach(*function_, 1);
  placer_.Place(Key(), *function_, sim::BarLayout{});
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
}

HWL_STATUS Lan40gControllerTest::TryOpen(std::uint32_t flags) {
  const HWL_STATUS status = test::InitializeAdapterOnBus(bus_, flags, &adapter_);
  if (status != HWL_SUCCESS) {
    Close();  // a failed open keeps its entry until it is released
    return status;
  }
  context_ = Lan40gContext(adapter_);
  hw_ = Lan40gHw(adapter_);
  return HWL_SUCCESS;
}

void Lan40gControllerTest::Open(std::uint32_t flags) {
  ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
  ASSERT_NE(hw_, nullptr);
}

void Lan40gControllerTest::Close() {
  if (adapter_ != nullptr) {
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  }
  adapter_ = nullptr;
  context_ = nullptr;
  hw_ = nullptr;
}

std::vector<std::string> Lan40gControllerTest::TakeTrace() { return test::TakeTraceLines(machine_); }

void Lan40gControllerTest::WatchTrace() {
  HwlSetDebugMask(0xFFFFFFFF);
  (void)TakeTrace();
}

bool Lan40gControllerTest::Traced(const std::vector<std::string>& lines, const std::string& text) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::vector<std::uint16_t> Lan40gControllerTest::TakeOpcodes(sim::AdminQueue& queue) {
  std::vector<std::uint16_t> opcodes;
  for (const sim::AdminQueueEntry& entry : queue.log) opcodes.push_back(entry.opcode);
  queue.log.clear();
  return opcodes;
}

}  // namespace lan40g_test
