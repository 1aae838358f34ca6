// A velnik parent with SR-IOV and four VFs switched on in the model, and
// its VF opened as an adapter through HwlInitializeAdapter, from the
// location the parent's VF listing gives it. The VF's open opens the parent
// behind it; at the end the VF (and with it the parent) is released and
// nothing the library took is left.
#pragma once

#include <cstdint>
#include <vector>

#include "adapters/module3/lan10g_i_polls.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "support/operations_guard.h"
#include "support/lan10g_controller.h"

namespace lan10g_test {

// A VF location as the parent's listing builds it: the parent's location
// word with VF `n`'s routing value ((offset / 8 + n x stride) & 0x7F) in
// bits 8-14 and the parent's function bit 0 in bit 15, the parent's slot
// number in the third word, kind 3, the VF flag and the system's marker.
HWL_DEVICE_LOCATION Lan10gVfLocation(std::uint32_t parent_word, std::uint32_t n, std::uint32_t offset = 0x180,
                                     std::uint32_t stride = 2);

class Lan10gVfAdapterTest : public Lan10gControllerTest {
 protected:
  static constexpr std::uint16_t kParentId = 0x5200;  // a velnik
  static constexpr std::uint32_t kVfs = 4;
  static constexpr std::uint32_t kVfMemory = 0xE8000000;  // the VF BAR

  // Fits the parent (`prepare` sees its model first) and switches its VFs on.
  void SetUp() override;
  void TearDown() override;
  void FitParent(const std::function<void(sim::Lan10g&)>& prepare = {});

  // VF `n`'s location (of the last parent fitted).
  HWL_DEVICE_LOCATION VfLocation(std::uint32_t n) const;
  // Opens VF `n` into vf_; a failed open's handle is released.
  HWL_STATUS TryOpenVf(std::uint32_t n = 1, std::uint32_t flags = 0);
  void OpenVf(std::uint32_t n = 1, std::uint32_t flags = 0);
  void CloseVf();
  // VF `n`'s model; null while the VFs are off.
  sim::Lan10gVf* VfModel(std::uint32_t n = 1) const { return nic_->sriov_vf(n); }

  HwlAdapter* vf_ = nullptr;
  Lan10gAdapterContext* vf_context_ = nullptr;
  // The VF's stop settles for 1 ms here (a test that times it puts the
  // figure back).
  test::ScopedRestore<Lan10gModulePollCounts> polls_{gLan10gModulePolls};
};

// The suite's one fixture class, which every file of the suite shares.
class Lan10gVfAdapter : public Lan10gVfAdapterTest {
 protected:
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }
  sim::MailboxResponder& Parent() { return nic_->UseMailboxResponder(); }
  std::uint32_t VfRegister(std::uint32_t offset) {
    return static_cast<std::uint32_t>(VfModel(1)->registers.Read(offset, 4));
  }
  // VF 1 opened owned, and its parent as the parent's enabling leaves it
  // (the pools on, VF 1's address in receive-address entry 2 and its pool)
  // and looped back; the VF started with its transmit queue on.
  void OpenVfLoopedBack();
  // A 60-byte frame from VF 1's address to itself.
  static std::vector<std::uint8_t> FrameToItself();
  // Sends `frame` on the VF and receives into `received` what comes back
  // within 10 ms: the receive's status.
  HWL_STATUS SendAndReceive(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* received);
};

}  // namespace lan10g_test
