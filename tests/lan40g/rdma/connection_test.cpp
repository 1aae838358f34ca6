// One connection's resources on a brought-up RDMA engine, through the
// public entry points: the tables, the protection domain, the CQ and the QP
// with its host context, the quad-hash entry, memory regions, and the
// release that undoes them; the refusals that send nothing; a failure that
// leaves the engine's tables and the caller's records as they were.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_rdma.h"
#include "shared/rdma40g/rdma40g_qp_context.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test::connection {
namespace {

using sim::Lan40gPeEvent;
using sim::Lan40gPeEventKind;

constexpr std::uint32_t kCreateQp = 0x00;
constexpr std::uint32_t kDestroyQp = 0x02;
constexpr std::uint32_t kCreateCq = 0x03;
constexpr std::uint32_t kDestroyCq = 0x05;
constexpr std::uint32_t kAllocateStag = 0x09;
constexpr std::uint32_t kRegisterRegion = 0x0A;
constexpr std::uint32_t kDeallocateStag = 0x0D;
constexpr std::uint32_t kLocalIp = 0x0E;
constexpr std::uint32_t kArp = 0x0F;
constexpr std::uint32_t kAllocateLocalIp = 0x14;
constexpr std::uint32_t kApbvt = 0x23;
constexpr std::uint32_t kQuadHash = 0x25;
constexpr std::uint32_t kRefused = 0x00020000;  // an error completion's codes

constexpr std::uint8_t kMacA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr std::uint8_t kMacB[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr std::uint32_t kIpA = 0xC0A80001;
constexpr std::uint32_t kIpB = 0xC0A80002;

class Rdma40gConnection : public Lan40gControllerTest {
 protected:
  // An opened controller whose engine logs what software does to it; the
  // engine brought up unless asked not to.
  void OpenEngine(bool bring_up = true) {
    pe_ = sim::Lan40gPeSettings{};
    Fit([](sim::Lan40g& nic) { nic.pe()->log.logging = true; });
    Open();
    if (bring_up) ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
    WatchTrace();
    (void)TakeEvents();
  }
  sim::Lan40gPe& Pe() { return *nic_->pe(); }

  std::vector<Lan40gPeEvent> TakeEvents() {
    std::vector<Lan40gPeEvent> events;
    for (const Lan40gPeEvent& event : Pe().log) {
      if (event.kind == Lan40gPeEventKind::kCommand) events.push_back(event);
    }
    Pe().log.clear();
    return events;
  }
  std::vector<std::uint32_t> TakeCommands() {
    std::vector<std::uint32_t> opcodes;
    for (const Lan40gPeEvent& event : TakeEvents()) opcodes.push_back(event.value);
    return opcodes;
  }
  std::uint64_t ReadQword(std::uint64_t pa) { return machine_.memory.Read(pa, 8); }

  // Connection A, or B with the ports the other way round.
  static HwlIwarpResourceRequest Request(bool b) {
    HwlIwarpResourceRequest request{};
    request.LocalMac = b ? kMacB : kMacA;
    request.ArpIndex = b ? 2 : 1;
    request.LocalIpv4 = b ? kIpB : kIpA;
    request.RemoteIpv4 = b ? kIpA : kIpB;
    request.LocalPort = b ? 6000 : 5000;
    request.RemotePort = b ? 5000 : 6000;
    request.PdId = b ? 2 : 1;
    request.QpId = b ? 2 : 1;
    request.CqId = b ? 2 : 1;
    return request;
  }
};

// Two connections with swapped ports: each sets up its ARP entry, a local
// IP entry (allocated, then added), its port, a CQ named by its record, the
// QP whose host context carries both ports, the remote address, the ARP
// index and the QP record, created and waited for, and its quad-hash entry.
// A region is registered and freed; both connections go in the reverse
// order, the engine is taken down and nothing is left.
TEST_F(Rdma40gConnection, TwoConnectionsComeUpAndGoAway) {
  OpenEngine();
  const HwlIwarpResourceRequest request_a = Request(false);
  const HwlIwarpResourceRequest request_b = Request(true);
  HwlIwarpResources a{};
  HwlIwarpResources b{};
  ASSERT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request_a, &a), HWL_SUCCESS);
  const std::vector<Lan40gPeEvent> up = TakeEvents();
  std::vector<std::uint32_t> opcodes;
  for (const Lan40gPeEvent& event : up) {
    opcodes.push_back(event.value);
    EXPECT_FALSE(event.error) << event.value;
  }
  ASSERT_EQ(opcodes,
            (std::vector<std::uint32_t>{kArp, kAllocateLocalIp, kLocalIp, kApbvt, kCreateCq, kCreateQp, kQuadHash}));
  EXPECT_EQ(up[4].qwords[1], reinterpret_cast<std::uintptr_t>(&a.CompletionQueue) >> 1);
  EXPECT_EQ(up[6].qwords[3] >> 42 & 0x7, 1u);  // a connection's entry

  const std::uint64_t context = up[5].qwords[2];
  EXPECT_EQ(ReadQword(context + 24) >> 32 & 0xFFFF, 5000u);  // local port
  EXPECT_EQ(ReadQword(context + 24) >> 48, 6000u);           // remote port, from the request
  EXPECT_EQ(ReadQword(context + 32) & 0xFFFFFFFF, kIpB);     // remote address, from the request
  EXPECT_EQ(ReadQword(context + 48) >> 48 & 0xFFF, 1u);      // ARP index
  EXPECT_EQ(ReadQword(context + 56) >> 48 & 0x7FFF, 1u);     // PD id
  EXPECT_EQ(ReadQword(context + 168), reinterpret_cast<std::uintptr_t>(&a.QueuePair));
  EXPECT_EQ(std::memcmp(a.LocalMac, kMacA, 6), 0);
  EXPECT_EQ(a.RemoteIpv4, kIpB);
  EXPECT_EQ(a.RemotePort, 6000);

  ASSERT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request_b, &b), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands().size(), 7u);
  EXPECT_NE(a.IpIndex, b.IpIndex);
  // The engine's tables hold both connections.
  EXPECT_EQ(Pe().arp().at(1).mac, 0x021122334455u);
  EXPECT_EQ(Pe().arp().at(2).mac, 0x021122334466u);
  EXPECT_EQ(Pe().local_ips().at(a.IpIndex).ipv4, kIpA);
  EXPECT_EQ(Pe().local_ips().at(b.IpIndex).ipv4, kIpB);
  EXPECT_EQ(Pe().apbvt(), (std::set<std::uint32_t>{5000, 6000}));
  ASSERT_EQ(Pe().quad_hash().size(), 2u);
  for (const sim::Lan40gPeQuadHash& entry : Pe().quad_hash()) {
    EXPECT_EQ(entry.type, 1u);
    EXPECT_EQ(entry.port_a + entry.port, 11000u);
    EXPECT_EQ(entry.address[0], entry.id == 1 ? kIpB : kIpA);
  }
  ASSERT_EQ(Pe().qps().size(), 2u);
  const sim::Lan40gQpContext& b_context = Pe().qps().at(2).context;
  EXPECT_EQ(b_context.u[0], 6000u);
  EXPECT_EQ(b_context.u[1], 5000u);
  EXPECT_EQ(b_context.d[3], kIpA);
  EXPECT_EQ(b_context.w[2], 2u);
  EXPECT_EQ(b_context.h[1], 2u);
  EXPECT_EQ(b_context.context_value, reinterpret_cast<std::uintptr_t>(&b.QueuePair));
  EXPECT_EQ(b_context.t[10], 255u);  // the defaults
  EXPECT_EQ(b_context.v[3], 1482u);

  HwlIwarpMemoryRegion region{};
  ASSERT_EQ(_HwlLan40gRegisterPeSteeringTag(adapter_, &a.ProtectionDomain, 0x100, 8192, 0x1F, &region), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), (std::vector<std::uint32_t>{kAllocateStag, kRegisterRegion}));
  EXPECT_NE(region.Buffer, 0u);
  EXPECT_EQ(region.Length, 8192u);
  EXPECT_EQ(region.Stag, 0x100u);
  EXPECT_EQ(region.ProtectionDomain, &a.ProtectionDomain);
  EXPECT_TRUE(Pe().stags().at(0x100).registered);
  EXPECT_EQ(Pe().stags().at(0x100).pd, 1u);
  ASSERT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &region), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), std::vector<std::uint32_t>{kDeallocateStag});
  EXPECT_EQ(region.Buffer, 0u);

  ASSERT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &a), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), (std::vector<std::uint32_t>{kQuadHash, kDestroyQp, kDestroyCq, kApbvt, kLocalIp, kArp}));
  EXPECT_EQ(a.RemoteIpv4, 0u);
  EXPECT_EQ(a.LocalPort, 0u);
  EXPECT_EQ(a.LocalIpv4, 0u);
  EXPECT_EQ(a.ArpIndex, 0u);
  // A second release finds nothing of its own: B's entries stay.
  EXPECT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &a), HWL_SUCCESS);
  EXPECT_TRUE(TakeCommands().empty());

  ASSERT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &b), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands().size(), 6u);
  EXPECT_TRUE(Pe().arp().empty());
  EXPECT_TRUE(Pe().local_ips().empty());
  EXPECT_TRUE(Pe().apbvt().empty());
  EXPECT_TRUE(Pe().quad_hash().empty());
  EXPECT_TRUE(Pe().qps().empty());
  EXPECT_TRUE(Pe().stags().empty());
  EXPECT_EQ(Pe().cqs(), std::vector<std::uint32_t>{0});
  ASSERT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
  Close();
  ExpectNothingHeld();
}

// The QP's create is its own command: posted and its completion taken
// before the entry point returns, so the next command's wait takes its own.
TEST_F(Rdma40gConnection, TheQueuePairIsCreatedBeforeTheNextCommand) {
  OpenEngine();
  HwlRdmaProtectionDomain pd{};
  HwlRdmaCompletionQueue cq{};
  HwlRdmaQueuePair qp{};
  ASSERT_EQ(_HwlLan40gCreateProtectionDomain(adapter_, 3, &pd), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gInitializePeCompletionQueue(adapter_, 3, &cq), HWL_SUCCESS);
  rdma40g_qp_host_ctx_info context{};
  context.h1 = 3;
  context.h2 = 3;
  (void)TakeEvents();
  ASSERT_EQ(_HwlLan40gInitializePeQueuePair(adapter_, &pd, &context, 3, &qp), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), std::vector<std::uint32_t>{kCreateQp});
  // An APBVT entry the engine refuses is seen refused.
  Pe().faults.command_errors[kApbvt] = kRefused;
  EXPECT_EQ(_HwlLan40gManageAcceleratedPortBitVectorTable(adapter_, 7000, 1), status::kInitializationFailed);
  Pe().faults.command_errors.clear();

  EXPECT_EQ(_HwlLan40gDestroyPeQueuePair(adapter_, &qp), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gDestroyPeCompletionQueue(adapter_, &cq), HWL_SUCCESS);
  EXPECT_EQ(TakeCommands(), (std::vector<std::uint32_t>{kApbvt, kDestroyQp, kDestroyCq}));
  Close();
  ExpectNothingHeld();
}

// A deallocation the engine refuses keeps the region: the engine may still
// reach the buffer. Once it lets the STag go, the buffer goes.
TEST_F(Rdma40gConnection, ARegionTheEngineKeepsIsKept) {
  OpenEngine();
  HwlRdmaProtectionDomain pd{};
  ASSERT_EQ(_HwlLan40gCreateProtectionDomain(adapter_, 4, &pd), HWL_SUCCESS);
  HwlIwarpMemoryRegion region{};
  ASSERT_EQ(_HwlLan40gRegisterPeSteeringTag(adapter_, &pd, 0x200, 4096, 0x04, &region), HWL_SUCCESS);
  const HwlIwarpMemoryRegion registered = region;
  EXPECT_EQ(Pe().stags().at(0x200).pd, 4u);
  EXPECT_EQ(Pe().stags().at(0x200).length, 4096u);
  EXPECT_TRUE(Pe().stags().at(0x200).registered);

  Pe().faults.command_errors[kDeallocateStag] = kRefused;
  EXPECT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &region), status::kInitializationFailed);
  EXPECT_EQ(std::memcmp(&region, &registered, sizeof(region)), 0);
  Pe().faults.command_errors.clear();
  EXPECT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &region), HWL_SUCCESS);
  EXPECT_EQ(region.Buffer, 0u);

  // A registration the engine refuses gives its STag back and keeps nothing.
  Pe().faults.command_errors[kRegisterRegion] = kRefused;
  (void)TakeEvents();
  EXPECT_EQ(_HwlLan40gRegisterPeSteeringTag(adapter_, &pd, 0x300, 4096, 0x04, &region), status::kInitializationFailed);
  EXPECT_EQ(TakeCommands(), (std::vector<std::uint32_t>{kAllocateStag, kRegisterRegion, kDeallocateStag}));
  EXPECT_EQ(region.Buffer, 0u);
  EXPECT_TRUE(Pe().stags().empty());
  Close();
  ExpectNothingHeld();
}

// A step the engine refuses ends the set-up with its status and leaves the
// steps before it (an IP entry allocated for a refused add goes back); the
// release takes exactly those back. One brought-up engine serves every row.
TEST_F(Rdma40gConnection, AFailedSetUpIsReleasedUpToItsStep) {
  OpenEngine();
  struct Case {
    std::uint32_t refused;
    const char* trace;
    std::vector<std::uint32_t> release;
  };
  const Case cases[] = {
      {kArp, "Failed to initialize ARP Table entry\n", {}},
      {kAllocateLocalIp, "Failed to initialize IP Table entry\n", {kArp}},
      {kLocalIp, "Failed to initialize IP Table entry\n", {kArp}},
      {kApbvt, "Failed to initialize APBVT entry\n", {kLocalIp, kArp}},
      {kCreateCq, "Failed to initialize Completion Queue\n", {kApbvt, kLocalIp, kArp}},
      {kCreateQp, "Failed to initialize Queue Pair\n", {kDestroyCq, kApbvt, kLocalIp, kArp}},
      {kQuadHash, "Failed to initialize Quad Hash entry\n", {kDestroyQp, kDestroyCq, kApbvt, kLocalIp, kArp}},
  };
  const HwlIwarpResourceRequest request = Request(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    Pe().faults.command_errors[c.refused] = kRefused;
    HwlIwarpResources a{};
    EXPECT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request, &a), status::kInitializationFailed);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    EXPECT_EQ(a.RemoteIpv4, 0u);
    (void)TakeEvents();
    Pe().faults.command_errors.clear();
    EXPECT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &a), HWL_SUCCESS);
    EXPECT_EQ(TakeCommands(), c.release);
  }
  Close();
  ExpectNothingHeld();
}

// The table entry points as the engine sees them: an ARP entry at the
// cache's last index added permanent with an IP word of all ones and
// deleted; local IP entries added with the IPv6 words third, fourth, first,
// second (an address with a zero half is none), one only allocated, all
// deleted; quad-hash entries of the listener and multicast types, whose
// group id may be 4096, added and deleted.
TEST_F(Rdma40gConnection, TableEntryPointsReachTheEngine) {
  OpenEngine();
  ASSERT_EQ(_HwlLan40gManagePeArpTable(adapter_, kMacA, 4095), HWL_SUCCESS);
  EXPECT_EQ(Pe().arp().at(4095), (sim::Lan40gPeArpEntry{.ip = 0xFFFFFFFF, .mac = 0x021122334455, .permanent = true}));
  ASSERT_EQ(_HwlLan40gManagePeArpTable(adapter_, nullptr, 4095), HWL_SUCCESS);
  EXPECT_TRUE(Pe().arp().empty());

  std::uint8_t both = 0xFF;
  std::uint8_t ipv4_only = 0xFF;
  std::uint8_t allocated = 0xFF;
  ASSERT_EQ(_HwlLan40gManagePeIpTable(adapter_, kMacB, kIpA, 1, 2, 3, 4, HWL_RDMA_IP_ADD, &both), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gManagePeIpTable(adapter_, kMacB, kIpB, 1, 2, 0, 0, HWL_RDMA_IP_ADD, &ipv4_only), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gAllocatePeIpTableEntry(adapter_, &allocated), HWL_SUCCESS);
  EXPECT_EQ(Pe().local_ips().at(both).ipv4, kIpA);
  EXPECT_EQ(Pe().local_ips().at(both).ipv6, (std::array<std::uint32_t, 4>{3, 4, 1, 2}));
  EXPECT_EQ(Pe().local_ips().at(both).mac, 0x021122334466u);
  EXPECT_EQ(Pe().local_ips().at(ipv4_only).ipv4, kIpB);
  EXPECT_FALSE(Pe().local_ips().at(ipv4_only).ipv6.has_value());
  EXPECT_FALSE(Pe().local_ips().at(allocated).added);
  for (std::uint8_t entry : {both, ipv4_only, allocated}) {
    EXPECT_EQ(_HwlLan40gManagePeIpTable(adapter_, nullptr, 0, 0, 0, 0, 0, HWL_RDMA_IP_DELETE, &entry), HWL_SUCCESS);
  }
  EXPECT_TRUE(Pe().local_ips().empty());

  ASSERT_EQ(_HwlLan40gManageQuadHashTable(adapter_, 2, 7, 0, kIpA, kIpB, 5000, 6000, 1), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gManageQuadHashTable(adapter_, 4, 7, 4096, kIpA, kIpB, 5000, 6000, 1), HWL_SUCCESS);
  ASSERT_EQ(Pe().quad_hash().size(), 2u);
  const sim::Lan40gPeQuadHash& listener = Pe().quad_hash()[0];
  EXPECT_EQ(listener.id, 7u);
  EXPECT_EQ(listener.port, 6000u);
  EXPECT_EQ(listener.address[0], kIpB);
  EXPECT_TRUE(listener.ipv4);
  EXPECT_EQ(Pe().quad_hash()[1].id, 4096u);
  EXPECT_EQ(Pe().quad_hash()[1].address[0], kIpB);
  EXPECT_EQ(_HwlLan40gManageQuadHashTable(adapter_, 2, 7, 0, kIpA, kIpB, 5000, 6000, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gManageQuadHashTable(adapter_, 4, 7, 4096, kIpA, kIpB, 5000, 6000, 0), HWL_SUCCESS);
  EXPECT_TRUE(Pe().quad_hash().empty());
  // A delete of an entry the engine does not hold is refused.
  EXPECT_EQ(_HwlLan40gManagePeArpTable(adapter_, nullptr, 9), status::kInitializationFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "poll_for_cqp_op_done returned error 0xffffffd9 \n"));
}

// Arguments refused before any command: an ARP index past the cache, an IP
// entry past the table, an unknown action or quad-hash type, records
// missing. One brought-up engine serves every row.
TEST_F(Rdma40gConnection, BadArgumentsSendNothing) {
  OpenEngine();
  std::uint8_t index = 64;
  HwlIwarpResources resources{};
  const HwlIwarpResourceRequest no_mac{};
  struct Case {
    const char* name;
    HWL_STATUS status;
    HWL_STATUS expected;
  };
  const Case cases[] = {
      {"ARP index 4096", _HwlLan40gManagePeArpTable(adapter_, kMacA, 4096), status::kInitializationFailed},
      {"IP delete 64", _HwlLan40gManagePeIpTable(adapter_, nullptr, 0, 0, 0, 0, 0, 2, &index), HWL_INVALID_PARAMETER},
      {"IP action 3", _HwlLan40gManagePeIpTable(adapter_, kMacA, kIpA, 0, 0, 0, 0, 3, &index), HWL_INVALID_PARAMETER},
      {"IP add, no address", _HwlLan40gManagePeIpTable(adapter_, kMacA, 0, 1, 0, 0, 0, 1, &index),
       HWL_INVALID_PARAMETER},
      {"IP add, no MAC", _HwlLan40gManagePeIpTable(adapter_, nullptr, kIpA, 0, 0, 0, 0, 1, &index),
       HWL_INVALID_PARAMETER},
      {"quad hash type 0", _HwlLan40gManageQuadHashTable(adapter_, 0, 1, 0, kIpA, kIpB, 1, 2, 1),
       HWL_INVALID_PARAMETER},
      {"quad hash type 5", _HwlLan40gManageQuadHashTable(adapter_, 5, 1, 0, kIpA, kIpB, 1, 2, 1),
       HWL_INVALID_PARAMETER},
      {"request without MAC", _HwlLan40gInitializeIwarpResources(adapter_, &no_mac, &resources), HWL_INVALID_PARAMETER},
      {"no PD", _HwlLan40gCreateProtectionDomain(adapter_, 1, nullptr), HWL_INVALID_PARAMETER},
      {"region without PD", _HwlLan40gRegisterPeSteeringTag(adapter_, nullptr, 1, 64, 0, nullptr),
       HWL_INVALID_PARAMETER},
      {"no region", _HwlLan40gFreePeSteeringTag(adapter_, nullptr), HWL_INVALID_PARAMETER},
      {"no resources", _HwlLan40gFreeIwarpResources(adapter_, nullptr), HWL_INVALID_PARAMETER},
      {"no handle", _HwlLan40gManagePeArpTable(nullptr, kMacA, 1), status::kAdapterHandleIsInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_TRUE(Traced(TakeTrace(), "add_arp_cache_entry returned error 0xffffffe5 \n"));
}

// Without a control queue pair every table, queue and connection entry
// point answers "Failed to enable the queue" and sends nothing.
TEST_F(Rdma40gConnection, WithoutAControlQueuePairNothingIsSent) {
  OpenEngine(false);
  std::uint8_t index = 0;
  HwlRdmaProtectionDomain pd{};
  HwlRdmaQueuePair qp{};
  HwlRdmaCompletionQueue cq{};
  rdma40g_qp_host_ctx_info context{};
  HwlIwarpResources resources{};
  const HwlIwarpResourceRequest request = Request(false);
  const HWL_STATUS answers[] = {
      _HwlLan40gManagePeArpTable(adapter_, kMacA, 1),
      _HwlLan40gManagePeArpTable(adapter_, nullptr, 1),
      _HwlLan40gAllocatePeIpTableEntry(adapter_, &index),
      _HwlLan40gManagePeIpTable(adapter_, kMacA, kIpA, 0, 0, 0, 0, 1, &index),
      _HwlLan40gManageAcceleratedPortBitVectorTable(adapter_, 5000, 1),
      _HwlLan40gManageQuadHashTable(adapter_, 1, 1, 0, kIpA, kIpB, 1, 2, 1),
      _HwlLan40gCreateProtectionDomain(adapter_, 1, &pd),
      _HwlLan40gInitializePeCompletionQueue(adapter_, 1, &cq),
      _HwlLan40gInitializePeQueuePair(adapter_, &pd, &context, 1, &qp),
      _HwlLan40gDestroyPeQueuePair(adapter_, &qp),
      _HwlLan40gDestroyPeCompletionQueue(adapter_, &cq),
      _HwlLan40gInitializeIwarpResources(adapter_, &request, &resources),
  };
  for (std::size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], status::kFailedToEnableTheQueue) << i;
  EXPECT_TRUE(TakeCommands().empty());
  Close();
  ExpectNothingHeld();
}

// The option defaults, and what the set-up writes into option records the
// caller gives: the connection's ports, remote address and ARP index, the
// PD id, and the fields it zeroes.
TEST_F(Rdma40gConnection, OptionDefaultsAndWhatTheSetUpWrites) {
  rdma40g_tcp_offload_info tcp{};
  std::memset(&tcp, 0x5A, sizeof(tcp));
  ASSERT_EQ(_HwlLan40gInitTcpOffloadDefaults(&tcp), HWL_SUCCESS);
  EXPECT_EQ(tcp.t0, 0);
  EXPECT_EQ(tcp.t1 + tcp.t2 + tcp.t7, 3);
  EXPECT_EQ(tcp.t10, 255);
  for (const std::uint32_t value : {tcp.d4, tcp.v[3], tcp.v[5], tcp.v[11], tcp.d6}) EXPECT_EQ(value, 1482u);
  EXPECT_EQ(tcp.v[9], 50u);
  EXPECT_EQ(tcp.t21, 50);
  EXPECT_EQ(tcp.u0 + tcp.d3 + tcp.v[0], 0u);
  rdma40g_iwarp_offload_info iwarp{};
  std::memset(&iwarp, 0x5A, sizeof(iwarp));
  ASSERT_EQ(_HwlLan40gInitIwarpOptionDefaults(&iwarp), HWL_SUCCESS);
  const std::uint8_t bytes[18] = {0, 0, 4, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(iwarp.b, bytes, sizeof(bytes)), 0);
  EXPECT_EQ(iwarp.w2, 0);
  EXPECT_EQ(_HwlLan40gInitTcpOffloadDefaults(nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gInitIwarpOptionDefaults(nullptr), HWL_INVALID_PARAMETER);

  OpenEngine();
  for (const std::uint32_t v : {2, 4, 6, 7, 12, 13}) tcp.v[v] = 9;
  tcp.t16 = 9;
  HwlIwarpResourceRequest request = Request(true);
  request.TcpOptions = &tcp;
  request.IwarpOptions = &iwarp;
  HwlIwarpResources b{};
  ASSERT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request, &b), HWL_SUCCESS);
  EXPECT_EQ(tcp.u0, 6000);
  EXPECT_EQ(tcp.u1, 5000);
  EXPECT_EQ(tcp.d3, kIpA);
  EXPECT_EQ(tcp.u3, 2);
  EXPECT_EQ(tcp.t16, 0);
  for (const std::uint32_t v : {2, 4, 6, 7, 12, 13}) EXPECT_EQ(tcp.v[v], 0u) << v;
  EXPECT_EQ(tcp.d4, 1482u);
  EXPECT_EQ(iwarp.w2, 2);
  ASSERT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &b), HWL_SUCCESS);
  Close();
  ExpectNothingHeld();
}

}  // namespace
}  // namespace lan40g_test::connection
