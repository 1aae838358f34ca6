// A virtual function opened as an adapter: it opens its parent behind it
// and reaches its registers through the parent's window, translated once
// with its own number; a failed open leaves nothing, a release closes the
// parent last.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_virt_adapter.h"
#include "adapters/module3/lan10g_virt_ops.h"
#include "hwl.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/lan10g_names.h"
#include "support/lan10g_vf_fixture.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kInitHardware = 0x01000000;  // one of bits 24-30: the start resets the VF
// VF 1's address as the parent's enabling stores it: receive address entry 2.
constexpr std::uint32_t kVfOneAddress = sim::lan10g::ReceiveAddress(2);

TEST_F(Lan10gVfAdapter, OpenHoldsTheParentAndBorrowsItsWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1));
  EXPECT_EQ(vf_->VirtualFunction, 1);
  EXPECT_EQ(vf_->VirtualFunctionNumber, 17u);  // slot code: VF 1 of offset 0x180, stride 2
  EXPECT_EQ(Lan10gVfNumber(vf_), 1u);
  EXPECT_EQ(vf_->MacType, 0x30064u);
  ASSERT_NE(vf_->ParentAdapter, nullptr);
  EXPECT_EQ(vf_->ParentAdapter->MacType, 0x30002u);
  EXPECT_EQ(vf_->ParentAdapter->InitFlags, 0u);
  EXPECT_EQ(vf_->ParentLocation.packed & 0xFFFF, Location().packed & 0xFFFF);
  EXPECT_EQ(vf_->RegisterWindow, vf_->ParentAdapter->RegisterWindow);
  EXPECT_EQ(vf_->RegisterWindowPhysical, vf_->ParentAdapter->RegisterWindowPhysical);
  EXPECT_EQ(vf_->Stopped, 1);
  EXPECT_EQ(vf_context_->Hw.is_stopped, 1);
  EXPECT_EQ(vf_context_->Hw.adapter, vf_);
  EXPECT_EQ(vf_context_->Hw.mac.type, lan10g_mac_velnik_vf);
  EXPECT_EQ(vf_context_->VfLinkUp, 1);
  EXPECT_EQ(HwlGetTxQueueCount(vf_), 1u);
  EXPECT_EQ(HwlGetRxQueueCount(vf_), 1u);
  EXPECT_NE(vf_context_->TxQueues, nullptr);
  EXPECT_NE(vf_context_->RxQueues, nullptr);
  EXPECT_EQ(vf_->MaxPacketSize, std::min<std::uint32_t>(HwlGetMaximumDmaAllocationSize(), 0x4000));
  EXPECT_EQ(machine_.memory.mappings.size(), 2u) << "the parent's register and MSI-X windows, none of the VF's";
  CloseVf();
  ExpectNothingHeld();  // the parent went with it
}

// Each VF register, written at the VF's own offset, lands where the VF's
// own window shows it; a second translation would reach another VF's or
// another block's register.
TEST_F(Lan10gVfAdapter, RegistersTranslatedOnceWithTheVfsNumber) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1));
  sim::Lan10gVf* model = VfModel(1);
  ASSERT_NE(model, nullptr);
  struct Row {
    const char* name;
    std::uint32_t offset;
    std::uint32_t value;
  };
  const Row rows[] = {
      {"receive ring base", 0x1000, 0x12345000}, {"receive ring length", 0x1008, 0x800},
      {"transmit ring base", 0x2000, 0x0ABCD000}, {"transmit ring length", 0x2008, 0x400},
      {"transmit head write-back", 0x2038, 0x5550},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(HwlWriteMacRegister32(vf_, row.offset, row.value), HWL_SUCCESS);
    EXPECT_EQ(model->registers.Read(row.offset, 4), row.value);
    std::uint32_t value = 0;
    ASSERT_EQ(HwlReadMacRegister32(vf_, row.offset, &value), HWL_SUCCESS);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(VfModel(0)->registers.Read(row.offset, 4), 0u) << "VF 0's register";
  }

  // A number past the parent's last VF has no registers there: the parent's
  // own control register stays untouched.
  const std::uint32_t control = Register(0x0000);
  vf_->VirtualFunctionNumber = 5;
  EXPECT_EQ(HwlWriteMacRegister32(vf_, 0x0000, 0x04000000), status::kInvalidMacRegister);
  std::uint32_t value = 0xAAAA;
  EXPECT_EQ(HwlReadMacRegister32(vf_, 0x0000, &value), status::kInvalidMacRegister);
  EXPECT_EQ(value, 0xAAAAu);
  EXPECT_EQ(Register(0x0000), control);
  vf_->VirtualFunctionNumber = 17;
}

// Every allocation of the open that can fail leaves nothing of the VF's or
// the parent's but the library's own record, which the caller releases.
TEST_F(Lan10gVfAdapter, AFailedOpenLeavesNothing) {
  machine_.allocations.requests.clear();
  ASSERT_NO_FATAL_FAILURE(OpenVf(1));
  const std::vector<std::size_t> requests = machine_.allocations.requests;
  CloseVf();
  const auto first = [&](std::size_t size) {
    return static_cast<int>(std::find(requests.begin(), requests.end(), size) - requests.begin()) + 1;
  };
  const auto last = [&](std::size_t size) {
    return static_cast<int>(requests.rend() - std::find(requests.rbegin(), requests.rend(), size));
  };
  struct Case {
    const char* name;
    int nth;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"the VF's context", first(sizeof(Lan10gAdapterContext)), status::kResourceAllocationFailed},
      {"the parent's context", last(sizeof(Lan10gAdapterContext)), status::kResourceAllocationFailed},
      {"the MAC type's scratch", last(sizeof(lan10g_hw)), status::kAdapterInitializationFailed},
      {"the transmit queue records", last(sizeof(Lan10gTxQueue)) - 1, status::kResourceAllocationFailed},
      {"the receive queue records", last(sizeof(Lan10gRxQueue)), status::kResourceAllocationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.nth, 0);
    ASSERT_LE(c.nth, static_cast<int>(requests.size()));
    const std::size_t live = machine_.allocations.live.size();
    machine_.allocations.fail_nth = c.nth;
    HwlAdapter* handle = nullptr;
    EXPECT_EQ(HwlInitializeAdapter(VfLocation(1), nullptr, &handle, 0), c.status);
    machine_.allocations.fail_nth = 0;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->ModuleContext, nullptr);
    EXPECT_EQ(handle->ParentAdapter, nullptr);
    EXPECT_EQ(handle->RegisterWindow, 0u);
    EXPECT_EQ(handle->Operations.ReadMacRegister32, nullptr) << "no operation reaches the freed context";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << "the parent's windows went with it";
    EXPECT_EQ(machine_.allocations.live.size(), live + 2) << "the library's record and its extension table";
    EXPECT_EQ(HwlReleaseAdapter(handle), HWL_SUCCESS);
    ExpectNothingHeld();
  }
}

// A start stops first, resets the VF through its parent's mailbox when bits
// 24-30 ask for it, opens the parent's pool drops, and with bit 31 takes
// rings of advanced descriptors and programs them in the VF's own
// registers; a second start does nothing; a reset starts again from a new
// handshake; the release stops the VF before the parent goes.
TEST_F(Lan10gVfAdapter, StartStopResetAndRelease) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1, kOwned | kInitHardware));
  // VF 1's address, as the parent's enabling stores it in entry 2.
  ASSERT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, kVfOneAddress, 0x00211B02), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, kVfOneAddress + 4, 0x80001100), HWL_SUCCESS);
  HwlSetDebugMask(LAN10G_TRACE_INIT);
  (void)TakeTrace();
  ASSERT_EQ(HwlStartAdapter(vf_), HWL_SUCCESS);
  EXPECT_EQ(vf_->Stopped, 0);
  EXPECT_EQ(vf_->HardwareInitialized, 1);
  EXPECT_EQ(nic_->vf_resets(1), 1u);
  EXPECT_EQ(nic_->vf_resets(0), 0u) << "the reset reached VF 1's own control register";
  const std::uint8_t address[6] = {0x02, 0x1B, 0x21, 0x00, 0x00, 0x11};
  EXPECT_TRUE(std::equal(address, address + 6, vf_context_->Hw.mac.permanent_addr));
  for (const std::uint32_t offset : {0x51E0u, 0x51E4u, 0x8110u, 0x8114u}) {
    EXPECT_EQ(Register(offset), 0xFFFFFFFFu) << std::hex << offset;
  }
  const Lan10gTxQueue& tx = vf_context_->TxQueues[0];
  const Lan10gRxQueue& rx = vf_context_->RxQueues[0];
  ASSERT_NE(tx.Ring, nullptr);
  ASSERT_NE(rx.Ring, nullptr);
  EXPECT_EQ(tx.DescriptorType, 1u);
  EXPECT_EQ(rx.DescriptorType, 1u);
  EXPECT_EQ(VfRegister(0x1000), static_cast<std::uint32_t>(rx.RingPhysical));
  EXPECT_EQ(VfRegister(0x1008), rx.DescriptorCount * 16);
  EXPECT_EQ(VfRegister(0x1018), rx.DescriptorCount - 1);
  EXPECT_NE(VfRegister(0x1028) & 0x02000000, 0u) << "receive queue enabled";
  EXPECT_EQ(VfRegister(0x2000), static_cast<std::uint32_t>(tx.RingPhysical));
  EXPECT_EQ(VfRegister(0x2008), tx.DescriptorCount * 16);
  EXPECT_EQ(rx.TailRegister, 0x1018u);
  EXPECT_EQ(tx.TailRegister, 0x2018u);
  EXPECT_EQ(Register(0xF004) & 0x19000000, 0x19000000u) << "VF 1's pool options";
  EXPECT_EQ(Register(0xF000) & 0x19000000, 0u) << "the parent's pool untouched";
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("Setting up tx/rx defaults by writing to several tx and rx registers\n") != std::string::npos;
  }));

  ASSERT_EQ(HwlStartAdapter(vf_), HWL_SUCCESS);
  EXPECT_EQ(nic_->vf_resets(1), 1u) << "a second start does nothing";

  {
    // The stop's settling wait, at its figure once.
    gLan10gModulePolls.VfStopSettleMs = polls_.saved().VfStopSettleMs;
    const std::uint64_t before = Milliseconds();
    ASSERT_EQ(HwlStopAdapter(vf_), HWL_SUCCESS);
    EXPECT_EQ(Milliseconds() - before, 500u);
    gLan10gModulePolls.VfStopSettleMs = 1;
  }
  EXPECT_EQ(vf_->Stopped, 1);

  ASSERT_EQ(HwlResetAdapter(vf_), HWL_SUCCESS);
  EXPECT_EQ(vf_->Stopped, 0);
  EXPECT_EQ(vf_->HardwareInitialized, 1);
  EXPECT_EQ(nic_->vf_resets(1), 2u) << "a reset shakes hands again";
  HwlSetDebugMask(0);

  CloseVf();
  ExpectNothingHeld();
}

// The handshake's answers: the parent's reply gives the address, a refusal
// "Invalid MAC register", a reset indication that never clears "Timeout
// Error"; a start that meets a failure answers it and leaves the VF
// stopped and its hardware uninitialised.
TEST_F(Lan10gVfAdapter, ResetHandshake) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1, kInitHardware));
  ASSERT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, kVfOneAddress, 0x00211B02), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, kVfOneAddress + 4, 0x80001100), HWL_SUCCESS);
  struct Case {
    const char* name;
    std::function<void(sim::MailboxResponder&)> parent;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {"accepted", [](sim::MailboxResponder&) {}, HWL_SUCCESS},
      {"refused",
       [](sim::MailboxResponder& parent) {
         parent.script.answers = {{.kind = 1, .answer = sim::MailboxAnswer::kRefuse}};
       },
       status::kInvalidMacRegister},
      {"resetting for good", [](sim::MailboxResponder& parent) { parent.ResetPf(std::nullopt); },
       status::kTimeoutError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.parent(Parent());
    std::fill(std::begin(vf_context_->Hw.mac.permanent_addr), std::end(vf_context_->Hw.mac.permanent_addr), 0);
    const std::uint64_t before = Milliseconds();
    EXPECT_EQ(_HwlLan10gVirtReset(vf_), c.status);
    EXPECT_LT(Milliseconds() - before, 50u) << "no wait at its full length";
    EXPECT_EQ(vf_context_->Hw.mac.permanent_addr[5], c.status == HWL_SUCCESS ? 0x11 : 0);

    vf_->HardwareInitialized = 0;
    vf_->Stopped = 1;
    EXPECT_EQ(HwlStartAdapter(vf_), c.status);
    EXPECT_EQ(vf_->HardwareInitialized, c.status == HWL_SUCCESS ? 1 : 0);
    EXPECT_EQ(vf_->Stopped, c.status == HWL_SUCCESS ? 0 : 1);
  }
}

// Frames on a VF's rings: the tail writes land in the VF's own registers,
// and the VF counts its frames' packets and bytes in its statistics (its
// parent's registers count the parent's). The receive takes a descriptor
// the device wrote back.
TEST_F(Lan10gVfAdapter, FramesMoveTheVfsTailsAndCounts) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(1, kOwned));
  ASSERT_EQ(HwlStartAdapter(vf_), HWL_SUCCESS);
  const std::uint64_t* counters = vf_context_->Statistics;
  std::vector<std::uint8_t> frame(60, 0x5A);
  for (std::uint32_t n = 1; n <= 2; ++n) {
    std::uint32_t flags = 1;
    ASSERT_EQ(HwlTransmitData(vf_, frame.data(), static_cast<std::uint32_t>(frame.size()), &flags), HWL_SUCCESS);
    EXPECT_EQ(VfRegister(0x2018), n) << "the VF's transmit tail";
  }
  EXPECT_EQ(counters[61], 2u);
  EXPECT_EQ(counters[63], 120u);

  const Lan10gRxQueue& rx = vf_context_->RxQueues[0];
  ASSERT_NE(rx.Ring, nullptr);
  // Descriptor 0 written back: done and end of packet, 64 bytes.
  const std::uint32_t written_back[4] = {0, 0, 0x3, 64};
  ASSERT_EQ(HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(rx.Ring), written_back, sizeof(written_back)),
            reinterpret_cast<HWL_DEVICE_ADDRESS>(rx.Ring));
  std::vector<std::uint8_t> buffer(2048);
  std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(vf_, buffer.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(VfRegister(0x1018), 0u) << "the recycled descriptor handed back through the VF's tail";
  EXPECT_EQ(rx.NextToClean, 1u);
  EXPECT_EQ(counters[58], 1u);
  EXPECT_EQ(counters[62], 64u);
  EXPECT_EQ(counters[79], 64u);
  EXPECT_EQ(HwlReceiveData(vf_, buffer.data(), &length, &flags), status::kResourceIsUnavailable);
  EXPECT_EQ(counters[58], 1u) << "nothing received, nothing counted";
}

// A frame the VF sends to its own address goes out on its parent's port,
// comes back through the parent's MAC loopback and, by its address's pool,
// into the VF's receive queue.
TEST_F(Lan10gVfAdapter, FrameRoundTripsThroughTheParentsLoopback) {
  ASSERT_NO_FATAL_FAILURE(OpenVfLoopedBack());
  const std::vector<std::uint8_t> frame = FrameToItself();
  std::vector<std::uint8_t> received;
  ASSERT_EQ(SendAndReceive(frame, &received), HWL_SUCCESS);
  ASSERT_GE(received.size(), frame.size());
  EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + 60), frame);
  EXPECT_EQ(vf_context_->Statistics[58], 1u);
  EXPECT_EQ(vf_context_->Statistics[61], 1u);
}

}  // namespace
}  // namespace lan10g_test
