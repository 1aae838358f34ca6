// Address vectors and multicast groups through the device's table: each
// WQE read back from the control QP's ring (its slot filled with a pattern
// first, so a quadword left unwritten shows), the group context as the
// engine reads it, the membership bookkeeping, and a refused group that
// leaves the ring as the engine can still walk it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/rdma40g/rdma40g.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace multicast_test {

using Wqe = std::array<std::uint64_t, 8>;  // quadwords 0 to 56; [3] the header

constexpr std::uint64_t kPattern = 0xA5A5A5A5A5A5A5A5;
constexpr std::uint64_t kValid = std::uint64_t{1} << 63;

constexpr std::uint64_t Op(std::uint64_t opcode) { return opcode << 32; }
constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }

rdma40g_mcast_member Member(std::uint16_t value, std::uint32_t qp_word) {
  return {.value = value, .flags = 0, .qp_word = qp_word, .use_count = 0};
}

class Rdma40gMulticast : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    context_ = AllocateDma(RDMA40G_MCAST_CONTEXT_BYTES);
    group_.ctx_buffer = context_.va;
    group_.ctx_buffer_pa = context_.pa;
  }

  // Runs `command` on a started CQP, its next slot patterned first.
  template <typename Command>
  rdma40g_status Run(Command command, Wqe* wqe) {
    const std::uint32_t slot = cqp()->head;
    for (std::uint32_t offset = 0; offset < 64; offset += 8) WriteQword(sq().pa + 64 * slot + offset, kPattern);
    const rdma40g_status status = command();
    for (std::uint32_t i = 0; i < 8; ++i) (*wqe)[i] = WqeQword(slot, 8 * i);
    cqp()->tail = cqp()->head;
    return status;
  }

  std::array<std::uint64_t, 8> Context() {
    std::array<std::uint64_t, 8> words{};
    for (std::uint32_t i = 0; i < 8; ++i) words[i] = ReadQword(context_.pa + 8 * i);
    return words;
  }

  Rdma40gDma context_;
  rdma40g_mcast_grp_info group_{};
};

rdma40g_addr_vect_info Vector(bool ipv4) {
  rdma40g_addr_vect_info info{};
  info.a0 = 0x1ABCD;  // cut to 16 bits
  info.a4 = 0x1FED;   // 12
  info.a8 = 0x1A5;    // 8
  info.a12 = 0x15A;   // 8
  info.a16 = 0xC0A80101;
  info.a24 = 0x24242424;
  info.a28 = 0x28282828;
  info.a32 = 0x32323232;
  info.a36 = 0x36363636;
  info.ipv4_valid = ipv4 ? 1 : 0;
  info.flag62 = 1;
  info.index = 0x12345;  // 16
  info.flag61 = 0;
  info.flag60 = 1;
  info.a50 = 0x5050;
  info.a52 = 0x5252;
  info.a56 = 0x1ABCDE;  // 20
  return info;
}

TEST_F(Rdma40gMulticast, AddressVectorsWriteTheirFormsFields) {
  StartCqp(16);
  const rdma40g_ah_mcast_ops& ops = *device()->ah_mcast_ops;
  struct Case {
    const char* what;
    rdma40g_ah_mcast_ops::addr_vect_op op;
    bool ipv4;
    std::uint64_t opcode;
    Wqe wqe;  // the header without its valid bit
  };
  const std::uint64_t fields8 = 0xA5ull << 32 | 0xABCDull << 48;
  const std::uint64_t fields16 = 0x5Aull << 32 | 0xFEDull << 48;
  const std::uint64_t ports = 0x5252 | 0x5050ull << 16;
  const std::uint64_t flags = 0x2345 | Bit(60) | Bit(62);
  // clang-format off
  const Case cases[] = {
      {"32-bit form: the address in quadword 32 only", ops.addr_vect_op_1c, true, 0x1C,
       {0, fields8, fields16 | 0xABCDE, 0, 0xC0A80101, 0, ports, 0}},
      {"128-bit form: A16's low 20 bits join A56", ops.addr_vect_op_1d, false, 0x1D,
       {0, fields8, fields16 | (0xABCDE | 0x80101), 0, 0x32323232ull << 32 | 0x36363636,
        0x24242424ull << 32 | 0x28282828, ports, 0}},
      {"destroy", ops.addr_vect_op_1e, true, 0x1E, {0, fields8, fields16 | 0xABCDE, 0, 0xC0A80101, 0, ports, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdma40g_addr_vect_info info = Vector(c.ipv4);
    Wqe wqe{};
    ASSERT_EQ(Run([&] { return c.op(cqp(), &info, 0, 0); }, &wqe), RDMA40G_SUCCESS);
    Wqe expected = c.wqe;
    expected[3] = Op(c.opcode) | flags | (c.ipv4 ? Bit(59) : 0) | kValid;
    EXPECT_EQ(wqe, expected);
  }
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gMulticast, GroupCommandCarriesTheContextOfItsValidMembers) {
  StartCqp(16);
  for (std::uint32_t offset = 0; offset < 64; offset += 8) WriteQword(context_.pa + offset, kPattern);
  group_.mg_id = RDMA40G_MAX_MCAST_GROUP;  // the highest id passes
  group_.members[2] = {.value = 0xBEEF, .flags = 1, .qp_word = 0xFFFC0123, .use_count = 1};
  group_.members[4] = {.value = 0x1111, .flags = 0, .qp_word = 0x44, .use_count = 1};  // not valid
  group_.members[5] = {.value = 0x0102, .flags = 3, .qp_word = 0x3FFFF, .use_count = 2};
  const std::uint8_t opcodes[] = {0x26, 0x27, 0x28};
  const rdma40g_ah_mcast_ops& ops = *device()->ah_mcast_ops;
  const rdma40g_ah_mcast_ops::mcast_grp_op calls[] = {ops.mcast_grp_op_26, ops.mcast_grp_op_27, ops.mcast_grp_op_28};
  for (int i = 0; i < 3; ++i) {
    Wqe wqe{};
    ASSERT_EQ(Run([&] { return calls[i](cqp(), &group_, 0, 0); }, &wqe), RDMA40G_SUCCESS);
    EXPECT_EQ(wqe, (Wqe{0, 0, context_.pa, Op(opcodes[i]) | 4096 | kValid, 0, 0, 0, 0}));
  }
  EXPECT_EQ(Context(), (std::array<std::uint64_t, 8>{0xBEEFull << 32 | Bit(31) | 0x0123,
                                                     0x0102ull << 32 | Bit(31) | 0x3FFFF, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Rdma40gMulticast, RefusedCommandsTakeNoSlot) {
  StartCqp(4);
  rdma40g_addr_vect_info vector = Vector(true);
  rdma40g_cqp unsigned_cqp = *cqp();
  unsigned_cqp.signature = RDMA40G_CQ_SIGNATURE;
  const rdma40g_ah_mcast_ops& ops = *device()->ah_mcast_ops;

  EXPECT_EQ(ops.addr_vect_op_1c(cqp(), nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.addr_vect_op_1c(&unsigned_cqp, &vector, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.mcast_grp_op_26(cqp(), nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.mcast_grp_op_26(nullptr, &group_, 0, 0), RDMA40G_ERR_BAD_PTR);
  group_.mg_id = RDMA40G_MAX_MCAST_GROUP + 1;
  EXPECT_EQ(ops.mcast_grp_op_27(cqp(), &group_, 0, 0), RDMA40G_ERR_BAD_PARAM);
  group_.mg_id = 1;
  group_.ctx_buffer = 0;
  EXPECT_EQ(ops.mcast_grp_op_28(cqp(), &group_, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_create_mg_ctx(nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_create_addr_vect: bad info ptr\n",
                             "rdma40g_create_addr_vect: bad cqp ptr\n",
                             "rdma40g_access_mcast_grp: bad info ptr\n",
                             "rdma40g_create_mcast_grp: bad cqp ptr\n",
                             "rdma40g_access_mcast_grp: mg_id out of range\n",
                             "rdma40g_create_mg_ctx: bad info ptr\n",
                             "rdma40g_access_mcast_grp: bad info ptr\n",
                         }));
  EXPECT_EQ(cqp()->head, 0u);

  // A full ring (three outstanding): nothing written.
  group_.ctx_buffer = context_.va;
  cqp()->head = 3;
  EXPECT_EQ(ops.addr_vect_op_1d(cqp(), &vector, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(ops.mcast_grp_op_26(cqp(), &group_, 0, 0), RDMA40G_ERR_RING_FULL);
  const std::vector<std::string> trace = TakeTrace();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[1], "rdma40g_create_addr_vect: cqp sq ring full\n");
  EXPECT_EQ(trace[3], "rdma40g_create_mcast_grp: cqp sq ring full\n");
  EXPECT_EQ(cqp()->head, 3u);
  EXPECT_EQ(WqeQword(3, 24), 0u);
}

// A group without a context is refused before it takes a slot: the command
// after it runs. A slot taken and left unwritten would stop the engine at
// it, and the next command would never complete. Then the model's engine
// reads a group's context and keeps an address vector.
TEST_F(Rdma40gMulticast, TheEngineRunsPastARefusedGroupAndReadsTheNext) {
  UseEngine();
  rdma40g_cqp* q = InitCqp(16);
  ASSERT_EQ(rdma40g_cqp_create(q, nullptr, nullptr), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_create(InitCcq(16), 0, 0, 1), RDMA40G_SUCCESS);
  group_.mg_id = 7;
  group_.ctx_buffer = 0;
  EXPECT_EQ(rdma40g_mcast_grp_op_26(q, &group_, 0, 1), RDMA40G_ERR_BAD_PTR);
  ASSERT_EQ(rdma40g_cqp_nop(q, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(q, RDMA40G_CQP_OP_NOP, nullptr), RDMA40G_SUCCESS);
  EXPECT_EQ(engine().opcodes().back(), RDMA40G_CQP_OP_NOP);

  // The engine reads the group's context at the command, and keeps the
  // address vector as sent.
  group_.ctx_buffer = context_.va;
  rdma40g_mcast_member first = Member(0x0A0B, 0x12);
  rdma40g_mcast_member second = Member(0x0C0D, 0x34);
  ASSERT_EQ(rdma40g_add_mcast_grp(&group_, &first), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_add_mcast_grp(&group_, &second), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_mcast_grp_op_26(q, &group_, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(q, RDMA40G_CQP_OP_CREATE_MCAST_GRP, nullptr), RDMA40G_SUCCESS);
  rdma40g_addr_vect_info vector = Vector(false);
  ASSERT_EQ(rdma40g_addr_vect_op_1c(q, &vector, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(q, RDMA40G_CQP_OP_CREATE_ADDR_VECT, nullptr), RDMA40G_SUCCESS);

  const sim::Lan40gPe& pe = engine();
  ASSERT_EQ(pe.multicast().count(7), 1u);
  const sim::Lan40gPeMulticast& read = pe.multicast().at(7);
  EXPECT_EQ(read.opcode, RDMA40G_CQP_OP_CREATE_MCAST_GRP);
  EXPECT_EQ(read.context_address, context_.pa);
  EXPECT_EQ(read.context, (std::array<std::uint64_t, 8>{0x0A0Bull << 32 | Bit(31) | 0x12,
                                                        0x0C0Dull << 32 | Bit(31) | 0x34, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(pe.address_vectors().count(0x2345), 1u);
  const std::array<std::uint64_t, 8>& kept = pe.address_vectors().at(0x2345);
  EXPECT_EQ(kept[4], 0x32323232ull << 32 | 0x36363636);
  EXPECT_EQ(kept[5], 0x24242424ull << 32 | 0x28282828);
  EXPECT_EQ(kept[6], 0x5252 | 0x5050ull << 16);
}

TEST_F(Rdma40gMulticast, MembersAreCountedOncePerQpAndValue) {
  const rdma40g_ah_mcast_ops& ops = *device()->ah_mcast_ops;
  rdma40g_mcast_member a = Member(0x10, 0x00001);
  // The same QP id and value: the QP word's bits above 17 are not compared.
  rdma40g_mcast_member a_again = Member(0x10, 0xABC00001);
  EXPECT_TRUE(rdma40g_mcast_member_match(&a, &a_again));
  rdma40g_mcast_member other_value = Member(0x11, 0x00001);
  rdma40g_mcast_member other_qp = Member(0x10, 0x00002);
  EXPECT_FALSE(rdma40g_mcast_member_match(&a, &other_value));
  EXPECT_FALSE(rdma40g_mcast_member_match(&a, &other_qp));

  ASSERT_EQ(ops.add_mcast_grp(&group_, &a), RDMA40G_SUCCESS);
  ASSERT_EQ(ops.add_mcast_grp(&group_, &a_again), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.member_count, 1u);
  EXPECT_EQ(group_.members[0].use_count, 2u);
  EXPECT_EQ(group_.members[0].flags, RDMA40G_MCAST_MEMBER_VALID);
  EXPECT_EQ(group_.members[0].qp_word, 0x00001u);
  EXPECT_EQ(group_.members[1].flags, 0u);

  // Seven more distinct members fill the group; a ninth finds no slot.
  for (std::uint32_t qp = 2; qp <= 8; ++qp) {
    rdma40g_mcast_member m = Member(0x10, qp);
    ASSERT_EQ(ops.add_mcast_grp(&group_, &m), RDMA40G_SUCCESS);
  }
  EXPECT_EQ(group_.member_count, 8u);
  rdma40g_mcast_member ninth = Member(0x10, 9);
  EXPECT_EQ(ops.add_mcast_grp(&group_, &ninth), RDMA40G_ERR_NO_FREE_SLOT);
  // One more use of a present member still counts.
  EXPECT_EQ(ops.add_mcast_grp(&group_, &other_qp), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.members[1].use_count, 2u);

  EXPECT_EQ(ops.del_mcast_grp(&group_, &ninth), RDMA40G_ERR_BAD_PARAM);
  ASSERT_EQ(ops.del_mcast_grp(&group_, &a), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.members[0].flags, RDMA40G_MCAST_MEMBER_VALID);
  EXPECT_EQ(group_.member_count, 8u);
  ASSERT_EQ(ops.del_mcast_grp(&group_, &a_again), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.members[0].flags, 0u);
  EXPECT_EQ(group_.member_count, 7u);
  EXPECT_EQ(ops.del_mcast_grp(&group_, &a), RDMA40G_ERR_BAD_PARAM);
  // The freed slot is the first free one again.
  ASSERT_EQ(ops.add_mcast_grp(&group_, &ninth), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.members[0].qp_word, 9u);

  // A present member whose count is already 0 (a record not kept by these
  // routines) is freed, its count not wrapped.
  group_.members[0].use_count = 0;
  ASSERT_EQ(ops.del_mcast_grp(&group_, &ninth), RDMA40G_SUCCESS);
  EXPECT_EQ(group_.members[0].flags, 0u);
  EXPECT_EQ(group_.members[0].use_count, 0u);

  EXPECT_EQ(ops.add_mcast_grp(nullptr, &a), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.add_mcast_grp(&group_, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.del_mcast_grp(nullptr, &a), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.del_mcast_grp(&group_, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_add_mcast_grp: bad ctx ptr\n",
                             "rdma40g_add_mcast_grp: bad mg ptr\n",
                             "rdma40g_del_mcast_grp: bad ctx ptr\n",
                             "rdma40g_del_mcast_grp: bad mg ptr\n",
                         }));
}

}  // namespace multicast_test
}  // namespace lan40g_test
