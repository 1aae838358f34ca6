// The engine's address-table commands through the shared code's operation
// tables: ARP cache, APBVT, local MAC/IP and quad hash, each WQE read back
// from the control QP's ring (its slot filled with a pattern first, so a
// quadword left unwritten shows), and the refusals that come before a slot
// is taken.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shared/rdma40g/rdma40g.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace tables_test {

using Wqe = std::array<std::uint64_t, 8>;  // quadwords 0 to 56; [3] the header
using Command = std::function<rdma40g_status(rdma40g_device*, rdma40g_cqp*)>;

constexpr std::uint64_t kPattern = 0xA5A5A5A5A5A5A5A5;
constexpr std::uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr std::uint64_t kMacField = 0x021122334455;

constexpr std::uint64_t Op(std::uint64_t opcode) { return opcode << 32; }
constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }
constexpr std::uint64_t Words(std::uint32_t low, std::uint32_t high) { return std::uint64_t{high} << 32 | low; }

class Rdma40gTables : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    StartCqp(16);
  }

  // Runs `command` into the next slot, pre-filled with the pattern, and
  // answers its status and WQE. The slot is handed back as if completed.
  rdma40g_status Run(const Command& command, Wqe* wqe) {
    const std::uint32_t slot = cqp()->head;
    for (std::uint32_t offset = 0; offset < 64; offset += 8) WriteQword(sq().pa + 64 * slot + offset, kPattern);
    const rdma40g_status status = command(device(), cqp());
    for (std::uint32_t i = 0; i < 8; ++i) (*wqe)[i] = WqeQword(slot, 8 * i);
    cqp()->tail = cqp()->head;
    return status;
  }
};

// The MAC and both IP forms of the local table's add.
rdma40g_local_mac_ip_info LocalEntry(std::uint8_t ipv4_valid, std::uint8_t ipv6_valid, std::uint8_t index) {
  rdma40g_local_mac_ip_info info{};
  info.ip_addr[0] = 0x11111111;
  info.ip_addr[1] = 0x22222222;
  info.ip_addr[2] = 0x33333333;
  info.ip_addr[3] = 0x44444444;
  info.ipv4_addr = 0xC0A80001;
  info.ipv4_valid = ipv4_valid;
  info.ipv6_valid = ipv6_valid;
  info.mac_addr = kMac;
  info.entry_idx = index;
  return info;
}

rdma40g_qhash_info Qhash(std::uint32_t type, std::uint32_t manage, std::uint8_t ipv4, std::uint32_t id) {
  rdma40g_qhash_info info{};
  info.manage = manage;
  info.entry_type = type;
  info.ipv4_valid = ipv4;
  info.qp_num = id;
  return info;
}

rdma40g_qhash_info Connection(std::uint8_t ipv4) {
  rdma40g_qhash_info info = Qhash(1, 0, ipv4, 0x3FFFF);
  info.entry.connection = {.port_a = 0x1F90,
                           .port_b = 0x12345,  // cut to 16 bits
                           .addr1 = {0xA1, 0xA2, 0xA3, 0xA4},
                           .addr2 = {0xB1, 0xB2, 0xB3, 0xB4}};
  info.flag_59 = 1;
  return info;
}

rdma40g_qhash_info Listen(std::uint32_t type, std::uint8_t ipv4) {
  rdma40g_qhash_info info = Qhash(type, 2, ipv4, 7);
  info.entry.listen = {.port = 4791, .addr = {0xC1, 0xC2, 0xC3, 0xC4}};
  return info;
}

rdma40g_qhash_info Group(std::uint32_t id) {
  rdma40g_qhash_info info = Qhash(4, 1, 0, id);
  info.entry.mcast = {.addr = {0xD1, 0xD2, 0xD3, 0xD4}};
  return info;
}

TEST_F(Rdma40gTables, CommandsWriteTheirFieldsAndClearTheRest) {
  struct Case {
    const char* what;
    Command command;
    Wqe wqe;  // the header without its valid bit
  };
  const auto misc = [](rdma40g_device* d) { return d->cqp_misc_ops; };
  const auto qhash = [](rdma40g_qhash_info info) {
    return [info](rdma40g_device* d, rdma40g_cqp* q) mutable {
      return d->ah_mcast_ops->manage_quad_hash_table_entry(q, &info, 0, 0);
    };
  };
  // clang-format off
  const Case cases[] = {
      {"ARP add, last index, permanent",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_add_arp_entry_info info{.mac_addr = kMac, .ip_addr = 0xC0A80002, .arp_index = 4095, .permanent = 7};
         return misc(d)->add_arp_cache_entry(q, &info, 0, 0);
       },
       {0, 0xC0A80002, kMacField, Op(0x0F) | Bit(42) | Bit(43) | 4095, 0, 0, 0, 0}},
      {"ARP add, not permanent",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_add_arp_entry_info info{.mac_addr = kMac, .ip_addr = 0xFFFFFFFF, .arp_index = 0, .permanent = 0};
         return misc(d)->add_arp_cache_entry(q, &info, 0, 0);
       },
       {0, 0xFFFFFFFF, kMacField, Op(0x0F) | Bit(42), 0, 0, 0, 0}},
      {"ARP delete", [&](rdma40g_device* d, rdma40g_cqp* q) { return misc(d)->delete_arp_cache_entry(q, 0, 4095, 0); },
       {0, 0, 0, Op(0x0F) | 4095, 0, 0, 0, 0}},
      {"ARP query", [&](rdma40g_device* d, rdma40g_cqp* q) { return misc(d)->query_arp_cache_entry(q, 0, 12, 0); },
       {0, 0, 0, Op(0x0F) | Bit(44) | 12, 0, 0, 0, 0}},
      {"APBVT add",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_apbvt_info info{.port = 0xBEEF, .add = 1};
         return misc(d)->manage_apbvt_entry(q, &info, 0, 0);
       },
       {0, 0, 0xBEEF, Op(0x23) | Bit(62), 0, 0, 0, 0}},
      {"APBVT delete",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_apbvt_info info{.port = 80, .add = 0};
         return misc(d)->manage_apbvt_entry(q, &info, 0, 0);
       },
       {0, 0, 80, Op(0x23), 0, 0, 0, 0}},
      {"local IP allocate",
       [&](rdma40g_device* d, rdma40g_cqp* q) { return misc(d)->alloc_local_mac_ipaddr_entry(q, 0, 0); },
       {0, 0, 0, Op(0x14), 0, 0, 0, 0}},
      {"local IP add, both forms",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_local_mac_ip_info info = LocalEntry(1, 1, 63);
         return misc(d)->add_local_mac_ipaddr_entry(q, &info, 0, 0);
       },
       {Words(0x11111111, 0x22222222), Words(0x33333333, 0x44444444), 0xC0A80001, Op(0x0E) | Bit(42) | Bit(43) | 63,
        kMacField, 0, 0, 0}},
      {"local IP add, IPv4 alone, index cut to 6 bits",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_local_mac_ip_info info = LocalEntry(1, 0, 64 + 5);
         return misc(d)->add_local_mac_ipaddr_entry(q, &info, 0, 0);
       },
       {0, 0, 0xC0A80001, Op(0x0E) | Bit(42) | 5, kMacField, 0, 0, 0}},
      {"local IP add, IPv6 alone",
       [&](rdma40g_device* d, rdma40g_cqp* q) {
         rdma40g_local_mac_ip_info info = LocalEntry(0, 1, 1);
         return misc(d)->add_local_mac_ipaddr_entry(q, &info, 0, 0);
       },
       {Words(0x11111111, 0x22222222), Words(0x33333333, 0x44444444), 0, Op(0x0E) | Bit(43) | 1, kMacField, 0, 0, 0}},
      {"local IP delete", [&](rdma40g_device* d, rdma40g_cqp* q) { return misc(d)->delete_local_mac_ipaddr_entry(q, 0, 63, 0); },
       {0, 0, 0, Op(0x0E) | Bit(62) | 63, 0, 0, 0, 0}},
      {"quad hash type 1, 128-bit", qhash(Connection(0)),
       {0, 0x3FFFFull << 32 | 0x1F90 << 16 | 0x2345, 0, Op(0x25) | 1ull << 42 | Bit(59),
        Words(0xB1, 0xB2), Words(0xB3, 0xB4), Words(0xA1, 0xA2), Words(0xA3, 0xA4)}},
      {"quad hash type 1, 32-bit", qhash(Connection(1)),
       {0, 0x3FFFFull << 32 | 0x1F90 << 16 | 0x2345, 0, Op(0x25) | 1ull << 42 | Bit(59) | Bit(60),
        0, Words(0, 0xB1), 0, Words(0, 0xA1)}},
      {"quad hash type 2, 32-bit: quadwords 8 and 40 alone", qhash(Listen(2, 1)),
       {0, 7ull << 32 | 4791, 0, Op(0x25) | 2ull << 42 | Bit(60) | 2ull << 61, 0, Words(0, 0xC1), 0, 0}},
      {"quad hash type 3, 128-bit", qhash(Listen(3, 0)),
       {0, 7ull << 32 | 4791, 0, Op(0x25) | 3ull << 42 | 2ull << 61, Words(0xC1, 0xC2), Words(0xC3, 0xC4), 0, 0}},
      {"quad hash type 4, the last group", qhash(Group(4096)),
       {0, 4096ull << 32, 0, Op(0x25) | 4ull << 42 | 1ull << 61, Words(0xD1, 0xD2), Words(0xD3, 0xD4), 0, 0}},
      {"quad hash type 1 has no group limit", qhash(Qhash(1, 0, 1, 4097)),
       {0, 4097ull << 32, 0, Op(0x25) | 1ull << 42 | Bit(60), 0, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wqe wqe{};
    ASSERT_EQ(Run(c.command, &wqe), RDMA40G_SUCCESS);
    Wqe expected = c.wqe;
    expected[3] |= std::uint64_t{cqp()->polarity} << 63;  // the ring wraps on the last case
    EXPECT_EQ(wqe, expected);
  }
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gTables, PostedCommandsRingTheDoorbellAndKeepTheirScratch) {
  rdma40g_apbvt_info info{.port = 1, .add = 1};
  ASSERT_EQ(rdma40g_manage_apbvt_entry(cqp(), &info, 0x1234, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp()->scratch_array[0], 0x1234u);
  EXPECT_EQ(TakeWrites(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{RDMA40G_CQPDB, 1}}));
  ASSERT_EQ(rdma40g_alloc_local_mac_ipaddr_entry(cqp(), 9, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp()->scratch_array[1], 9u);
  EXPECT_EQ(TakeWrites(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{}));
}

TEST_F(Rdma40gTables, BadArgumentsAreRefusedBeforeASlotIsTaken) {
  struct Case {
    const char* what;
    Command command;
    rdma40g_status status;
    const char* message;  // none: no line
  };
  rdma40g_add_arp_entry_info arp{.mac_addr = kMac, .ip_addr = 1, .arp_index = 4096, .permanent = 0};
  rdma40g_add_arp_entry_info no_mac{.mac_addr = nullptr, .ip_addr = 1, .arp_index = 1, .permanent = 0};
  rdma40g_local_mac_ip_info local_no_mac = LocalEntry(1, 0, 1);
  local_no_mac.mac_addr = nullptr;
  const auto qhash = [](rdma40g_qhash_info info) {
    return [info](rdma40g_device*, rdma40g_cqp* q) mutable {
      return rdma40g_manage_quad_hash_table_entry(q, &info, 0, 1);
    };
  };
  // clang-format off
  const Case cases[] = {
      {"ARP add at 4096", [&](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_add_arp_cache_entry(q, &arp, 0, 1); },
       RDMA40G_ERR_INVALID_ARP_INDEX, "rdma40g_add_arp_cache_entry: arp index 0x1000 >= max 0x1000\n"},
      {"ARP delete at 4096", [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_delete_arp_cache_entry(q, 0, 4096, 1); },
       RDMA40G_ERR_INVALID_ARP_INDEX, "rdma40g_delete_arp_cache_entry: arp index 0x1000 >= max 0x1000\n"},
      {"ARP query at 0xFFFF", [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_query_arp_cache_entry(q, 0, 0xFFFF, 1); },
       RDMA40G_ERR_INVALID_ARP_INDEX, "rdma40g_query_arp_cache_entry: arp index 0xffff >= max 0x1000\n"},
      {"ARP add without info", [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_add_arp_cache_entry(q, nullptr, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_add_arp_cache_entry: bad info ptr\n"},
      {"ARP add without MAC", [&](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_add_arp_cache_entry(q, &no_mac, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_add_arp_cache_entry: bad mac_addr ptr\n"},
      {"APBVT without info", [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_manage_apbvt_entry(q, nullptr, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_manage_apbvt_entry: bad info ptr\n"},
      {"local IP add without info",
       [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_add_local_mac_ipaddr_entry(q, nullptr, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_add_local_mac_ipaddr_entry: bad info ptr\n"},
      {"local IP add without MAC",
       [&](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_add_local_mac_ipaddr_entry(q, &local_no_mac, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_add_local_mac_ipaddr_entry: bad mac_addr ptr\n"},
      {"quad hash without info",
       [](rdma40g_device*, rdma40g_cqp* q) { return rdma40g_manage_quad_hash_table_entry(q, nullptr, 0, 1); },
       RDMA40G_ERR_BAD_PTR, "rdma40g_manage_quad_hash_table_entry: bad info ptr\n"},
      {"quad hash type 0", qhash(Qhash(0, 0, 0, 1)), RDMA40G_ERR_BAD_PARAM,
       "rdma40g_manage_quad_hash_table_entry:unknown qhash entry type\n"},
      {"quad hash type 5", qhash(Qhash(5, 0, 0, 1)), RDMA40G_ERR_BAD_PARAM,
       "rdma40g_manage_quad_hash_table_entry:unknown qhash entry type\n"},
      {"quad hash manage 3", qhash(Qhash(2, 3, 0, 1)), RDMA40G_ERR_BAD_PARAM,
       "rdma40g_manage_quad_hash_table_entry:unknown qhash entry manage\n"},
      {"quad hash group 4097", qhash(Group(4097)), RDMA40G_ERR_BAD_PARAM,
       "rdma40g_manage_quad_hash_table_entry:mgn out of range\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.command(device(), cqp()), c.status);
    EXPECT_EQ(cqp()->head, 0u);
    EXPECT_EQ(TakeWrites(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{}));
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{c.message});
  }
}

TEST_F(Rdma40gTables, EachCommandNamesItselfForABadCqpAndAFullRing) {
  rdma40g_add_arp_entry_info arp{.mac_addr = kMac, .ip_addr = 1, .arp_index = 1, .permanent = 0};
  rdma40g_apbvt_info apbvt{.port = 1, .add = 1};
  rdma40g_local_mac_ip_info local = LocalEntry(1, 0, 1);
  rdma40g_qhash_info qhash = Listen(2, 1);
  struct Case {
    std::function<rdma40g_status(rdma40g_cqp*)> command;
    const char* bad_cqp;
    const char* ring_full;
  };
  // clang-format off
  const Case cases[] = {
      {[&](rdma40g_cqp* q) { return rdma40g_add_arp_cache_entry(q, &arp, 0, 0); },
       "rdma40g_add_arp_cache_entry: bad cqp ptr\n", "rdma40g_add_arp_cache_entry: cqp sq ring full\n"},
      {[](rdma40g_cqp* q) { return rdma40g_delete_arp_cache_entry(q, 0, 1, 0); },
       "rdma40g_delete_arp_cache_entry: bad cqp ptr\n", "rdma40g_delete_arp_cache_entry: cqp sq ring full\n"},
      {[](rdma40g_cqp* q) { return rdma40g_query_arp_cache_entry(q, 0, 1, 0); },
       "rdma40g_query_arp_cache_entry: bad cqp ptr\n", "rdma40g_query_arp_cache_entry: cqp sq ring full\n"},
      {[&](rdma40g_cqp* q) { return rdma40g_manage_apbvt_entry(q, &apbvt, 0, 0); },
       "rdma40g_manage_apbvt_entry: bad cqp ptr\n", "rdma40g_manage_apbvt_entry: cqp sq ring full\n"},
      {[](rdma40g_cqp* q) { return rdma40g_alloc_local_mac_ipaddr_entry(q, 0, 0); },
       "rdma40g_alloc_local_mac_ipaddr_entry: bad cqp ptr\n", "rdma40g_alloc_local_mac_ipaddr_entry: sq ring full\n"},
      {[&](rdma40g_cqp* q) { return rdma40g_add_local_mac_ipaddr_entry(q, &local, 0, 0); },
       "rdma40g_add_local_mac_ipaddr_entry: bad cqp ptr\n", "rdma40g_add_local_mac_ipaddr_entry:cqp sq ring full\n"},
      {[](rdma40g_cqp* q) { return rdma40g_delete_local_mac_ipaddr_entry(q, 0, 1, 0); },
       "rdma40g_delete_local_mac_ipaddr_entry: bad cqp ptr\n", "rdma40g_delete_local_mac_ipaddr_entry: sq ring full\n"},
      {[&](rdma40g_cqp* q) { return rdma40g_manage_quad_hash_table_entry(q, &qhash, 0, 0); },
       "rdma40g_manage_quad_hash_table_entry: bad cqp ptr\n",
       "rdma40g_manage_quad_hash_table_entry: cqp sq ring full\n"},
  };
  // clang-format on
  // A CQP of another kind of record, then a full ring (15 outstanding).
  rdma40g_cqp unsigned_cqp = *cqp();
  unsigned_cqp.signature = RDMA40G_CQ_SIGNATURE;
  cqp()->head = 15;
  const std::uint64_t untouched = WqeQword(15, 24);
  const char* kRingFull = "rdma40g_cqp_get_next_send_wqe: ring is full head f tail 0 size 10\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad_cqp);
    EXPECT_EQ(c.command(nullptr), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(c.command(&unsigned_cqp), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(c.command(cqp()), RDMA40G_ERR_RING_FULL);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{c.bad_cqp, c.bad_cqp, kRingFull, c.ring_full}));
  }
  EXPECT_EQ(cqp()->head, 15u);
  EXPECT_EQ(WqeQword(15, 24), untouched);
}

// The model's engine as the other side: it keeps what each command carries
// (so the two agree on every field), answers the allocated local-IP index,
// and refuses a delete of what is not there with an error completion.
TEST_F(Rdma40gTables, TheEngineKeepsWhatTheCommandsCarry) {
  UseEngine();
  rdma40g_cqp* q = InitCqp(16);
  ASSERT_EQ(rdma40g_cqp_create(q, nullptr, nullptr), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_create(InitCcq(16), 0, 0, 1), RDMA40G_SUCCESS);
  rdma40g_ccq_cqe_info done{};
  const auto wait = [&](std::uint8_t opcode) { return rdma40g_poll_for_cqp_op_done(q, opcode, &done); };

  rdma40g_add_arp_entry_info arp{.mac_addr = kMac, .ip_addr = 0xC0A80002, .arp_index = 4095, .permanent = 1};
  ASSERT_EQ(rdma40g_add_arp_cache_entry(q, &arp, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0F), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_alloc_local_mac_ipaddr_entry(q, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x14), RDMA40G_SUCCESS);
  rdma40g_local_mac_ip_info local = LocalEntry(1, 1, static_cast<std::uint8_t>(done.op_ret_val));
  ASSERT_EQ(rdma40g_add_local_mac_ipaddr_entry(q, &local, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0E), RDMA40G_SUCCESS);
  rdma40g_apbvt_info port{.port = 4791, .add = 1};
  ASSERT_EQ(rdma40g_manage_apbvt_entry(q, &port, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x23), RDMA40G_SUCCESS);
  rdma40g_qhash_info hash = Connection(0);
  hash.manage = RDMA40G_QHASH_MANAGE_ADD;
  ASSERT_EQ(rdma40g_manage_quad_hash_table_entry(q, &hash, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x25), RDMA40G_SUCCESS);

  const sim::Lan40gPe& pe = engine();
  EXPECT_EQ(pe.arp().at(4095), (sim::Lan40gPeArpEntry{.ip = 0xC0A80002, .mac = kMacField, .permanent = true}));
  ASSERT_EQ(pe.local_ips().size(), 1u);
  const sim::Lan40gPeLocalIp& ip = pe.local_ips().at(done.op_ret_val & 0x3F);
  EXPECT_TRUE(ip.added);
  EXPECT_EQ(ip.ipv4, 0xC0A80001u);
  EXPECT_EQ(ip.ipv6, (std::array<std::uint32_t, 4>{0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  EXPECT_EQ(ip.mac, kMacField);
  EXPECT_EQ(pe.apbvt(), (std::set<std::uint32_t>{4791}));
  ASSERT_EQ(pe.quad_hash().size(), 1u);
  const sim::Lan40gPeQuadHash& entry = pe.quad_hash().front();
  EXPECT_EQ(entry.type, 1u);
  EXPECT_EQ(entry.id, 0x3FFFFu);
  EXPECT_EQ(entry.port, 0x2345u);
  EXPECT_EQ(entry.port_a, 0x1F90u);
  EXPECT_EQ(entry.address, (std::array<std::uint32_t, 4>{0xB1, 0xB2, 0xB3, 0xB4}));
  EXPECT_EQ(entry.address1, (std::array<std::uint32_t, 4>{0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_TRUE(entry.flag59);

  // Everything deleted again; a second ARP delete finds nothing.
  hash.manage = RDMA40G_QHASH_MANAGE_DELETE;
  ASSERT_EQ(rdma40g_manage_quad_hash_table_entry(q, &hash, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x25), RDMA40G_SUCCESS);
  port.add = 0;
  ASSERT_EQ(rdma40g_manage_apbvt_entry(q, &port, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x23), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_delete_local_mac_ipaddr_entry(q, 0, local.entry_idx, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0E), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_delete_arp_cache_entry(q, 0, 4095, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0F), RDMA40G_SUCCESS);
  EXPECT_TRUE(pe.arp().empty());
  EXPECT_TRUE(pe.local_ips().empty());
  EXPECT_TRUE(pe.apbvt().empty());
  EXPECT_TRUE(pe.quad_hash().empty());
  TakeTrace();
  ASSERT_EQ(rdma40g_delete_arp_cache_entry(q, 0, 4095, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(wait(0x0F), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_poll_for_cqp_op_done: hw returned cqp error\n"});
}

}  // namespace tables_test
}  // namespace lan40g_test
