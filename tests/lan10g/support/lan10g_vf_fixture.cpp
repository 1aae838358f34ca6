#include "support/lan10g_vf_fixture.h"

#include "hwl_device.h"
#include "sim/hardware/pci.h"

namespace lan10g_test {

HWL_DEVICE_LOCATION Lan10gVfLocation(std::uint32_t parent_word, std::uint32_t n, std::uint32_t offset,
                                     std::uint32_t stride) {
  HWL_DEVICE_LOCATION location{};
  const std::uint32_t routing = (offset / 8 + n * stride) & 0x7F;
  const std::uint32_t function_low = (parent_word >> 13) & 1;
  location.packed = (parent_word & ~0xFF00u) | routing << 8 | function_low << 15;
  _HwlMarkVirtualFunctionLocation(&location, 3, parent_word);
  return location;
}

void Lan10gVfAdapterTest::SetUp() {
  gLan10gModulePolls.VfStopSettleMs = 1;
  FitParent();
}

void Lan10gVfAdapterTest::TearDown() {
  CloseVf();
  Lan10gControllerTest::TearDown();
}

void Lan10gVfAdapterTest::FitParent(const std::function<void(sim::Lan10g&)>& prepare) {
  CloseVf();
  Fit(kParentId, [&](sim::Lan10g& nic) {
    nic.UseSriov(kVfs);
    // The parent the VF opens runs no mailbox software of its own: the
    // model's scripted one answers the VFs' resets with the addresses the
    // parent's receive-address entries 1-4 hold.
    nic.scripted_vfs = {0, 1, 2, 3};
    if (prepare) prepare(nic);
  });
  nic_->location = Key();
  nic_->Placed(machine_);
  sim::Pci& pci = machine_.pci();
  const std::uint32_t control = sim::Lan10g::kSriovCapability + 0x08;
  pci.ConfigWrite(Key(), sim::Lan10g::kSriovCapability + 0x24, kVfMemory, 4);
  pci.ConfigWrite(Key(), sim::Lan10g::kSriovCapability + 0x10, kVfs, 2);
  pci.ConfigWrite(Key(), control, 0x8, 2);
  pci.ConfigWrite(Key(), control, 0x9, 2);
}

HWL_DEVICE_LOCATION Lan10gVfAdapterTest::VfLocation(std::uint32_t n) const {
  return Lan10gVfLocation(Location().packed, n);
}

HWL_STATUS Lan10gVfAdapterTest::TryOpenVf(std::uint32_t n, std::uint32_t flags) {
  CloseVf();
  const HWL_STATUS status = HwlInitializeAdapter(VfLocation(n), nullptr, &vf_, flags);
  if (status != HWL_SUCCESS) {
    CloseVf();  // a failed open keeps its entry until it is released
    return status;
  }
  vf_context_ = Lan10gContext(vf_);
  return HWL_SUCCESS;
}

void Lan10gVfAdapterTest::OpenVf(std::uint32_t n, std::uint32_t flags) {
  ASSERT_EQ(TryOpenVf(n, flags), HWL_SUCCESS);
  ASSERT_NE(vf_context_, nullptr);
}

void Lan10gVfAdapterTest::CloseVf() {
  if (vf_ != nullptr) {
    EXPECT_EQ(HwlReleaseAdapter(vf_), HWL_SUCCESS);
  }
  vf_ = nullptr;
  vf_context_ = nullptr;
}

}  // namespace lan10g_test
