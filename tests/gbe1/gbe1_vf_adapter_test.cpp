// Virtual-function adapters: opening one opens its PF behind it; the VF's
// register window, units, counters, link polls and mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_virt.h"
#include "adapters/module0/gbe1_virt_ops.h"
#include "hwl.h"
#include "hwl_device.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace {

using gbe1_test::DeviceIdOfCode;

constexpr std::uint32_t kVfWindow = 0xF8000000;  // + 0x4000 per VF

class Gbe1VfAdapter : public gbe1_test::Gbe1Test {
 protected:
  void SetUp() override {
    Fit(DeviceIdOfCode(62));
    pf_key_ = Key();
  }
  void TearDown() override {
    CloseVfs();
    responder_.reset();
    gbe1_test::Gbe1Test::TearDown();
  }

  // VF n of the code-62 PF: device 16 + 2n of the PF's bus, its window in place.
  sim::Lan1gVf& FitVf(std::uint32_t n) {
    const std::uint32_t device = 16 + 2 * n;
    sim::PciFunction& function =
        machine_.pci().Add(bus_, device, 0, LAN1G_VENDOR_ID, DeviceIdOfCode(63));
    vfs_.push_back(std::make_unique<sim::Lan1gVf>(machine_.clock));
    sim::Lan1gVf& vf = *vfs_.back();
    vf.Attach(function);
    nic_->AttachVf(vf, n);
    machine_.pci().ConfigWrite(sim::Pci::Key(bus_, device, 0), 0x10, kVfWindow + n * 0x4000, 4);
    machine_.pci().ConfigWrite(sim::Pci::Key(bus_, device, 0), 0x04, 0x0006, 2);
    return vf;
  }

  // The VF location and device record the VF listing and device information give.
  HWL_STATUS OpenVf(std::uint32_t n, std::uint32_t flags, HwlAdapter** handle, std::uint32_t parent_word = ~0u) {
    HWL_DEVICE_LOCATION plain{};
    plain.packed = bus_ | (16 + 2 * n) << 8;
    HWL_DEVICE_LOCATION location{};
    if (HWL_STATUS status = HwlResolveDeviceLocation(&plain, &location); status != HWL_SUCCESS) return status;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&location);
    const std::uint32_t parent = parent_word == ~0u ? bus_ : parent_word;
    std::memcpy(bytes + GBE1_VF_PARENT_OFFSET, &parent, 4);
    bytes[HWL_LOCATION_VF_MODULE_OFFSET] = 0;
    bytes[HWL_LOCATION_VF_MODULE_OFFSET + 1] = 0;
    bytes[HWL_LOCATION_VF_FLAG_OFFSET] = 1;
    location.marker = HWL_OS_LOCATION_MARKER;
    HWL_DEVICE record{};
    record.marker = HWL_DEVICE_MARKER;
    record.vendor_id = LAN1G_VENDOR_ID;
    record.device_id = DeviceIdOfCode(63);
    record.base_class = 2;
    record.resource_count = 1;
    record.resources[0] = {.type = HWL_RESOURCE_MEMORY, .address = kVfWindow + n * 0x4000};
    record.location = location;
    return HwlInitializeAdapter(location, &record, handle, flags);
  }

  HwlAdapter* OpenedVf(std::uint32_t n, std::uint32_t flags = 0) {
    HwlAdapter* handle = nullptr;
    EXPECT_EQ(OpenVf(n, flags, &handle), HWL_SUCCESS);
    if (handle != nullptr) opened_.push_back(handle);
    return handle;
  }

  void CloseVfs() {
    for (HwlAdapter* handle : opened_) EXPECT_EQ(HwlReleaseAdapter(handle), HWL_SUCCESS);
    opened_.clear();
  }

  std::uint64_t Counter(HwlAdapter* vf, std::uint32_t index) {
    HwlGbe1Statistics block{};
    EXPECT_EQ(HwlGetStatistics(vf, &block, sizeof(block)), HWL_SUCCESS);
    return block.total[index];
  }

  std::uint32_t pf_key_ = 0;
  std::vector<std::unique_ptr<sim::Lan1gVf>> vfs_;
  std::vector<HwlAdapter*> opened_;
  std::unique_ptr<sim::MailboxResponder> responder_;
};

TEST_F(Gbe1VfAdapter, OpeningOpensThePfAndReleaseClosesIt) {
  FitVf(1);
  HwlAdapter* vf = OpenedVf(1);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->VirtualFunction, 1);
  EXPECT_EQ(vf->VirtualFunctionNumber, 1u);
  ASSERT_NE(vf->ParentAdapter, nullptr);
  EXPECT_EQ(Gbe1MacCode(vf), 63u);
  EXPECT_EQ(Gbe1MacCode(vf->ParentAdapter), 62u);
  EXPECT_EQ(HwlGetTxQueueCount(vf), 2u);
  EXPECT_EQ(HwlGetMsixBarSize(vf), 0x4000u);
  EXPECT_EQ(HwlGetModuleNumber(vf), 0);
  EXPECT_EQ(vf->Stopped, 1);
  CloseVfs();
  ExpectNothingHeld();  // the PF went with it
}

TEST_F(Gbe1VfAdapter, AFailedOpenLeavesNothing) {
  FitVf(0);
  HwlAdapter* handle = nullptr;
  // A parent word that names no function: the PF cannot open.
  EXPECT_NE(OpenVf(0, 0, &handle, 0x3F), HWL_SUCCESS);
  if (handle != nullptr) {
    EXPECT_EQ(handle->ModuleContext, nullptr);
    EXPECT_EQ(handle->RegisterWindow, 0u);
    EXPECT_EQ(handle->ParentAdapter, nullptr);
    (void)HwlReleaseAdapter(handle);  // what the generic layer still holds
  }
  ExpectNothingHeld();
}

TEST_F(Gbe1VfAdapter, RegisterWindow) {
  sim::Lan1gVf& model = FitVf(0);
  HwlAdapter* vf = OpenedVf(0);
  ASSERT_NE(vf, nullptr);
  model.Count(sim::lan1g_vf::kPacketsReceived, 7);
  HwlSetDebugMask(0x6);
  (void)TakeTrace();
  auto warnings = [this] {
    std::vector<std::string> found;
    for (const std::string& line : TakeTrace()) {
      if (line.find("illegal register") != std::string::npos) found.push_back(line);
    }
    return found;
  };
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(vf, 0x0F10, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(HwlReadMacRegister32(vf, 0x0100, &value), HWL_SUCCESS);
  EXPECT_EQ(warnings(), std::vector<std::string>{"00000002 Read of illegal register offset 0x00100\n"});
  value = 0xAAAA;
  EXPECT_EQ(HwlReadMacRegister32(vf, 0x4000, &value), status::kInvalidMacRegister);
  EXPECT_EQ(value, 0xAAAAu);
  EXPECT_EQ(HwlWriteMacRegister32(vf, 0x4000, 1), status::kInvalidMacRegister);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"00000002 Read of illegal register offset 0x04000\n",
                                                  "00000004 Write of illegal register offset 0x04000\n"}));
  HwlSetDebugMask(0);
  for (std::uint32_t offset : {0x00000u, 0x0083Fu, 0x02818u, 0x0393Cu}) {
    EXPECT_TRUE(_HwlGbe1VirtIsRegisterAllowed(vf, offset)) << std::hex << offset;
  }
  for (std::uint32_t offset : {0x00100u, 0x00840u, 0x0281Cu, 0x03FFCu, 0x4000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(_HwlGbe1VirtIsRegisterAllowed(vf, offset)) << std::hex << offset;
  }
}

TEST_F(Gbe1VfAdapter, CountersWrapAndResetTakesABaseline) {
  sim::Lan1gVf& model = FitVf(0);
  HwlAdapter* vf = OpenedVf(0);
  ASSERT_NE(vf, nullptr);
  model.Count(sim::lan1g_vf::kPacketsTransmitted, 0xFFFFFFF0);
  const std::uint64_t before = Counter(vf, 29);
  EXPECT_EQ(before, 0xFFFFFFF0u);
  model.Count(sim::lan1g_vf::kPacketsTransmitted, 0x20);  // reads 0x10
  EXPECT_EQ(Counter(vf, 29) - before, 0x20u);
  EXPECT_EQ(Counter(vf, 43), 0x100000010u);

  // Too small a buffer: refused, but the counts moved on.
  model.Count(sim::lan1g_vf::kOctetsReceived, 600);
  std::array<std::uint8_t, 600> small{};
  EXPECT_EQ(HwlGetStatistics(vf, small.data(), small.size()), status::kNotEnoughSpace);
  EXPECT_EQ(vf->VfWrapCounts[1], 1u);
  EXPECT_EQ(Counter(vf, 30), 600u);

  EXPECT_EQ(HwlResetStatistics(vf), HWL_SUCCESS);
  EXPECT_EQ(Counter(vf, 29), 0u);
  EXPECT_EQ(Counter(vf, 30), 0u);
  model.Count(sim::lan1g_vf::kPacketsTransmitted, 5);
  model.Count(sim::lan1g_vf::kMulticastReceived, 2);
  EXPECT_EQ(Counter(vf, 29), 5u);
  EXPECT_EQ(Counter(vf, 43), 5u);
  EXPECT_EQ(Counter(vf, 28), 2u);
}

TEST_F(Gbe1VfAdapter, StartByInitFlags) {
  struct Case {
    std::uint32_t flags;
    bool rings;
    bool hardware;
  };
  for (const Case& c : {Case{0x80000000, true, false}, Case{0x01000000, false, true}, Case{0, false, false},
                        Case{0x81000000, true, true}}) {
    SCOPED_TRACE(c.flags);
    if (vfs_.empty()) FitVf(0);
    HwlAdapter* vf = OpenedVf(0, c.flags);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(HwlStartAdapter(vf), HWL_SUCCESS);
    EXPECT_EQ(vf->Stopped, 0);
    const HwlGbe1ModuleContext* context = Gbe1Context(vf);
    EXPECT_EQ(context->rx_queues[0].ring != nullptr, c.rings);
    EXPECT_EQ(context->tx_queues[0].ring != nullptr, c.rings);
    if (c.rings) {
      EXPECT_EQ(context->rx_queues[0].descriptor_type, 1u);
    }
    EXPECT_EQ(vf->HardwareInitialized != 0, c.hardware);
    EXPECT_EQ(HwlStopAdapter(vf), HWL_SUCCESS);
    EXPECT_EQ(vf->Stopped, 1);
    CloseVfs();
  }
  ExpectNothingHeld();
}

// A PF and a VF start and stop on one path; what tells them apart is the
// VF's entry traces, its name in the start's failures, and its stop going
// through its table, whose unit switches call their callbacks.
TEST_F(Gbe1VfAdapter, StartAndStopTellThePfFromTheVf) {
  struct Case {
    bool vf;
    const char* entries;  // the traces of the start and of the stop it runs first
    const char* failure;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {false, "", "HwlGbe1StartAdapter failed to allocate TX resources\n", {}},
      {true, "_HwlGbe1VirtStartAdapter: Begin _HwlGbe1VirtStopAdapter: Begin ",
       "HwlGbe1VirtStartAdapter failed to allocate TX resources\n", {"transmit", "receive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vf);
    HwlAdapter* handle = nullptr;
    if (c.vf) {
      FitVf(0);
      handle = OpenedVf(0, 0x81000000);
    } else {
      Open(GBE1_INIT_TXRX | GBE1_INIT_CLAIMED);
      handle = adapter_;
    }
    ASSERT_NE(handle, nullptr);
    std::vector<std::string> events;
    const auto transmit = [](void* seen) { static_cast<std::vector<std::string>*>(seen)->push_back("transmit"); };
    const auto receive = [](void* seen) { static_cast<std::vector<std::string>*>(seen)->push_back("receive"); };
    ASSERT_EQ(HwlRegisterEventCallback(handle, transmit, HWL_EVENT_TRANSMIT_UNIT, &events), HWL_SUCCESS);
    ASSERT_EQ(HwlRegisterEventCallback(handle, receive, HWL_EVENT_RECEIVE_UNIT, &events), HWL_SUCCESS);
    HwlSetDebugMask(GBE1_TRACE_ENTRY | GBE1_TRACE_START);
    TakeTrace();
    machine_.dma.fail_nth = 1;
    EXPECT_EQ(HwlStartAdapter(handle), 0xC86A2013u);
    machine_.dma.fail_nth = 0;
    HwlSetDebugMask(0);
    std::string trace;
    for (const std::string& line : TakeTrace()) trace += line.substr(9);
    EXPECT_EQ(trace.rfind(std::string(c.entries) + "Stopping the transmit unit", 0), 0u) << trace;
    EXPECT_NE(trace.find(c.failure), std::string::npos) << trace;
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(handle->Stopped, 1);
    CloseVfs();
    Close();
  }
  ExpectNothingHeld();
}

TEST_F(Gbe1VfAdapter, ReceiveUnitHandsTheRingOverAndGatesThePf) {
  sim::Lan1gVf& model = FitVf(1);
  HwlAdapter* vf = OpenedVf(1, 0x80000000);
  ASSERT_NE(vf, nullptr);
  ASSERT_EQ(HwlStartAdapter(vf), HWL_SUCCESS);
  const std::uint32_t descriptors = Gbe1Context(vf)->rx_queues[0].descriptor_count;
  ASSERT_NE(descriptors, 0u);
  EXPECT_EQ(HwlSetReceiveUnit(vf, 1), HWL_SUCCESS);
  EXPECT_EQ(model.registers.Value(0x2810), 0u);
  EXPECT_EQ(model.registers.Value(0x2818), descriptors - 1);
  EXPECT_TRUE(HwlIsQueueEnabled(vf, 0, 0));
  EXPECT_FALSE(HwlIsQueueEnabled(vf, 2, 0));
  EXPECT_EQ(Register(0x0C8C) & 0x2, 0x2u);
  EXPECT_EQ(Register(0x0100) & 0x801A, 0x801Au);
  EXPECT_EQ(HwlSetTransmitUnit(vf, 1), HWL_SUCCESS);
  EXPECT_TRUE(HwlIsQueueEnabled(vf, 0, 1));
  EXPECT_EQ(Register(0x0C90) & 0x2, 0x2u);
  EXPECT_EQ(Register(0x0400) & 0x2, 0x2u);
  EXPECT_EQ(HwlStopAdapter(vf), HWL_SUCCESS);
  EXPECT_FALSE(HwlIsQueueEnabled(vf, 0, 0));
  EXPECT_FALSE(HwlIsQueueEnabled(vf, 0, 1));
}

// A frame from VF 1 to its own address leaves through its PF's port, comes
// back through the PF's MAC loopback, is sorted to VF 1 by its pool bit and
// counted in the VF's statistics both ways.
TEST_F(Gbe1VfAdapter, AFrameComesBackThroughThePfsLoopback) {
  FitVf(1);
  HwlAdapter* vf = OpenedVf(1, 0x80000000);
  ASSERT_NE(vf, nullptr);
  HwlAdapter* pf = vf->ParentAdapter;
  ASSERT_NE(pf, nullptr);
  ASSERT_EQ(HwlStartAdapter(pf), HWL_SUCCESS);
  ASSERT_EQ(HwlStartAdapter(vf), HWL_SUCCESS);
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  ASSERT_EQ(HwlGetLinkSettings(pf, &settings), HWL_SUCCESS);
  settings.LoopbackMode = 1;
  (void)HwlResetLink(pf, &settings, nullptr);  // no link yet is fine: the MAC loops regardless

  // Receive-address entry 1 as the enabling leaves it: VF 1's address, pool bit 19.
  std::array<std::uint8_t, 6> address{};
  ASSERT_EQ(HwlReadAdapterMacAddress(pf, address.data()), HWL_SUCCESS);
  address[2] = static_cast<std::uint8_t>(address[2] + 1);
  ASSERT_EQ(HwlWriteMacRegister32(pf, 0x5408, address[0] | address[1] << 8 | address[2] << 16 |
                                                  static_cast<std::uint32_t>(address[3]) << 24),
            HWL_SUCCESS);
  ASSERT_EQ(HwlWriteMacRegister32(pf, 0x540C, 0x80000000u | 1u << 19 | address[4] | address[5] << 8), HWL_SUCCESS);
  std::array<std::uint8_t, 6> own{};
  ASSERT_EQ(HwlReadAdapterMacAddress(vf, own.data()), HWL_SUCCESS);
  EXPECT_EQ(own, address);

  ASSERT_EQ(HwlSetTransmitUnit(vf, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(vf, 1), HWL_SUCCESS);
  std::vector<std::uint8_t> frame(60);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 5 + 1);
  std::copy(own.begin(), own.end(), frame.begin());
  std::copy(own.begin(), own.end(), frame.begin() + 6);
  ASSERT_EQ(HwlTransmitDataAndWait(vf, frame.data(), 60, 2, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(0x4000);
  auto length = static_cast<std::uint32_t>(back.size());
  ASSERT_EQ(HwlReceiveData(vf, back.data(), &length, nullptr), HWL_SUCCESS);
  back.resize(length);
  EXPECT_EQ(back, frame);
  EXPECT_EQ(Counter(vf, 42), 1u) << "packets received";
  EXPECT_EQ(Counter(vf, 43), 1u) << "packets transmitted";
  EXPECT_EQ(Counter(vf, 40), 60u) << "octets received";
  EXPECT_EQ(Counter(vf, 41), 60u) << "octets transmitted";
}

TEST_F(Gbe1VfAdapter, EachVfPollsItsOwnLink) {
  FitVf(0);
  FitVf(1);
  HwlAdapter* a = OpenedVf(0);
  HwlAdapter* b = OpenedVf(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  nic_->registers.Write(0x0000, 0x40, 4);  // the PF's link up (set link up, the fiber partner there)
  EXPECT_FALSE(HwlHasLinkStateChanged(a));  // up, as first remembered
  nic_->partner.signal = false;             // the PF's link goes, and both VFs' with it
  EXPECT_TRUE(HwlHasLinkStateChanged(a));
  EXPECT_FALSE(HwlHasLinkStateChanged(a));
  EXPECT_TRUE(HwlHasLinkStateChanged(b));  // a's poll did not take b's change
}

// The PF's indirect window onto a VF: index (with the VF's number and the
// access bit), data, then the index cleared, in that order.
TEST_F(Gbe1VfAdapter, IndirectWindowGoesThroughThePf) {
  FitVf(1);
  HwlAdapter* vf = OpenedVf(1);
  ASSERT_NE(vf, nullptr);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlGbe1VirtWriteIndirect(vf, 5, 0xABCD), HWL_SUCCESS);
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlGbe1VirtReadIndirect(vf, 6, &value), HWL_SUCCESS);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> window;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    if (access.offset == 0x5B88 || (access.offset == 0x5B8C && access.write)) {
      window.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
    }
  }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {0x5B88, 0x80010014}, {0x5B8C, 0xABCD}, {0x5B88, 0}, {0x5B88, 0x80010018}, {0x5B88, 0}};
  EXPECT_EQ(window, expected);
  EXPECT_EQ(_HwlGbe1VirtReadIndirect(vf, 6, nullptr), HWL_SUCCESS);  // nothing to fill, nothing done
}

TEST_F(Gbe1VfAdapter, Mailbox) {
  FitVf(0);
  HwlAdapter* vf = OpenedVf(0);
  ASSERT_NE(vf, nullptr);
  std::array<std::uint32_t, 17> message{};
  message[0] = 16u << 16;
  const std::uint64_t start = machine_.clock.NowMicroseconds();
  EXPECT_EQ(HwlReceiveMailboxMessage(vf, message.data()), status::kTimeoutError);
  const std::uint64_t waited = machine_.clock.NowMicroseconds() - start;
  EXPECT_GE(waited, 501000u);
  EXPECT_LT(waited, 520000u);

  // Nobody acknowledges: a timeout after the words went over.
  std::array<std::uint32_t, 3> hello = {2u << 16, 0x0000CAFE, 0x12345678};
  EXPECT_EQ(HwlSendMailboxMessage(vf, hello.data()), status::kTimeoutError);
  EXPECT_EQ(nic_->mailbox->Words(0)[0], 0x0000CAFEu);
  EXPECT_EQ(nic_->mailbox->Words(0)[1], 0x12345678u);

  // A PF that takes the message acknowledges it.
  nic_->mailbox->PfAcknowledge(0);
  responder_ = std::make_unique<sim::MailboxResponder>(
      machine_.clock, *nic_->mailbox, sim::MailboxPfScript{.refuse_before_reset = false});
  hello[1] = 0x0000BEEF;
  EXPECT_EQ(HwlSendMailboxMessage(vf, hello.data()), HWL_SUCCESS);
  EXPECT_EQ(nic_->mailbox->counters().vf_messages, 2u);

  // Too long for the mailbox: refused before anything moves.
  std::array<std::uint32_t, 18> long_message{};
  long_message[0] = 17u << 16;
  EXPECT_EQ(HwlSendMailboxMessage(vf, long_message.data()), status::kTimeoutError);
  EXPECT_EQ(nic_->mailbox->counters().vf_messages, 2u);
}

}  // namespace
