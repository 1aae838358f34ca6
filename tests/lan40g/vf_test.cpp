// Virtual-function handles through the opened adapter's extension table:
// creation with and without an admin queue, the per-VF registers the PF
// programs and never the receive tail, a queue the VF's own context drives,
// another length, shutdown and release, the entries without an operation,
// and every failure (allocations, rings, indexes past the register tables)
// answered with nothing left behind and no register written.
#include "adapters/module5/lan40g_vf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan40g/lan40g_adminq.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using sim::lan40g::kVfQueueBase;
using sim::lan40g::VfQueue;

constexpr std::uint32_t kVf = 3;
constexpr std::uint32_t kEnable = 0x80000000;
constexpr std::uint16_t kVfDeviceId = 0x5980;
// The per-VF register tables, from the first to the end of the last.
constexpr std::uint32_t kVfAreaStart = kVfQueueBase.send_base_low;
constexpr std::uint32_t kVfAreaEnd = kVfQueueBase.receive_tail + 4 * 256;

using Write = std::pair<std::uint32_t, std::uint32_t>;  // offset, value

class Lan40gVf : public Lan40gControllerTest {
 protected:
  // A PF whose model has queues behind VFs 0-3, opened; the register log
  // on from here.
  void OpenPf(const std::function<void(sim::Lan40g&)>& prepare = {}) {
    Fit([&](sim::Lan40g& nic) {
      nic.vf_admin_queues = kVf + 1;
      if (prepare) prepare(nic);
    });
    Open();
    nic_->registers.log.logging = true;
  }

  template <typename Operation>
  Operation Entry(std::uint32_t entry) const {
    return reinterpret_cast<Operation>(adapter_->ExtensionTable[entry]);
  }
  HWL_STATUS Create(std::uint32_t vf, Lan40gVfAdapter** handle, std::uint8_t admin_queue = 1) const {
    return Entry<Lan40gVfInitializeAdapterOperation>(LAN40G_VF_INITIALIZE_ADAPTER)(adapter_, vf, handle, admin_queue);
  }
  HWL_STATUS Release(Lan40gVfAdapter* vf) const {
    return Entry<Lan40gVfReleaseAdapterOperation>(LAN40G_VF_RELEASE_ADAPTER)(vf);
  }
  HWL_STATUS InitializeQueue(Lan40gVfAdapter* vf, std::uint16_t entries) const {
    return Entry<Lan40gVfInitializeAdminQueueOperation>(LAN40G_VF_INITIALIZE_ADMIN_QUEUE)(vf, entries);
  }
  HWL_STATUS ShutdownQueue(Lan40gVfAdapter* vf) const {
    return Entry<Lan40gVfShutdownAdminQueueOperation>(LAN40G_VF_SHUTDOWN_ADMIN_QUEUE)(vf);
  }

  // Writes into the per-VF register tables since the last call, in order.
  std::vector<Write> TakeVfWrites() {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset >= kVfAreaStart && access.offset < kVfAreaEnd) {
        writes.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
      }
    }
    nic_->registers.log.clear();
    return writes;
  }
  // What programming VF n's rings at `entries` writes, for the rings `hw` holds.
  static std::vector<Write> Programmed(std::uint32_t vf, const lan40g_hw& hw, std::uint32_t entries) {
    const sim::AdminQueueRegisters set = VfQueue(vf);
    return {{set.send_base_high, static_cast<std::uint32_t>(hw.asq.ring.pa >> 32)},
            {set.send_base_low, static_cast<std::uint32_t>(hw.asq.ring.pa)},
            {set.send_length, entries | kEnable},
            {set.receive_base_high, static_cast<std::uint32_t>(hw.arq.ring.pa >> 32)},
            {set.receive_base_low, static_cast<std::uint32_t>(hw.arq.ring.pa)},
            {set.receive_length, entries | kEnable}};
  }
  static std::vector<Write> Disabled(std::uint32_t vf) {
    return {{VfQueue(vf).send_length, 0}, {VfQueue(vf).receive_length, 0}};
  }

  // Heap blocks and device memory blocks held now.
  std::pair<std::size_t, std::size_t> Held() const { return {machine_.allocations.live.size(), machine_.dma.live()}; }
};

// VF 3 created with the flag: its context as the PF's (window, vendor)
// with the VF's own identity, both rings of 100 entries programmed at
// + 12 and no receive tail; the VF's context drives the model's VF 3
// queue. Release takes the rings down and gives every block back.
TEST_F(Lan40gVf, Vf3WithTheFlagProgramsItsRingsAndReleaseGivesAllBack) {
  OpenPf();
  const auto held = Held();
  Lan40gVfAdapter* vf = nullptr;
  ASSERT_EQ(Create(kVf, &vf), HWL_SUCCESS);
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(vf->Adapter, adapter_);
  const Lan40gVfHw& vf_hw = *vf->VfHw;
  const lan40g_hw& hw = vf_hw.Hw;
  EXPECT_EQ(vf_hw.VfIndex, kVf);
  EXPECT_EQ(vf_hw.AdminQueueUp, 1);
  EXPECT_EQ(hw.hw_addr, adapter_->RegisterWindow);
  EXPECT_EQ(hw.adapter, adapter_);
  EXPECT_EQ(hw.adapter_stopped, 1);
  EXPECT_EQ(hw.device_id, kVfDeviceId);
  EXPECT_EQ(hw.vendor_id, adapter_->VendorId);
  EXPECT_EQ(hw.get_link_info, 1);
  EXPECT_EQ(hw.debug_mask, 0xFFFFFFFFu);
  EXPECT_EQ(hw.mac_type, LAN40G_MAC_VF);
  EXPECT_EQ(hw.asq_buf_size, 4096);
  EXPECT_EQ(hw.arq_buf_size, 4096);
  EXPECT_EQ(hw.num_asq_entries, LAN40G_VF_ADMIN_QUEUE_ENTRIES);
  EXPECT_EQ(hw.subsystem_device_id, 0) << "the rest zero";
  EXPECT_EQ(TakeVfWrites(), Programmed(kVf, hw, 100));
  EXPECT_EQ(VfQueue(kVf).send_length, 0x8180Cu);
  EXPECT_EQ(VfQueue(kVf).receive_base_low, 0x80C0Cu);
  EXPECT_TRUE(nic_->vf_queue(kVf)->Running());
  EXPECT_FALSE(nic_->vf_queue(kVf - 1)->Running());

  // The VF's context sends on its own queue: the PF's firmware sees nothing.
  nic_->vf_queue(kVf)->Handle(0x0001, [](sim::AdminCommand&) { return std::uint16_t{0}; });
  nic_->vf_queue(kVf)->logging = true;
  (void)TakeOpcodes(AlternateQueue());
  lan40g_aq_descriptor desc;
  lan40g_fill_default_descriptor(&desc, 0x0001);
  EXPECT_EQ(lan40g_send_admin_command(&vf->VfHw->Hw, &desc, nullptr, 0, nullptr), LAN40G_SUCCESS);
  ASSERT_EQ(nic_->vf_queue(kVf)->log.size(), 1u);
  EXPECT_EQ(nic_->vf_queue(kVf)->log[0].opcode, 0x0001);
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());
  const std::vector<Write> sent = TakeVfWrites();
  EXPECT_EQ(sent, (std::vector<Write>{{VfQueue(kVf).send_tail, 1}})) << "the receive tail stays unwritten";

  EXPECT_EQ(Release(vf), HWL_SUCCESS);
  EXPECT_EQ(TakeVfWrites(), Disabled(kVf));
  EXPECT_FALSE(nic_->vf_queue(kVf)->Running());
  EXPECT_EQ(Held(), held);
}

// No queue without the flag, nor when the PF's own admin queue failed at
// the open; the creation still succeeds and nothing is written.
TEST_F(Lan40gVf, WithoutTheFlagOrThePfsAdmissionThereIsNoQueue) {
  struct Case {
    const char* name;
    std::uint8_t flag;
    bool pf_queue_fails;
  };
  for (const Case& c : {Case{"no flag", 0, false}, Case{"PF queue failed at the open", 1, true}}) {
    SCOPED_TRACE(c.name);
    OpenPf([&](sim::Lan40g& nic) {
      if (c.pf_queue_fails) nic.firmware().settings.api_major = 2;
    });
    ASSERT_EQ(context_->AdminQueueAllowed, c.pf_queue_fails ? 0 : 1);
    const auto held = Held();
    Lan40gVfAdapter* vf = nullptr;
    ASSERT_EQ(Create(kVf, &vf, c.flag), HWL_SUCCESS);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->VfHw->AdminQueueUp, 0);
    EXPECT_EQ(vf->VfHw->Hw.asq.count, 0);
    EXPECT_EQ(vf->VfHw->Hw.arq.count, 0);
    EXPECT_EQ(Release(vf), HWL_SUCCESS);
    EXPECT_EQ(TakeVfWrites(), std::vector<Write>{});
    EXPECT_EQ(Held(), held);
    Close();
  }
}

// Another length shuts the queue down and brings it up at that length; the
// same length while up is refused with nothing changed; a shutdown takes
// both rings down once, and a length of 0 is refused.
TEST_F(Lan40gVf, AnotherLengthStartsTheQueueAgainAndTheSameOneChangesNothing) {
  OpenPf();
  const auto held = Held();
  Lan40gVfAdapter* vf = nullptr;
  ASSERT_EQ(Create(kVf, &vf), HWL_SUCCESS);
  const lan40g_hw& hw = vf->VfHw->Hw;
  (void)TakeVfWrites();
  const std::uint64_t first_ring = hw.asq.ring.pa;

  EXPECT_EQ(InitializeQueue(vf, 100), status::kFailedToInitializeAdminQueue);
  EXPECT_EQ(TakeVfWrites(), std::vector<Write>{});
  EXPECT_EQ(hw.asq.ring.pa, first_ring);
  EXPECT_EQ(vf->VfHw->AdminQueueUp, 1);

  EXPECT_EQ(InitializeQueue(vf, 64), HWL_SUCCESS);
  std::vector<Write> expected = Disabled(kVf);
  for (const Write& write : Programmed(kVf, hw, 64)) expected.push_back(write);
  EXPECT_EQ(TakeVfWrites(), expected);
  EXPECT_EQ(hw.asq.count, 64);
  EXPECT_EQ(hw.arq.count, 64);
  EXPECT_EQ(vf->VfHw->AdminQueueUp, 1);

  EXPECT_EQ(ShutdownQueue(vf), HWL_SUCCESS);
  EXPECT_EQ(ShutdownQueue(vf), HWL_SUCCESS);
  EXPECT_EQ(TakeVfWrites(), Disabled(kVf)) << "once";
  EXPECT_EQ(vf->VfHw->AdminQueueUp, 0);
  EXPECT_EQ(InitializeQueue(vf, 0), status::kFailedToInitializeAdminQueue);
  EXPECT_EQ(TakeVfWrites(), std::vector<Write>{});
  EXPECT_EQ(Release(vf), HWL_SUCCESS);
  EXPECT_EQ(Held(), held);
}

// Entries 4-17 answer Not Implemented; 18 and 19 hold nothing.
TEST_F(Lan40gVf, EntriesPastTheFourOperationsAreNotImplemented) {
  OpenPf();
  for (std::uint32_t entry = LAN40G_VF_SHUTDOWN_ADMIN_QUEUE + 1; entry < LAN40G_VF_OPERATIONS; ++entry) {
    EXPECT_EQ(Entry<Lan40gVfNotImplementedOperation>(entry)(), status::kNotImplemented) << entry;
  }
  for (std::uint32_t entry = LAN40G_VF_OPERATIONS; entry < HWL_EXTENSION_COUNT; ++entry) {
    EXPECT_EQ(adapter_->ExtensionTable[entry], nullptr) << entry;
  }
}

// Each allocation of a creation with the flag failing: the handle's two
// answer Not enough space with their trace, the rings' Initialization
// Failed; no handle is handed out, no block is left, no length enabled.
TEST_F(Lan40gVf, EachFailedAllocationLeavesNothing) {
  struct Case {
    const char* name;
    int heap_nth;  // the nth heap request from the creation fails (0: none)
    int dma_nth;   // the nth device-memory request
    HWL_STATUS status;
    const char* traced;
  };
  const Case cases[] = {
      {"VF adapter", 1, 0, status::kNotEnoughSpace,
       "_HwlLan40g_VfInitializeAdapter: Unable to allocate memory for VF adapter"},
      {"VF interface", 2, 0, status::kNotEnoughSpace,
       "_HwlLan40g_VfInitializeAdapter: Unable to allocate memory for VF interface"},
      {"send ring", 0, 1, status::kInitializationFailed, nullptr},
      {"send options", 3, 0, status::kInitializationFailed, nullptr},
      {"a send buffer", 0, 50, status::kInitializationFailed, nullptr},
      {"receive ring", 0, 102, status::kInitializationFailed, nullptr},
      {"the last receive buffer", 0, 202, status::kInitializationFailed, nullptr},
  };
  OpenPf();
  WatchTrace();
  const auto held = Held();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.allocations.fail_nth = c.heap_nth;
    machine_.dma.fail_nth = c.dma_nth;
    const int refused = machine_.allocations.refused + machine_.dma.refused;
    Lan40gVfAdapter* vf = reinterpret_cast<Lan40gVfAdapter*>(0x1);
    EXPECT_EQ(Create(kVf, &vf), c.status);
    machine_.allocations.fail_nth = 0;
    machine_.dma.fail_nth = 0;
    EXPECT_EQ(machine_.allocations.refused + machine_.dma.refused, refused + 1) << "the fault was met";
    EXPECT_EQ(vf, nullptr);
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(Register(VfQueue(kVf).send_length) & kEnable, 0u);
    EXPECT_EQ(Register(VfQueue(kVf).receive_length) & kEnable, 0u);
    const std::vector<std::string> trace = TakeTrace();
    if (c.traced != nullptr) EXPECT_TRUE(Traced(trace, c.traced));
  }
}

// A ring that cannot be had leaves the queue down and answers
// Initialization Failed (not success with the queue marked up); the same
// request succeeds once memory is there.
TEST_F(Lan40gVf, ARingThatFailsLeavesTheQueueDown) {
  OpenPf();
  Lan40gVfAdapter* vf = nullptr;
  ASSERT_EQ(Create(kVf, &vf, 0), HWL_SUCCESS);
  const auto held = Held();
  for (const int nth : {1, 102}) {  // the send ring, the receive ring
    SCOPED_TRACE(nth);
    machine_.dma.fail_nth = nth;
    EXPECT_EQ(InitializeQueue(vf, 100), status::kInitializationFailed);
    machine_.dma.fail_nth = 0;
    EXPECT_EQ(vf->VfHw->AdminQueueUp, 0);
    EXPECT_EQ(vf->VfHw->Hw.asq.count, 0);
    EXPECT_EQ(vf->VfHw->Hw.arq.count, 0);
    EXPECT_FALSE(nic_->vf_queue(kVf)->Running());
    EXPECT_EQ(Held(), held);
  }
  EXPECT_EQ(InitializeQueue(vf, 100), HWL_SUCCESS);
  EXPECT_TRUE(nic_->vf_queue(kVf)->Running());
  EXPECT_EQ(Release(vf), HWL_SUCCESS);
}

// The first and last VF of the register tables get their queue; an index
// past them (which would reach another VF's registers, or wrap) is refused
// with nothing written or held. Missing handles are refused too.
TEST_F(Lan40gVf, IndexesPastTheRegisterTablesAndMissingHandlesAreRefused) {
  OpenPf();
  const auto held = Held();
  struct Case {
    std::uint32_t vf;
    HWL_STATUS status;
  };
  for (const Case& c : {Case{0, HWL_SUCCESS}, Case{255, HWL_SUCCESS}, Case{256, status::kFailedToInitializeAdminQueue},
                        Case{0x40000003, status::kFailedToInitializeAdminQueue}}) {
    SCOPED_TRACE(c.vf);
    Lan40gVfAdapter* vf = nullptr;
    EXPECT_EQ(Create(c.vf, &vf), c.status);
    const std::vector<Write> writes = TakeVfWrites();
    if (c.status == HWL_SUCCESS) {
      ASSERT_NE(vf, nullptr);
      EXPECT_EQ(writes, Programmed(c.vf, vf->VfHw->Hw, 100));
      EXPECT_EQ(Release(vf), HWL_SUCCESS);
      (void)TakeVfWrites();
    } else {
      EXPECT_EQ(vf, nullptr);
      EXPECT_EQ(writes, std::vector<Write>{});
      EXPECT_TRUE(std::none_of(nic_->registers.log.begin(), nic_->registers.log.end(),
                               [](const sim::RegisterAccess& a) { return a.write; }))
          << "no register written anywhere";
    }
    EXPECT_EQ(Held(), held);
  }

  EXPECT_EQ(Create(kVf, nullptr), HWL_INVALID_PARAMETER);
  Lan40gVfAdapter* vf = nullptr;
  EXPECT_EQ(Entry<Lan40gVfInitializeAdapterOperation>(LAN40G_VF_INITIALIZE_ADAPTER)(nullptr, kVf, &vf, 1),
            status::kAdapterHandleIsInvalid);
  EXPECT_EQ(vf, nullptr);
  EXPECT_EQ(Release(nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(InitializeQueue(nullptr, 100), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(ShutdownQueue(nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(Held(), held);
}

}  // namespace
}  // namespace lan40g_test
