// Posting on a QP's own rings through the shared code's header: the WQEs
// each send operation leaves in ring memory, reservation with its valid
// bits, padding and full ring, the WQE doorbell against the engine's shadow
// position, push, the limits checked before anything is taken, and receive
// posting. The test plays the engine: it moves the shadow position and the
// tails a completion would move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {
namespace post {

using Trace = std::vector<std::string>;

constexpr std::uint32_t kQpId = 0x2A;
constexpr std::uint32_t kUntouched = 0xDEADBEEF;  // what doorbell words hold until written

std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }
std::uint64_t Opcode(std::uint64_t opcode) { return opcode << 32; }
std::uint64_t Valid(std::uint64_t polarity) { return polarity << 63; }
unsigned OpcodeOf(std::uint64_t header) { return static_cast<unsigned>(header >> 32 & 0x3F); }
unsigned ValidOf(std::uint64_t header) { return static_cast<unsigned>(header >> 63); }

struct QpShape {
  std::uint32_t sq_size = 4;
  std::uint32_t rq_size = 4;
  std::uint8_t max_sq_frag_cnt = 1;
  std::uint8_t max_rq_frag_cnt = 1;
  std::uint8_t reserve_first = 0;
  std::uint8_t use_srq = 0;
};

class Rdma40gPost : public Rdma40gEngineTest {
 protected:
  // A QP verbs record on rings, shadow area, doorbell words and push area
  // of DMA memory.
  rdma40g_qp_uk* MakeQp(const QpShape& shape = {}) {
    const std::uint32_t quanta = shape.sq_size << (shape.max_sq_frag_cnt < 2 ? 0 : shape.max_sq_frag_cnt < 4 ? 1 : 2);
    sq_ = AllocateDma(32 * quanta);
    rq_ = AllocateDma(128 * shape.rq_size);
    shadow_ = AllocateDma(64);
    doorbell_ = AllocateDma(8);
    push_db_ = AllocateDma(8);
    push_ = AllocateDma(128);
    WriteQword(doorbell_.pa, kUntouched);
    WriteQword(push_db_.pa, kUntouched);
    sq_ids_.assign(quanta, ~std::uint64_t{0});
    rq_ids_.assign(shape.rq_size, ~std::uint64_t{0});
    rdma40g_qp_uk_init_info info{};
    info.sq_base = sq_.va;
    info.rq_base = rq_.va;
    info.wqe_alloc_reg = doorbell_.va;
    info.shadow_area = shadow_.va;
    info.sq_wrtrk_array = sq_ids_.data();
    info.rq_wrid_array = rq_ids_.data();
    info.push_db = push_db_.va;
    info.push_wqe = push_.va;
    info.qp_id = kQpId;
    info.sq_size = shape.sq_size;
    info.rq_size = shape.rq_size;
    info.max_sq_frag_cnt = shape.max_sq_frag_cnt;
    info.max_rq_frag_cnt = shape.max_rq_frag_cnt;
    info.reserve_first_position = shape.reserve_first;
    qp_ = {};
    qp_.use_srq = shape.use_srq;
    EXPECT_EQ(rdma40g_qp_uk_init(&qp_, &info), RDMA40G_SUCCESS);
    return &qp_;
  }

  // Quadword n of the send quantum at `position`, of the receive WQE at
  // `position`, of the push area.
  std::uint64_t Sq(std::uint32_t position, std::uint32_t n) { return ReadQword(sq_.pa + 32 * position + 8 * n); }
  std::uint64_t Rq(std::uint32_t position, std::uint32_t n) {
    return ReadQword(rq_.pa + (32u << qp_.rq_wqe_size) * position + 8 * n);
  }
  std::uint64_t Push(std::uint32_t n) { return ReadQword(push_.pa + 8 * n); }
  std::uint32_t Doorbell() { return static_cast<std::uint32_t>(ReadQword(doorbell_.pa)); }
  std::uint32_t PushDoorbell() { return static_cast<std::uint32_t>(ReadQword(push_db_.pa)); }
  void ResetDoorbells() {
    WriteQword(doorbell_.pa, kUntouched);
    WriteQword(push_db_.pa, kUntouched);
  }
  // The engine's send position, as it writes it to the shadow area.
  void SetShadow(std::uint64_t value) { WriteQword(shadow_.pa, value); }
  // What a completion of everything posted does to the send ring.
  void RetireAll() { qp_.sq_ring.tail = qp_.sq_ring.head; }

  rdma40g_post_sq_info Send(std::uint64_t wr_id, rdma40g_sge* list, std::uint8_t count) {
    rdma40g_post_sq_info info{};
    info.wr_id = wr_id;
    info.op_type = RDMA40G_OP_SEND;
    info.op.send = {.sg_list = list, .num_sges = count};
    return info;
  }
  rdma40g_status PostSend(std::uint64_t wr_id, std::uint8_t count = 1, std::uint8_t post = 0) {
    rdma40g_post_sq_info info = Send(wr_id, fragments_, count);
    return qp_.ops->send(&qp_, &info, 0, post);
  }

  rdma40g_qp_uk qp_{};
  Rdma40gDma sq_, rq_, shadow_, doorbell_, push_db_, push_;
  std::vector<std::uint64_t> sq_ids_, rq_ids_;
  rdma40g_sge fragments_[8] = {
      {0x1000, 0x10, 0x101}, {0x2000, 0x20, 0x202}, {0x3000, 0x30, 0x303}, {0x4000, 0x40, 0x404},
      {0x5000, 0x50, 0x505}, {0x6000, 0x60, 0x606}, {0x7000, 0x70, 0x707}, {0x8000, 0x80, 0x808},
  };
};

// ---- reservation ----

TEST_F(Rdma40gPost, ValidBitsFollowThePassesAndARingOfNHoldsNMinusOne) {
  for (const std::uint8_t reserve_first : {0, 1}) {
    SCOPED_TRACE(reserve_first);
    MakeQp({.sq_size = 4, .reserve_first = reserve_first});
    const std::uint32_t first = reserve_first;
    for (std::uint32_t n = 0; n < 3; ++n) ASSERT_EQ(PostSend(100 + n), RDMA40G_SUCCESS);
    EXPECT_EQ(ValidOf(Sq(first, 3)), 1u);  // the first WQE after init, wherever it sits
    EXPECT_EQ(ValidOf(Sq(first + 2, 3)), 1u);
    EXPECT_EQ(sq_ids_[first], 100u);
    EXPECT_EQ(sq_ids_[(first + 2) % 4], 102u);

    // Three outstanding on a ring of four: the fourth is refused, nothing taken.
    const std::uint32_t head = qp_.sq_ring.head;
    const std::uint64_t next = Sq(head, 3);
    EXPECT_EQ(PostSend(103), RDMA40G_ERR_QP_RING_FULL);
    EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_send: sq is full\n"}));
    EXPECT_EQ(qp_.sq_ring.head, head);
    EXPECT_EQ(Sq(head, 3), next);

    // Once retired, the ring goes round: position 0 of the next pass carries 0.
    RetireAll();
    for (std::uint32_t n = 0; n < 3; ++n) ASSERT_EQ(PostSend(200 + n), RDMA40G_SUCCESS);
    EXPECT_EQ(ValidOf(Sq(0, 3)), 0u);
    EXPECT_EQ(sq_ids_[0], reserve_first == 0 ? 201u : 200u);
  }
}

TEST_F(Rdma40gPost, LargerWqesStartAlignedAfterUnsignaledNops) {
  MakeQp({.sq_size = 4, .max_sq_frag_cnt = 4});  // 16 quanta
  ASSERT_EQ(PostSend(1, 1), RDMA40G_SUCCESS);    // 0
  ASSERT_EQ(PostSend(2, 2), RDMA40G_SUCCESS);    // NOP at 1, WQE at 2-3
  ASSERT_EQ(PostSend(3, 4), RDMA40G_SUCCESS);    // 4-7, already aligned
  ASSERT_EQ(PostSend(4, 1), RDMA40G_SUCCESS);    // 8
  EXPECT_EQ(qp_.sq_ring.head, 9u);
  EXPECT_EQ(Sq(1, 3), Opcode(RDMA40G_OP_NOP) | Valid(1));  // not signaled, no fences
  EXPECT_EQ(Sq(1, 0) | Sq(1, 1) | Sq(1, 2), 0u);
  EXPECT_EQ(sq_ids_[1], 0u);
  EXPECT_EQ(sq_ids_[2], 2u);
  EXPECT_EQ(sq_ids_[4], 3u);
  EXPECT_EQ(Sq(4, 3) >> 38 & 7, 3u);  // additional fragments
  // What a completion retires at each WQE.
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 0), 1u);
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 1), 1u);
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 2), 2u);
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 4), 4u);

  // Three NOPs and four quanta do not fit in the six left: nothing is taken.
  const std::uint64_t quantum9 = Sq(9, 3);
  EXPECT_EQ(PostSend(5, 4), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(qp_.sq_ring.head, 9u);
  EXPECT_EQ(Sq(9, 3), quantum9);
  TakeTrace();

  // Retired: padding at 9-11 and the WQE at 12-15, then one at 0 flips the pass.
  RetireAll();
  ASSERT_EQ(PostSend(5, 4), RDMA40G_SUCCESS);
  EXPECT_EQ(ValidOf(Sq(11, 3)), 1u);
  EXPECT_EQ(OpcodeOf(Sq(11, 3)), RDMA40G_OP_NOP);
  EXPECT_EQ(sq_ids_[12], 5u);
  EXPECT_EQ(qp_.sq_ring.head, 0u);
  ASSERT_EQ(PostSend(6, 2), RDMA40G_SUCCESS);
  EXPECT_EQ(ValidOf(Sq(0, 3)), 0u);

  // Kept position 0: a two-quantum WQE first pads position 1.
  MakeQp({.sq_size = 4, .max_sq_frag_cnt = 2, .reserve_first = 1});
  ASSERT_EQ(PostSend(7, 2), RDMA40G_SUCCESS);
  EXPECT_EQ(Sq(1, 3), Opcode(RDMA40G_OP_NOP) | Valid(1));
  EXPECT_EQ(sq_ids_[2], 7u);
  EXPECT_EQ(ValidOf(Sq(2, 3)), 1u);
}

// ---- the doorbell ----

TEST_F(Rdma40gPost, TheDoorbellRingsOnlyWhenTheEngineHasCaughtUp) {
  MakeQp({.sq_size = 8});
  struct Case {
    const char* name;
    std::uint64_t shadow;  // what the engine wrote, added to the tail
    std::uint8_t post;
    bool rung;
  };
  const Case cases[] = {
      {"caught up", 0, 1, true},
      {"bits above 13 are not the position", Bit(14) | Bit(40), 1, true},
      {"behind", 5, 1, false},
      {"not asked", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetShadow(c.shadow + qp_.sq_ring.tail);
    ResetDoorbells();
    ASSERT_EQ(PostSend(1, 1, c.post), RDMA40G_SUCCESS);
    EXPECT_EQ(Doorbell(), c.rung ? kQpId : kUntouched);
    RetireAll();
  }
  // The engine at the tail after retirement rings again; a position outside
  // the ring never equals the tail.
  qp_.sq_ring.tail = 3;
  SetShadow(3);
  ResetDoorbells();
  qp_.ops->qp_post_wr(&qp_);
  EXPECT_EQ(Doorbell(), kQpId);
  SetShadow(0x3FFF);
  ResetDoorbells();
  qp_.ops->qp_post_wr(&qp_);
  EXPECT_EQ(Doorbell(), kUntouched);
  EXPECT_EQ(PushDoorbell(), kUntouched);
}

TEST_F(Rdma40gPost, AnEngineIdleAheadOfTheTailIsRungForTheNextPost) {
  MakeQp({.sq_size = 8, .max_sq_frag_cnt = 2});  // 16 quanta
  SetShadow(0);
  ASSERT_EQ(PostSend(1, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Doorbell(), kQpId);
  // The engine ran it and waits at 1; nothing is polled, so the tail stays 0.
  SetShadow(1);
  ResetDoorbells();
  ASSERT_EQ(PostSend(2, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Doorbell(), kQpId);  // else the WQE at 1 would never run
  // Two posts, the doorbell considered at the second: the engine idle at the
  // first (a two-quantum WQE padded from 3 to 4) is rung.
  SetShadow(2);
  ResetDoorbells();
  ASSERT_EQ(PostSend(3, 1, 0), RDMA40G_SUCCESS);  // 2
  ASSERT_EQ(PostSend(4, 2, 1), RDMA40G_SUCCESS);  // NOP at 3, WQE at 4-5
  EXPECT_EQ(Doorbell(), kQpId);
  // Still working behind the new WQE: no register write.
  SetShadow(4);
  ResetDoorbells();
  ASSERT_EQ(PostSend(5, 1, 1), RDMA40G_SUCCESS);  // 6
  EXPECT_EQ(Doorbell(), kUntouched);
  // Considered once: the engine reaching 6 later is not rung for it again.
  SetShadow(6);
  qp_.ops->qp_post_wr(&qp_);
  EXPECT_EQ(Doorbell(), kUntouched);
}

// ---- the WQEs of each operation ----

TEST_F(Rdma40gPost, EachOperationWritesItsWqe) {
  const std::uint8_t inline_data[20] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                        0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
  constexpr std::uint64_t kPattern = 0x5A5A5A5A5A5A5A5A;
  const rdma40g_sge remote{0xAB000, 0x1000, 0x7788};
  struct Case {
    const char* name;
    std::function<rdma40g_status(rdma40g_qp_uk*, rdma40g_post_sq_info*)> post;
    std::function<void(rdma40g_post_sq_info*)> fill;
    std::uint64_t q0, q1, q2, header;  // header without its valid bit
    std::uint64_t q4 = 0, q5 = 0;
  };
  const std::uint64_t kFences = Bit(60) | Bit(61) | Bit(62);
  const Case cases[] = {
      {"rdma write of two fragments", [](auto* qp, auto* info) { return qp->ops->rdma_write(qp, info, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op.rdma_write = {fragments_, 2, remote};
       },
       0x1000, 0x10 | std::uint64_t{0x101} << 32, 0xAB000, 0x7788 | Opcode(0) | std::uint64_t{1} << 38 | kFences,
       0x2000, 0x20 | std::uint64_t{0x202} << 32},
      {"rdma read", [](auto* qp, auto* info) { return qp->ops->rdma_read(qp, info, 0, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op.rdma_read = {fragments_[2], remote};
       },
       0x3000, 0x30 | std::uint64_t{0x303} << 32, 0xAB000, 0x7788 | Opcode(1) | kFences},
      {"rdma read invalidating", [](auto* qp, auto* info) { return qp->ops->rdma_read(qp, info, 1, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op.rdma_read = {fragments_[2], remote};
       },
       0x3000, 0x30 | std::uint64_t{0x303} << 32, 0xAB000, 0x7788 | Opcode(11) | kFences},
      {"send with invalidate", [](auto* qp, auto* info) { return qp->ops->send(qp, info, 0x9911, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op_type = RDMA40G_OP_SEND_INV;
         info->op.send = {fragments_, 1};
       },
       0x1000, 0x10 | std::uint64_t{0x101} << 32, 0, 0x9911 | Opcode(4) | kFences},
      {"inline rdma write", [](auto* qp, auto* info) { return qp->ops->imm_rdma_write(qp, info, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op.inline_rdma_write = {inline_data, 20, remote};
       },
       0x0706050403020100, 0x0F0E0D0C0B0A0908, 0xAB000,
       0x7788 | Opcode(0) | std::uint64_t{20} << 48 | Bit(57) | kFences, 0x13121110, kPattern},
      {"inline send keeps quadword 2", [](auto* qp, auto* info) { return qp->ops->imm_send(qp, info, 0x55, 0, 0); },
       [&](rdma40g_post_sq_info* info) {
         info->op_type = RDMA40G_OP_SEND;
         info->op.inline_send = {inline_data, 3};
       },
       0x020100, 0, kPattern, 0x55 | Opcode(3) | std::uint64_t{3} << 48 | Bit(57) | kFences},
      {"local invalidate", [](auto* qp, auto* info) { return qp->ops->stag_local_invalidate(qp, info, 0); },
       [](rdma40g_post_sq_info* info) { info->op.inv_local_stag.target_stag = 0xCAFE01; }, 0,
       std::uint64_t{0xCAFE01} << 32, 0, Opcode(10) | kFences},
      {"window bind", [](auto* qp, auto* info) { return qp->ops->mw_bind(qp, info, 0); },
       [](rdma40g_post_sq_info* info) {
         info->op.bind_window = {.mr_stag = 0x1100,
                                 .bind_addr = 0x123456789A,
                                 .bind_len = 0x80000000,
                                 .addressing_type = 1,
                                 .access_a = 1,
                                 .access_b = 1,
                                 .mw_stag = 0x2200};
       },
       0xFFFFFFFF80000000, 0x1100 | std::uint64_t{0x2200} << 32, 0x123456789A,
       Opcode(8) | Bit(50) | Bit(51) | Bit(53) | kFences},
      {"window bind, flag B, zero-based", [](auto* qp, auto* info) { return qp->ops->mw_bind(qp, info, 0); },
       [](rdma40g_post_sq_info* info) {
         info->op.bind_window = {.mr_stag = 1,
                                 .bind_addr = 2,
                                 .bind_len = 0x1000,
                                 .addressing_type = 0,
                                 .access_a = 0,
                                 .access_b = 1,
                                 .mw_stag = 3};
       },
       0x1000, 1 | std::uint64_t{3} << 32, 2, Opcode(8) | Bit(51) | kFences},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeQp({.sq_size = 4, .max_sq_frag_cnt = 3});
    for (std::uint32_t n = 0; n < 8; ++n) WriteQword(sq_.pa + 8 * n, kPattern);
    rdma40g_post_sq_info info{};
    info.wr_id = 0x77;
    info.signaled = 1;
    info.read_fence = 1;
    info.local_fence = 1;
    c.fill(&info);
    ASSERT_EQ(c.post(&qp_, &info), RDMA40G_SUCCESS);
    EXPECT_EQ(Sq(0, 0), c.q0);
    EXPECT_EQ(Sq(0, 1), c.q1);
    EXPECT_EQ(Sq(0, 2), c.q2);
    EXPECT_EQ(Sq(0, 3), c.header | Valid(1));
    if (c.q4 != 0) {
      EXPECT_EQ(Sq(0, 4), c.q4);
      EXPECT_EQ(Sq(0, 5), c.q5);
    }
    EXPECT_EQ(sq_ids_[0], 0x77u);
    EXPECT_EQ(Doorbell(), kUntouched);
  }

  // A NOP: its ID and signaled flag from the arguments, no fences.
  MakeQp();
  SetShadow(0);
  ASSERT_EQ(qp_.ops->nop(&qp_, 0x99, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Sq(0, 3), Opcode(12) | Bit(62) | Valid(1));
  EXPECT_EQ(sq_ids_[0], 0x99u);
  EXPECT_EQ(Doorbell(), kQpId);
}

TEST_F(Rdma40gPost, InlineDataFillsItsWqeSize) {
  std::uint8_t data[112];
  for (std::uint32_t i = 0; i < 112; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  MakeQp({.sq_size = 4, .max_sq_frag_cnt = 4});  // 16 quanta
  rdma40g_post_sq_info info{};
  info.op_type = RDMA40G_OP_SEND;
  info.op.inline_send = {data, 112};
  ASSERT_EQ(qp_.ops->imm_send(&qp_, &info, 0, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(Sq(0, 0), 0x0807060504030201u);
  EXPECT_EQ(Sq(0, 4), 0x1817161514131211u);   // byte 16 at byte 32
  EXPECT_EQ(Sq(0, 15), 0x706F6E6D6C6B6A69u);  // byte 111 at byte 127
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 0), 4u);
  info.op.inline_send.len = 17;
  ASSERT_EQ(qp_.ops->imm_send(&qp_, &info, 0, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(qp_.sq_ring.head, 6u);
  EXPECT_EQ(Sq(4, 4), 0x11u);
  EXPECT_EQ(rdma40g_sq_wqe_quanta(&qp_, 4), 2u);
}

// ---- push ----

TEST_F(Rdma40gPost, PushCopiesShortInlineSendsToTheEngine) {
  std::uint8_t data[97];
  for (std::uint32_t i = 0; i < 97; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  struct Case {
    const char* name;
    std::uint32_t length;
    std::uint32_t stag;
    std::uint64_t push_opcode;
  };
  const Case pushed[] = {
      {"96 bytes", 96, 0, RDMA40G_OP_SEND},
      {"with a STag to invalidate", 16, 0x4455, RDMA40G_OP_SEND_INV},
  };
  for (const Case& c : pushed) {
    SCOPED_TRACE(c.name);
    MakeQp({.sq_size = 8, .max_sq_frag_cnt = 4});
    SetShadow(0);
    ASSERT_EQ(PostSend(1, 1), RDMA40G_SUCCESS);  // the pushed WQE at 1, or padded to 4
    rdma40g_post_sq_info info{};
    info.wr_id = 0x31;
    info.op_type = 5;  // the ring keeps the request's own type
    info.signaled = 1;
    info.local_fence = 1;
    info.op.inline_send = {data, c.length};
    ASSERT_EQ(qp_.ops->imm_send(&qp_, &info, c.stag, 1, 1), RDMA40G_SUCCESS);
    const std::uint32_t at = c.length > 48 ? 4 : 1;
    const std::uint64_t ring_header = Sq(at, 3);
    EXPECT_EQ(OpcodeOf(ring_header), info.op_type);
    EXPECT_NE(ring_header & Bit(61), 0u);  // the ring keeps the local fence
    EXPECT_EQ(Push(0), 0xA7A6A5A4A3A2A1A0u);
    EXPECT_EQ(Push(3),
              c.stag | Opcode(c.push_opcode) | std::uint64_t{c.length} << 48 | Bit(56) | Bit(57) | Bit(62) | Valid(1));
    if (c.length == 96) EXPECT_EQ(Push(15), Sq(at, 15));
    EXPECT_EQ(PushDoorbell(), kQpId);
    EXPECT_EQ(Doorbell(), kUntouched);  // the push is the engine's news
  }

  // No inline data: the push copy carries the ring position.
  MakeQp({.sq_size = 4});
  ASSERT_EQ(PostSend(1, 1), RDMA40G_SUCCESS);
  rdma40g_post_sq_info info{};
  info.op_type = RDMA40G_OP_SEND;
  info.op.inline_send = {nullptr, 0};
  ASSERT_EQ(qp_.ops->imm_send(&qp_, &info, 0, 1, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(Push(0), 1u);

  // 97 bytes are not pushed: rung through the post as any other WQE.
  MakeQp({.sq_size = 4, .max_sq_frag_cnt = 4});
  SetShadow(0);
  WriteQword(push_.pa + 24, kUntouched);
  info.op.inline_send = {data, 97};
  ASSERT_EQ(qp_.ops->imm_send(&qp_, &info, 0, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Push(3), kUntouched);
  EXPECT_EQ(PushDoorbell(), kUntouched);
  EXPECT_EQ(Doorbell(), kQpId);
}

// ---- limits, checked before anything is taken ----

TEST_F(Rdma40gPost, LimitsAreCheckedBeforeAPositionIsTaken) {
  rdma40g_sge big[2] = {{0x1000, 0x7FBFFFFF, 1}, {0x2000, 1, 1}};                // 0x7FC00000 in all
  rdma40g_sge wrapping[2] = {{0x1000, 0xFFFFFFFF, 1}, {0x2000, 0x7FC00001, 1}};  // 0x7FC00000 in 32 bits
  std::uint8_t data[113] = {};
  struct Case {
    const char* name;
    std::function<rdma40g_status(rdma40g_qp_uk*)> post;
    rdma40g_status status;
    Trace trace;
  };
  const auto write = [](rdma40g_sge* list, std::uint8_t count) {
    return [list, count](rdma40g_qp_uk* qp) {
      rdma40g_post_sq_info info{};
      info.op.rdma_write = {.lo_sg_list = list, .num_lo_sges = count, .rem_addr = {}};
      return qp->ops->rdma_write(qp, &info, 0);
    };
  };
  const auto send = [](rdma40g_sge* list, std::uint8_t count) {
    return [list, count](rdma40g_qp_uk* qp) {
      rdma40g_post_sq_info info{};
      info.op.send = {.sg_list = list, .num_sges = count};
      return qp->ops->send(qp, &info, 0, 0);
    };
  };
  const auto inline_send = [&data](std::uint32_t length) {
    return [&data, length](rdma40g_qp_uk* qp) {
      rdma40g_post_sq_info info{};
      info.op.inline_send = {data, length};
      return qp->ops->imm_send(qp, &info, 0, 1, 0);
    };
  };
  const auto inline_write = [&data](std::uint32_t length) {
    return [&data, length](rdma40g_qp_uk* qp) {
      rdma40g_post_sq_info info{};
      info.op.inline_rdma_write = {data, length, {}};
      return qp->ops->imm_rdma_write(qp, &info, 0);
    };
  };
  const Case cases[] = {
      {"write of the maximum fragments", write(fragments_, 2), RDMA40G_SUCCESS, {}},
      {"write of one more",
       write(fragments_, 3),
       RDMA40G_ERR_INVALID_FRAG_COUNT,
       {"rdma40g_rdma_write: invalid frag count 0x3\n"}},
      {"send of the maximum", send(fragments_, 2), RDMA40G_SUCCESS, {}},
      {"send of one more",
       send(fragments_, 3),
       RDMA40G_ERR_INVALID_FRAG_COUNT,
       {"rdma40g_send: frag cnt (0x3) more than max  (0x2)\n"}},
      {"write of 0x7FC00000 bytes", write(big, 2), RDMA40G_SUCCESS, {}},
      {"write one byte longer",
       [&](rdma40g_qp_uk* qp) {
         big[1].len = 2;
         const rdma40g_status status = write(big, 2)(qp);
         big[1].len = 1;
         return status;
       },
       RDMA40G_ERR_INVALID_MSG_SIZE,
       {"rdma40g_rdma_write: invalid message size 0x7fc00001\n"}},
      {"write whose lengths wrap in 32 bits",
       write(wrapping, 2),
       RDMA40G_ERR_INVALID_MSG_SIZE,
       {"rdma40g_rdma_write: invalid message size 0xffffffff\n"}},
      {"inline send of 112", inline_send(112), RDMA40G_SUCCESS, {}},
      {"inline send of 113",
       inline_send(113),
       RDMA40G_ERR_INVALID_IMM_DATA_SIZE,
       {"rdma40g_imm_send: invalid imm data size 0x71\n"}},
      {"inline write of 113",
       inline_write(113),
       RDMA40G_ERR_INVALID_IMM_DATA_SIZE,
       {"rdma40g_imm_rdma_write: invalid imm data size 0x71\n"}},
      {"send without its list", send(nullptr, 1), RDMA40G_ERR_BAD_PTR, {"rdma40g_send: bad info ptr\n"}},
      {"inline send without its data",
       [](rdma40g_qp_uk* qp) {
         rdma40g_post_sq_info info{};
         info.op.inline_send = {nullptr, 4};
         return qp->ops->imm_send(qp, &info, 0, 0, 0);
       },
       RDMA40G_ERR_BAD_PTR,
       {"rdma40g_imm_send: bad info ptr\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeQp({.sq_size = 4, .max_sq_frag_cnt = 2});
    EXPECT_EQ(c.post(&qp_), c.status);
    EXPECT_EQ(TakeTrace(), c.trace);
    if (c.status != RDMA40G_SUCCESS) {
      EXPECT_EQ(qp_.sq_ring.head, 0u);
      EXPECT_EQ(Sq(0, 3), 0u);
      EXPECT_EQ(qp_.swqe_polarity, 0);
    }
  }
}

TEST_F(Rdma40gPost, BadRecordsAreRefusedByName) {
  MakeQp();
  rdma40g_post_sq_info info{};
  rdma40g_qp_uk unsigned_qp = qp_;
  unsigned_qp.signature = 0;
  const rdma40g_qp_uk_ops* ops = &rdma40g_qp_uk_ops_table;
  EXPECT_EQ(ops->rdma_write(&unsigned_qp, &info, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->rdma_write(&qp_, nullptr, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->rdma_read(nullptr, &info, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->rdma_read(&qp_, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->send(nullptr, &info, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->imm_rdma_write(nullptr, &info, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->imm_send(nullptr, &info, 0, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->stag_local_invalidate(nullptr, &info, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->stag_local_invalidate(&qp_, nullptr, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->mw_bind(nullptr, &info, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->mw_bind(&qp_, nullptr, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->nop(&unsigned_qp, 0, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->post_receive(nullptr, nullptr), RDMA40G_ERR_BAD_PTR);
  ops->qp_post_wr(nullptr);
  ops->qp_ring_push_db(&unsigned_qp);
  EXPECT_EQ(TakeTrace(), (Trace{
                             "rdma40g_rdma_write: bad qp ptr\n",
                             "rdma40g_rdma_write: bad info ptr\n",
                             "rdma40g_rdma_read: bad qp ptr\n",
                             "rdma40g_rdma_read: bad info ptr\n",
                             "rdma40g_send: bad qp ptr\n",
                             "rdma40g_imm_rdma_write: bad qp ptr\n",
                             "rdma40g_imm_send: bad qp ptr\n",
                             "rdma40g_stag_local_invalidate: bad qp ptr\n",
                             "rdma40g_stag_local_invalidate: bad info ptr\n",
                             "rdma40g_mw_bind: bad qp ptr\n",
                             "rdma40g_mw_bind: bad info ptr\n",
                             "rdma40g_post_receive: bad qp ptr\n",
                         }));
  EXPECT_EQ(qp_.sq_ring.head, 0u);
  EXPECT_EQ(Doorbell(), kUntouched);
  EXPECT_EQ(PushDoorbell(), kUntouched);

  // A full ring names each operation.
  for (std::uint32_t n = 0; n < 3; ++n) ASSERT_EQ(qp_.ops->nop(&qp_, n, 0, 0), RDMA40G_SUCCESS);
  // Field by field on zeroed bytes: the inline operations read the count
  // with the padding after it as their 32-bit length, and a copied record
  // brings whatever its padding held.
  std::memset(&info.op, 0, sizeof(info.op));
  info.op.send.sg_list = fragments_;
  info.op.send.num_sges = 1;
  EXPECT_EQ(ops->rdma_read(&qp_, &info, 0, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops->imm_rdma_write(&qp_, &info, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops->stag_local_invalidate(&qp_, &info, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops->mw_bind(&qp_, &info, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops->nop(&qp_, 0, 0, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(TakeTrace(), (Trace{
                             "rdma40g_rdma_read: sq is full sq tail 0x0 head 0x3\n",
                             "rdma40g_imm_rdma_write: sq is full\n",
                             "rdma40g_stag_local_invalidate: sq is full\n",
                             "rdma40g_mw_bind: sq is full\n",
                             "rdma40g_nop: sq is full\n",
                         }));

  // Ring figures no init wrote: nothing is placed past the ring.
  for (const rdma40g_ring spoiled :
       {rdma40g_ring{.head = 9, .tail = 0, .size = 4}, rdma40g_ring{.head = 0, .tail = 4, .size = 4},
        rdma40g_ring{.head = 0, .tail = 0, .size = 0}}) {
    qp_.sq_ring = spoiled;
    qp_.rq_ring = spoiled;
    EXPECT_EQ(ops->nop(&qp_, 0, 0, 0), RDMA40G_ERR_QP_RING_FULL);
    rdma40g_post_rq_info receive{.wr_id = 1, .sg_list = fragments_, .num_sges = 1};
    EXPECT_EQ(ops->post_receive(&qp_, &receive), RDMA40G_ERR_QP_RING_FULL);
    EXPECT_EQ(qp_.sq_ring.head, spoiled.head);
    EXPECT_EQ(qp_.rq_ring.head, spoiled.head);
  }
  TakeTrace();
}

// ---- receives on the QP's own ring ----

TEST_F(Rdma40gPost, ReceivesFillTheirRingWithoutADoorbell) {
  MakeQp({.sq_size = 4, .rq_size = 4, .max_rq_frag_cnt = 2});  // 64-byte receive WQEs
  SetShadow(0);
  rdma40g_post_rq_info info{.wr_id = 0x501, .sg_list = fragments_, .num_sges = 2};
  for (std::uint32_t n = 0; n < 3; ++n) {
    info.wr_id = 0x501 + n;
    ASSERT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_SUCCESS);
  }
  EXPECT_EQ(Rq(1, 0), 0x1000u);
  EXPECT_EQ(Rq(1, 1), 0x10 | std::uint64_t{0x101} << 32);
  EXPECT_EQ(Rq(1, 2), 0u);
  EXPECT_EQ(Rq(1, 3), std::uint64_t{1} << 38 | Valid(1));
  EXPECT_EQ(Rq(1, 4), 0x2000u);
  EXPECT_EQ(rq_ids_[2], 0x503u);
  // Full: -30 and no message.
  EXPECT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(qp_.rq_ring.head, 3u);
  // The next pass writes valid 0.
  qp_.rq_ring.tail = 3;
  ASSERT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_SUCCESS);
  ASSERT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(ValidOf(Rq(0, 3)), 0u);
  EXPECT_EQ(Doorbell(), kUntouched);

  info.num_sges = 3;
  EXPECT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_ERR_INVALID_FRAG_COUNT);
  info.sg_list = nullptr;
  EXPECT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(qp_.ops->post_receive(&qp_, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(),
            (Trace{"rdma40g_post_receive: frag count 0x3 more than max 0x2\n",
                   "rdma40g_post_receive: bad info->sg_list ptr\n", "rdma40g_post_receive: bad info ptr\n"}));

  // A QP whose receives come from an SRQ.
  MakeQp({.use_srq = 1});
  info = {.wr_id = 1, .sg_list = fragments_, .num_sges = 1};
  EXPECT_EQ(qp_.ops->post_receive(&qp_, &info), RDMA40G_ERR_SRQ_ASSOC);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_post_receive: qp has srq assoc. wrong func"}));
}

}  // namespace post
}  // namespace
}  // namespace lan40g_test
