#include "support/lan10g_vf_fixture.h"

#include <algorithm>

#include "hwl_device.h"
#include "sim/hardware/pci.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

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

void Lan10gVfAdapter::OpenVfLoopedBack() {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1, kOwned));
  using namespace sim::lan10g;
  constexpr std::uint32_t kVfOneAddress = ReceiveAddress(2);
  const auto parent = [this](std::uint32_t offset, std::uint32_t value) { nic_->registers.Write(offset, value, 4); };
  parent(kMultipleQueueControl, 0xA);
  parent(kVfOneAddress, 0x00211B02);
  parent(kVfOneAddress + 4, kAddressValid | 0x1100);
  parent(kPoolBits + 8 * 2, 1u << 1);
  parent(kReceiveControl, kReceiveUnitEnable);
  parent(kDmaTransmitControl, kTransmitUnitEnable);
  parent(kAutoneg, static_cast<std::uint32_t>(nic_->registers.Read(kAutoneg, 4)) | kAutocForceLinkUp);
  parent(kMacControl, static_cast<std::uint32_t>(nic_->registers.Read(kMacControl, 4)) | kMacLoopback);
  ASSERT_EQ(HwlStartAdapter(vf_), HWL_SUCCESS);
  // The transmit queue on, as the VF's transmit unit switches it.
  ASSERT_EQ(HwlWriteMacRegister32(vf_, 0x2028, 0x02000000), HWL_SUCCESS);
}

std::vector<std::uint8_t> Lan10gVfAdapter::FrameToItself() {
  std::vector<std::uint8_t> frame(60, 0);
  const std::uint8_t own[6] = {0x02, 0x1B, 0x21, 0x00, 0x00, 0x11};
  std::copy(own, own + 6, frame.begin());
  std::copy(own, own + 6, frame.begin() + 6);
  for (std::size_t i = 12; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  return frame;
}

HWL_STATUS Lan10gVfAdapter::SendAndReceive(const std::vector<std::uint8_t>& frame,
                                           std::vector<std::uint8_t>* received) {
  std::vector<std::uint8_t> sent = frame;
  std::uint32_t flags = 1;
  const HWL_STATUS posted = HwlTransmitData(vf_, sent.data(), static_cast<std::uint32_t>(sent.size()), &flags);
  if (posted != HWL_SUCCESS) return posted;
  received->assign(2048, 0);
  std::uint32_t length = static_cast<std::uint32_t>(received->size());
  flags = 0;
  HWL_STATUS status = status::kResourceIsUnavailable;
  for (int attempt = 0; attempt < 10 && status == status::kResourceIsUnavailable; ++attempt) {
    HwlDelayMilliseconds(1);
    status = HwlReceiveData(vf_, received->data(), &length, &flags);
  }
  received->resize(status == HWL_SUCCESS ? length : 0);
  return status;
}

}  // namespace lan10g_test
