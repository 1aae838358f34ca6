#include "support/lan10g_controller.h"

#include "shared/lan10g/lan10g_device_ids.h"
#include "winnt_wdm/library/hwl_os.h"
#include "sim/devices/lan10g/lan10g_bar_layout.h"
#include "sim/hardware/pci.h"

namespace lan10g_test {

void Lan10gControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Lan10gControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::uint32_t Lan10gControllerTest::Key() const { return sim::Pci::Key(bus_, 0, 0); }

HWL_DEVICE_LOCATION Lan10gControllerTest::Location() const {
  HWL_DEVICE_LOCATION plain{};
  plain.packed = bus_;
  HWL_DEVICE_LOCATION location{};
  EXPECT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  return location;
}

void Lan10gControllerTest::Fit(std::uint16_t device_id, std::uint8_t revision,
                               const std::function<void(sim::Lan10g&)>& prepare, const sim::Lan10gTimings& timings) {
  Close();
  bus_ = kFirstBus + static_cast<std::uint32_t>(nics_.size());
  function_ = &machine_.pci().Add(bus_, 0, 0, LAN10G_VENDOR_ID, device_id);
  function_->Set(0x2C, 0x00017A1C, 4);
  nics_.push_back(std::make_unique<sim::Lan10g>(machine_.clock, sim::Lan10gPersonalityFor(device_id), timings));
  nic_ = nics_.back().get();
  if (prepare) prepare(*nic_);
  nic_->Attach(*function_, revision);
  placer_.Place(Key(), *function_, sim::kLan10gBarLayout);
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
}

HWL_STATUS Lan10gControllerTest::TryOpen(std::uint32_t flags) {
  const HWL_STATUS status = TryOpenKept(flags);
  if (status != HWL_SUCCESS) Close();  // a failed open keeps its entry until it is released
  return status;
}

HWL_STATUS Lan10gControllerTest::TryOpenKept(std::uint32_t flags) {
  const HWL_STATUS status = test::InitializeAdapterOnBus(bus_, flags, &adapter_);
  if (status != HWL_SUCCESS) return status;
  context_ = Lan10gContext(adapter_);
  hw_ = Lan10gHw(adapter_);
  return HWL_SUCCESS;
}

void Lan10gControllerTest::Open(std::uint32_t flags) {
  ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
  ASSERT_NE(hw_, nullptr);
}

void Lan10gControllerTest::Close() {
  if (adapter_ != nullptr) {
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  }
  adapter_ = nullptr;
  context_ = nullptr;
  hw_ = nullptr;
}

std::vector<std::string> Lan10gControllerTest::TakeTrace() {
  return test::TakeTraceLines(machine_);
}

}  // namespace lan10g_test
