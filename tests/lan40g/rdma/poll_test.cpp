// The completion side of the verbs layer through the shared code's header:
// polling (with the flush of what an error leaves outstanding), handing
// entries back, arming and cleaning. The test plays the engine: it writes
// the completion entries into the CQ's ring and lays out the WQEs posting
// would have left on the QP's rings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {
namespace poll {

using Trace = std::vector<std::string>;

constexpr std::uint32_t kCqEntries = 4;
constexpr std::uint32_t kCqId = 0x21;
constexpr std::uint32_t kSendQuanta = 16;  // 4 WQEs of up to four fragments
constexpr std::uint32_t kReceiveWqes = 4;  // of 64 bytes: two fragments
constexpr std::uint32_t kReceiveWqeBytes = 64;
constexpr std::uint32_t kSrqSlots = 4;

std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }
std::uint64_t Address(const void* record) { return reinterpret_cast<std::uintptr_t>(record); }

constexpr std::uint64_t kValid = std::uint64_t{1} << 63;

// Completion entry words.
std::uint64_t Index(std::uint32_t index) { return std::uint64_t{index} << 32; }
std::uint64_t OpType(std::uint8_t type) { return std::uint64_t{type} << 56; }
std::uint64_t Error(std::uint8_t major, std::uint8_t minor) {
  return Bit(55) | std::uint64_t{major} << 16 | std::uint64_t{minor};
}
constexpr unsigned kSendBit = 62;
constexpr unsigned kSrqBit = 52;

// Send WQE headers as posting leaves them.
std::uint64_t Fragments(std::uint32_t count) { return std::uint64_t{count - 1} << 38; }
std::uint64_t Inline(std::uint32_t length) { return Bit(57) | std::uint64_t{length} << 48; }

struct Cqe {
  std::uint64_t q0 = 0;
  std::uint64_t q1 = 0;
  std::uint64_t q2 = 0;
  std::uint64_t q3 = 0;
};

class Rdma40gPoll : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(rdma40g_pd_init(device(), &pd_, 7), RDMA40G_SUCCESS);
    StartCqp(8);

    ring_ = AllocateDma(RDMA40G_CQE_SIZE * kCqEntries);
    cq_shadow_ = AllocateDma(64);
    rdma40g_cq_init_info cq{};
    cq.device = device();
    cq.cq_pa = ring_.pa;
    cq.shadow_area_pa = cq_shadow_.pa;
    cq.cq_uk_init_info.cq_base = ring_.va;
    cq.cq_uk_init_info.shadow_area = cq_shadow_.va;
    cq.cq_uk_init_info.cq_size = kCqEntries;
    cq.cq_uk_init_info.cq_id = kCqId;
    ASSERT_EQ(rdma40g_cq_init(&cq_, &cq), RDMA40G_SUCCESS);

    srq_ring_ = AllocateDma(kReceiveWqeBytes * kSrqSlots);
    copies_ = AllocateDma(kReceiveWqeBytes * kSrqSlots);
    rdma40g_srq_init_info srq{};
    srq.pd = &pd_;
    srq.srq_id = 3;
    srq.srq_pa = srq_ring_.pa;
    srq.srq_uk_init_info.srq_base = srq_ring_.va;
    srq.srq_uk_init_info.rq_wrid_array = srq_ids_.data();
    srq.srq_uk_init_info.sw_wqe = copies_.va;
    srq.srq_uk_init_info.slot_use = slot_use_.data();
    srq.srq_uk_init_info.srq_size = kSrqSlots;
    srq.srq_uk_init_info.max_frag_cnt = 2;
    ASSERT_EQ(rdma40g_srq_init(&srq_, &srq), RDMA40G_SUCCESS);
    ASSERT_EQ(rdma40g_srq_create(&srq_, 0, 0), RDMA40G_SUCCESS);

    MakeQp(&qp_, 5, false, sq_, rq_);
    MakeQp(&srq_qp_, 6, true, srq_qp_sq_, srq_qp_rq_);
    ClearLog();
    TakeTrace();
  }

  void TearDown() override {
    // The device's lists name only records that outlive it.
    device()->created_qps = nullptr;
    device()->created_srqs = nullptr;
    Rdma40gEngineTest::TearDown();
  }

  void MakeQp(rdma40g_qp* qp, std::uint32_t qp_id, bool use_srq, Rdma40gDma& sq, Rdma40gDma& rq) {
    sq = AllocateDma(RDMA40G_QUANTUM_BYTES * kSendQuanta);
    rq = AllocateDma(kReceiveWqeBytes * kReceiveWqes);
    const Rdma40gDma shadow = AllocateDma(64);
    rdma40g_qp_init_info info{};
    info.qp_uk_init_info.sq_base = sq.va;
    info.qp_uk_init_info.rq_base = rq.va;
    info.qp_uk_init_info.shadow_area = shadow.va;
    info.qp_uk_init_info.sq_wrtrk_array = use_srq ? srq_qp_send_ids_.data() : send_ids_.data();
    info.qp_uk_init_info.rq_wrid_array = use_srq ? nullptr : receive_ids_.data();
    info.qp_uk_init_info.qp_id = qp_id;
    info.qp_uk_init_info.sq_size = 4;
    info.qp_uk_init_info.rq_size = kReceiveWqes;
    info.qp_uk_init_info.max_sq_frag_cnt = 4;
    info.qp_uk_init_info.max_rq_frag_cnt = 2;
    info.pd = &pd_;
    info.sq_pa = sq.pa;
    info.rq_pa = rq.pa;
    info.shadow_area_pa = shadow.pa;
    info.use_srq = use_srq ? 1 : 0;
    info.srq = use_srq ? &srq_ : nullptr;
    ASSERT_EQ(rdma40g_qp_init(qp, &info), RDMA40G_SUCCESS);
    rdma40g_qp_create_info create{};
    ASSERT_EQ(rdma40g_qp_create(qp, &create, 0, 0), RDMA40G_SUCCESS);
  }

  // ---- the engine's side ----
  void PutCqe(std::uint32_t slot, const Cqe& cqe) {
    const std::uint64_t entry = ring_.pa + RDMA40G_CQE_SIZE * slot;
    WriteQword(entry, cqe.q0);
    WriteQword(entry + 8, cqe.q1);
    WriteQword(entry + 16, cqe.q2);
    WriteQword(entry + 24, cqe.q3);
  }
  std::uint64_t CqeQword(std::uint32_t slot, std::uint32_t offset) {
    return ReadQword(ring_.pa + RDMA40G_CQE_SIZE * slot + offset);
  }
  Cqe SendCqe(std::uint32_t index, std::uint8_t op_type, std::uint64_t bits = 0) const {
    return {.q1 = Address(&qp_), .q3 = kValid | Bit(kSendBit) | Index(index) | OpType(op_type) | bits};
  }
  Cqe ReceiveCqe(std::uint32_t quanta, std::uint32_t bytes, std::uint64_t bits = 0) const {
    return {.q0 = bytes, .q1 = Address(&qp_), .q3 = kValid | Index(quanta) | bits};
  }
  Cqe SrqCqe(std::uint32_t slot, std::uint32_t bytes, std::uint64_t bits = 0) const {
    return {.q0 = bytes, .q1 = copies_.va + kReceiveWqeBytes * slot, .q3 = kValid | Bit(kSrqBit) | bits};
  }

  // ---- what posting leaves ----
  void PutSendWqe(std::uint32_t position, std::uint64_t header, std::uint64_t wr_id) {
    WriteQword(sq_.pa + RDMA40G_QUANTUM_BYTES * position + 24, kValid | header);
    send_ids_[position] = wr_id;
  }
  // A receive posted to the SRQ in `slot`: its ID, the slot in use, the
  // copy naming the SRQ.
  void PostToSrq(std::uint32_t slot, std::uint64_t wr_id) {
    srq_ids_[slot] = wr_id;
    slot_use_[slot] = 1;
    WriteQword(copies_.pa + kReceiveWqeBytes * slot + 16, Address(&srq_));
    srq_.srq_uk.srq_ring.head = (srq_.srq_uk.srq_ring.head + 1) % kSrqSlots;
  }

  rdma40g_status Poll(rdma40g_cq_poll_info* info, std::uint8_t post = 0) {
    return cq_.cq_uk.ops->cq_poll_completion(&cq_.cq_uk, info, post);
  }
  std::uint64_t ArmWord() { return ReadQword(cq_shadow_.pa + 32); }

  rdma40g_pd pd_{};
  rdma40g_cq cq_{};
  rdma40g_qp qp_{};
  rdma40g_qp srq_qp_{};
  rdma40g_srq srq_{};
  Rdma40gDma ring_;
  Rdma40gDma cq_shadow_;
  Rdma40gDma sq_;
  Rdma40gDma rq_;
  Rdma40gDma srq_qp_sq_;
  Rdma40gDma srq_qp_rq_;
  Rdma40gDma srq_ring_;
  Rdma40gDma copies_;
  std::vector<std::uint64_t> send_ids_ = std::vector<std::uint64_t>(kSendQuanta);
  std::vector<std::uint64_t> srq_qp_send_ids_ = std::vector<std::uint64_t>(kSendQuanta);
  std::vector<std::uint64_t> receive_ids_ = std::vector<std::uint64_t>(kReceiveWqes);
  std::vector<std::uint64_t> srq_ids_ = std::vector<std::uint64_t>(kSrqSlots);
  std::vector<std::uint64_t> slot_use_ = std::vector<std::uint64_t>(kSrqSlots);
};

TEST_F(Rdma40gPoll, OperationsTableHoldsTheCompletionSide) {
  const rdma40g_cq_uk_ops* ops = cq_.cq_uk.ops;
  ASSERT_EQ(ops, &rdma40g_cq_uk_ops_table);
  EXPECT_EQ(ops->cq_arm, rdma40g_cq_arm);
  EXPECT_EQ(ops->cq_poll_completion, rdma40g_cq_poll_completion);
  EXPECT_EQ(ops->cq_post_entries, rdma40g_cq_post_entries);
  EXPECT_EQ(ops->cq_clean_qp_entries, rdma40g_cq_clean_qp_entries);
}

// A send completion copies the entry's fields and retires every quantum of
// its WQE, counted from the WQE's fragment count or inline length.
TEST_F(Rdma40gPoll, SendCompletionRetiresEveryQuantumOfItsWqe) {
  struct Case {
    std::uint32_t index;
    std::uint64_t header;
    std::uint32_t tail;
  };
  // clang-format off
  const Case cases[] = {
      {0, Fragments(1), 1},  {2, Fragments(2), 4},  {4, Fragments(3), 6}, {4, Fragments(4), 8},
      {8, Fragments(7), 12}, {12, Inline(16), 13},  {12, Inline(17), 14}, {12, Inline(48), 14},
      {12, Inline(49), 0},   {12, Inline(112), 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    qp_.qp_uk.sq_ring.head = (c.index + 4) % kSendQuanta;
    qp_.qp_uk.sq_ring.tail = c.index;
    PutSendWqe(c.index, c.header, 0x1000 + c.index);
    cq_.cq_uk.head = 0;
    cq_.cq_uk.polarity = 1;
    PutCqe(0, SendCqe(c.index, 3, Bit(51)));
    WriteQword(ring_.pa, std::uint64_t{0x5A} << 32 | 0x99);
    rdma40g_cq_poll_info info{};
    ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
    EXPECT_EQ(info.wr_id, 0x1000u + c.index);
    EXPECT_EQ(info.qp_handle, &qp_.qp_uk);
    EXPECT_EQ(info.op_type, 3);
    EXPECT_EQ(info.error, 0u);
    EXPECT_EQ(info.error_flag, 0);
    EXPECT_EQ(info.flag_f, 1);
    EXPECT_EQ(info.byte_b, 0x5Au);
    EXPECT_EQ(info.is_srq, 0);
    EXPECT_EQ(qp_.qp_uk.sq_ring.tail, c.tail);
    EXPECT_EQ(cq_.cq_uk.head, 1u);
  }
  EXPECT_TRUE(TakeTrace().empty());
}

// An error with three sends outstanding is reported for each of them, in
// ring order and with the error's codes, before the head moves; the NOP
// posting put before the 64-byte WQE to align it is no work request of the
// caller's.
TEST_F(Rdma40gPoll, ErrorIsReportedForEveryOutstandingSendInRingOrder) {
  rdma40g_sge fragments[2] = {{.tag_off = 0x1000, .len = 8, .stag = 0x100},
                              {.tag_off = 0x2000, .len = 8, .stag = 0x100}};
  const std::uint8_t data[100] = {};
  const auto request = [](std::uint64_t wr_id) {
    rdma40g_post_sq_info info{};
    info.wr_id = wr_id;
    info.op_type = RDMA40G_OP_SEND;
    info.signaled = 1;
    return info;
  };
  rdma40g_post_sq_info one = request(0xA);
  one.op.send = {.sg_list = fragments, .num_sges = 1};
  rdma40g_post_sq_info two = request(0xB);
  two.op.send = {.sg_list = fragments, .num_sges = 2};
  rdma40g_post_sq_info inline_send = request(0xC);
  inline_send.op.inline_send = {.data = data, .len = sizeof data};
  const rdma40g_qp_uk_ops* ops = qp_.qp_uk.ops;
  ASSERT_EQ(ops->send(&qp_.qp_uk, &one, 0, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(ops->send(&qp_.qp_uk, &two, 0, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(ops->imm_send(&qp_.qp_uk, &inline_send, 0, 0, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(qp_.qp_uk.sq_ring.head, 8u);  // 0, padding at 1, 2-3, 4-7
  PutCqe(0, SendCqe(0, RDMA40G_OP_SEND, Error(0x2, 0x5)));

  const std::uint64_t ids[] = {0xA, 0xB, 0xC};
  const std::uint32_t written_back[] = {2, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    rdma40g_cq_poll_info info{};
    ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
    EXPECT_EQ(info.wr_id, ids[i]);
    EXPECT_EQ(info.error, 1u);
    EXPECT_EQ(info.error_flag, 1);
    EXPECT_EQ(info.major_err, 0x2);
    EXPECT_EQ(info.minor_err, 0x5);
    EXPECT_EQ(info.op_type, RDMA40G_OP_SEND);
    if (i < 2) {
      EXPECT_EQ(cq_.cq_uk.head, 0u);
      EXPECT_EQ(CqeQword(0, 24), SendCqe(0, RDMA40G_OP_SEND, Error(0x2, 0x5)).q3 | Index(written_back[i]));
    }
  }
  EXPECT_EQ(qp_.qp_uk.sq_ring.tail, 8u);
  EXPECT_EQ(cq_.cq_uk.head, 1u);
  rdma40g_cq_poll_info info{};
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_QUEUE_EMPTY);
  EXPECT_TRUE(TakeTrace().empty());
}

// An error's run goes on with the next outstanding send by taking the place
// of that send's own entry where it is already on the ring: the entries
// before it (a receive here) move one place along, each keeping the valid
// bit of its slot's pass, and the head moves. The caller sees the run as
// before, then the receive; the entries the run took are never reported.
TEST_F(Rdma40gPoll, ErrorRunTakesThePlaceOfItsSendsOwnEntries) {
  for (std::uint32_t position = 0; position < 3; ++position) PutSendWqe(position, Fragments(1), 0xA + position);
  qp_.qp_uk.sq_ring.head = 3;
  receive_ids_[0] = 0x10;
  qp_.qp_uk.rq_ring.head = 1;
  // Starting at slot 2, so that the run crosses the wrap: slots 0 and 1
  // are the next pass's, valid bit 0.
  cq_.cq_uk.head = cq_.cq_uk.tail = 2;
  const Cqe error = SendCqe(0, RDMA40G_OP_SEND, Error(0x2, 0x5) | Bit(51));
  PutCqe(2, error);
  PutCqe(3, ReceiveCqe(0, 100));
  Cqe own_b = SendCqe(1, RDMA40G_OP_SEND);  // the engine's, succeeded
  own_b.q3 &= ~kValid;
  Cqe own_c = SendCqe(2, RDMA40G_OP_SEND, Error(0x9, 0x9));
  own_c.q3 &= ~kValid;
  PutCqe(0, own_b);
  PutCqe(1, own_c);

  struct Step {
    std::uint64_t wr_id;
    std::uint32_t head;  // after the poll
  };
  const Step steps[] = {{0xA, 3}, {0xB, 0}, {0xC, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.wr_id);
    rdma40g_cq_poll_info info{};
    ASSERT_EQ(Poll(&info, 1), RDMA40G_SUCCESS);
    EXPECT_EQ(info.wr_id, step.wr_id);
    EXPECT_EQ(info.error, 1u);
    EXPECT_EQ(info.major_err, 0x2);
    EXPECT_EQ(info.minor_err, 0x5);
    EXPECT_EQ(info.flag_f, 1);
    EXPECT_EQ(cq_.cq_uk.head, step.head);
    EXPECT_EQ(ReadQword(cq_shadow_.pa), step.head);
  }
  // The receive moved along twice: to slot 0 (valid bit 0), then to slot 1.
  EXPECT_EQ(CqeQword(0, 24), (error.q3 & ~kValid) | Index(2));
  EXPECT_EQ(CqeQword(1, 24), ReceiveCqe(0, 100).q3 & ~kValid);
  EXPECT_EQ(cq_.cq_uk.polarity, 0);
  EXPECT_EQ(qp_.qp_uk.sq_ring.tail, 3u);
  rdma40g_cq_poll_info info{};
  ASSERT_EQ(Poll(&info, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x10u);
  EXPECT_EQ(info.op_type, RDMA40G_OP_TYPE_RECEIVE);
  EXPECT_EQ(info.bytes_xfered, 100u);
  EXPECT_EQ(info.error, 0u);
  EXPECT_EQ(Poll(&info, 1), RDMA40G_ERR_QUEUE_EMPTY);
  EXPECT_EQ(cq_.cq_uk.head, 2u);
  EXPECT_TRUE(TakeTrace().empty());
}

// Receive positions come in 32-byte quanta; a flushed receive completion
// names the next outstanding WQE in the same unit.
TEST_F(Rdma40gPoll, ReceiveCompletionAndFlush) {
  receive_ids_ = {0x10, 0x11, 0x12, 0x13};
  qp_.qp_uk.rq_ring.head = 3;
  PutCqe(0, ReceiveCqe(0, 100, Bit(53) | 0));
  WriteQword(ring_.pa + 16, 0xABCD00);
  PutCqe(1, ReceiveCqe(2, 0, Error(0x1, 0x7)));

  rdma40g_cq_poll_info info{};
  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x10u);
  EXPECT_EQ(info.op_type, RDMA40G_OP_TYPE_RECEIVE);
  EXPECT_EQ(info.bytes_xfered, 100u);
  EXPECT_EQ(info.stag_invalid_set, 1);
  EXPECT_EQ(info.inv_stag, 0xABCD00u);
  EXPECT_EQ(info.qp_handle, &qp_.qp_uk);
  EXPECT_EQ(qp_.qp_uk.rq_ring.tail, 1u);

  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x11u);
  EXPECT_EQ(info.error, 1u);
  EXPECT_EQ(info.stag_invalid_set, 0);
  EXPECT_EQ(cq_.cq_uk.head, 1u);
  EXPECT_EQ(CqeQword(1, 24) & Index(0x3FFF), Index(4));  // position 2 of 64-byte WQEs
  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x12u);
  EXPECT_EQ(info.error, 1u);
  EXPECT_EQ(qp_.qp_uk.rq_ring.tail, 3u);
  EXPECT_EQ(cq_.cq_uk.head, 2u);
}

// An SRQ completion reaches its slot from the WQE copy's address, reports
// the slot's receive and frees the slot; an error completes that receive
// alone, as the SRQ's other WQEs are not the QP's.
TEST_F(Rdma40gPoll, SrqCompletionFreesItsSlot) {
  PostToSrq(0, 0x20);
  PostToSrq(1, 0x21);
  PostToSrq(2, 0x22);
  EXPECT_EQ(rdma40g_srq_copy(&srq_.srq_uk, 2), copies_.va + 2 * kReceiveWqeBytes);
  PutCqe(0, SrqCqe(2, 64));
  PutCqe(1, SrqCqe(0, 0, Error(0x3, 0x1)));

  rdma40g_cq_poll_info info{};
  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x22u);
  EXPECT_EQ(info.op_type, RDMA40G_OP_TYPE_RECEIVE);
  EXPECT_EQ(info.is_srq, 1);
  EXPECT_EQ(info.bytes_xfered, 64u);
  EXPECT_EQ(slot_use_, (std::vector<std::uint64_t>{1, 1, 0, 0}));
  EXPECT_EQ(srq_.srq_uk.srq_ring.tail, 1u);

  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x20u);
  EXPECT_EQ(info.error, 1u);
  EXPECT_EQ(slot_use_, (std::vector<std::uint64_t>{0, 1, 0, 0}));
  EXPECT_EQ(srq_.srq_uk.srq_ring.tail, 2u);
  EXPECT_EQ(cq_.cq_uk.head, 2u);
  EXPECT_TRUE(TakeTrace().empty());
}

// An empty CQ answers -32 and changes nothing, also after a wrap flipped
// the polarity; polling with post hands each entry back and shows the head.
TEST_F(Rdma40gPoll, EmptyCqAnswers32AndChangesNothing) {
  rdma40g_cq_poll_info info{};
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_QUEUE_EMPTY);
  EXPECT_EQ(cq_.cq_uk.head, 0u);
  EXPECT_EQ(cq_.cq_uk.polarity, 1);

  PutSendWqe(0, Fragments(1), 0x1);
  for (std::uint32_t slot = 0; slot < kCqEntries; ++slot) {
    qp_.qp_uk.sq_ring = {.head = 1, .tail = 0, .size = kSendQuanta};
    PutCqe(slot, SendCqe(0, 3));
    ASSERT_EQ(Poll(&info, 1), RDMA40G_SUCCESS);
    EXPECT_EQ(ReadQword(cq_shadow_.pa), (slot + 1) % kCqEntries);
  }
  EXPECT_EQ(cq_.cq_uk.head, 0u);
  EXPECT_EQ(cq_.cq_uk.tail, 0u);
  EXPECT_EQ(cq_.cq_uk.polarity, 0);
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_QUEUE_EMPTY);  // last pass's entry
  EXPECT_EQ(cq_.cq_uk.head, 0u);
  EXPECT_EQ(cq_.cq_uk.polarity, 0);
  EXPECT_TRUE(TakeTrace().empty());
}

// With size - 1 entries taken and not handed back the head cannot move: the
// completion is reported with -20 and nothing is retired, so once entries
// are handed back it is taken once.
TEST_F(Rdma40gPoll, HeadThatCannotMoveRetiresNothing) {
  PutSendWqe(0, Fragments(1), 0x1);
  rdma40g_cq_poll_info info{};
  for (std::uint32_t slot = 0; slot < kCqEntries - 1; ++slot) {
    qp_.qp_uk.sq_ring = {.head = 1, .tail = 0, .size = kSendQuanta};
    PutCqe(slot, SendCqe(0, 3));
    ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  }
  PostToSrq(1, 0x21);
  PutCqe(3, SrqCqe(1, 8));
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(info.wr_id, 0x21u);
  EXPECT_EQ(slot_use_[1], 1u);
  EXPECT_EQ(srq_.srq_uk.srq_ring.tail, 0u);
  EXPECT_EQ(cq_.cq_uk.head, 3u);

  ASSERT_EQ(cq_.cq_uk.ops->cq_post_entries(&cq_.cq_uk, 3), RDMA40G_SUCCESS);
  EXPECT_EQ(cq_.cq_uk.tail, 3u);
  EXPECT_EQ(ReadQword(cq_shadow_.pa), 3u);
  ASSERT_EQ(Poll(&info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x21u);
  EXPECT_EQ(slot_use_[1], 0u);
  EXPECT_EQ(srq_.srq_uk.srq_ring.tail, 1u);
  EXPECT_EQ(cq_.cq_uk.head, 0u);
}

// A completion whose context is no QP or SRQ WQE copy the device made, or
// names no outstanding WQE there, is refused with -58: nothing is read
// through it and nothing is retired. The entry is dropped, so that it does
// not stand before every later completion.
TEST_F(Rdma40gPoll, ContextTheDeviceDidNotMakeIsRefused) {
  rdma40g_qp stranger = qp_;  // every signature, but never created
  stranger.next_created = nullptr;
  PostToSrq(1, 0x21);
  WriteQword(copies_.pa + 3 * kReceiveWqeBytes + 16, Address(&stranger));  // a copy naming no SRQ
  slot_use_[3] = 1;
  WriteQword(copies_.pa + 2 * kReceiveWqeBytes + 16, Address(&srq_));  // a copy whose receive completed
  qp_.qp_uk.sq_ring.head = 2;
  qp_.qp_uk.rq_ring.head = 2;
  PutSendWqe(1, Fragments(2), 0x31);  // two quanta, only one of them posted
  struct Case {
    const char* name;
    Cqe cqe;
    const char* trace;
  };
  const auto send_from = [this](std::uint64_t context) {
    Cqe cqe = SendCqe(0, 3);
    cqe.q1 = context;
    return cqe;
  };
  Cqe srq_qp_receive = ReceiveCqe(0, 8);
  srq_qp_receive.q1 = Address(&srq_qp_);
  Cqe no_copy = SrqCqe(0, 8);
  no_copy.q1 = 0;
  const Case cases[] = {
      {"no QP", send_from(0), "bad qp ptr"},
      {"an address nothing holds", send_from(0xDEAD0000), "bad qp ptr"},
      {"a QP record never created", send_from(Address(&stranger)), "bad qp ptr"},
      {"a send position past the ring", SendCqe(kSendQuanta, 3), "bad qp ptr"},
      {"a send not outstanding", SendCqe(2, 3), "bad qp ptr"},
      {"a send whose WQE runs past the outstanding ones", SendCqe(1, 3), "bad qp ptr"},
      {"a receive position past the ring", ReceiveCqe(2 * kReceiveWqes, 8), "bad qp ptr"},
      {"a receive not outstanding", ReceiveCqe(4, 8), "bad qp ptr"},
      {"a receive on a QP of the SRQ", srq_qp_receive, "bad qp ptr"},
      {"no copy", no_copy, "bad sw_wqe ptr"},
      {"inside a copy", {.q1 = copies_.va + kReceiveWqeBytes + 8, .q3 = kValid | Bit(kSrqBit)}, "bad sw_wqe ptr"},
      {"past the copies", SrqCqe(kSrqSlots, 8), "bad sw_wqe ptr"},
      {"a free slot", SrqCqe(2, 8), "bad sw_wqe ptr"},
      {"a copy naming no SRQ", SrqCqe(3, 8), "bad srq ptr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cq_.cq_uk.head = 0;
    cq_.cq_uk.polarity = 1;
    PutCqe(0, c.cqe);
    rdma40g_cq_poll_info info{};
    EXPECT_EQ(Poll(&info, 1), RDMA40G_ERR_INVALID_COMPLETION_CONTEXT);
    EXPECT_EQ(TakeTrace(), Trace{std::string("rdma40g_cq_poll_completion: ") + c.trace + "\n"});
    EXPECT_EQ(cq_.cq_uk.head, 1u);
    EXPECT_EQ(ReadQword(cq_shadow_.pa), 1u);
    EXPECT_EQ(qp_.qp_uk.sq_ring.tail, 0u);
    EXPECT_EQ(qp_.qp_uk.rq_ring.tail, 0u);
    EXPECT_EQ(srq_.srq_uk.srq_ring.tail, 0u);
    EXPECT_EQ(slot_use_, (std::vector<std::uint64_t>{0, 1, 0, 1}));
    cq_.cq_uk.tail = 0;
  }

  // Once destroyed, the QP and the SRQ are no longer the device's.
  cq_.cq_uk.head = 0;
  PutCqe(0, SendCqe(0, 3));
  PutCqe(1, SrqCqe(1, 8));
  ASSERT_EQ(rdma40g_qp_destroy(&qp_, 0, 0, 0, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_srq_destroy(&srq_, 0, 0), RDMA40G_SUCCESS);
  rdma40g_cq_poll_info info{};
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_INVALID_COMPLETION_CONTEXT);
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_INVALID_COMPLETION_CONTEXT);
  EXPECT_EQ(qp_.qp_uk.sq_ring.tail, 0u);
  EXPECT_EQ(slot_use_[1], 1u);
}

// A bad CQ or record: -19, with a message only for the record.
TEST_F(Rdma40gPoll, BadCqOrRecord) {
  rdma40g_cq_poll_info info{};
  rdma40g_cq unsigned_cq = cq_;
  unsigned_cq.cq_uk.signature = 0;
  rdma40g_cq ringless = cq_;
  ringless.cq_uk.cq_base = 0;
  for (rdma40g_cq_uk* bad : {static_cast<rdma40g_cq_uk*>(nullptr), &unsigned_cq.cq_uk, &ringless.cq_uk}) {
    EXPECT_EQ(rdma40g_cq_poll_completion(bad, &info, 0), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(rdma40g_cq_post_entries(bad, 1), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(rdma40g_cq_arm(bad, 0), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(rdma40g_cq_clean_qp_entries(&qp_, bad), RDMA40G_ERR_BAD_PTR);
  }
  EXPECT_TRUE(TakeTrace().empty());
  EXPECT_EQ(Poll(nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), Trace{"rdma40g_cq_poll_completion: bad info ptr\n"});
  EXPECT_TRUE(TakeWrites().empty());
}

// Each arm advances the 2-bit sequence, keeps the index, sets the arm bit
// and rings the CQ's arm doorbell with its id; notify type 1 sets the
// solicited bit, any other keeps it.
TEST_F(Rdma40gPoll, ArmingAdvancesTheSequenceAndKeepsTheIndex) {
  UseEngine();  // the doorbell is a write to device memory: the model's registers see it
  WriteQword(cq_shadow_.pa + 32, std::uint64_t{3} << 16 | 0x1234);
  struct Step {
    std::uint32_t notify;
    std::uint64_t word;
  };
  const Step steps[] = {
      {0, 0x0u << 16 | Bit(14) | 0x1234},
      {2, 0x1u << 16 | Bit(14) | 0x1234},
      {1, 0x2u << 16 | Bit(15) | Bit(14) | 0x1234},
      {0, 0x3u << 16 | Bit(15) | Bit(14) | 0x1234},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(cq_.cq_uk.ops->cq_arm(&cq_.cq_uk, step.notify), RDMA40G_SUCCESS);
    EXPECT_EQ(ArmWord(), step.word);
    EXPECT_EQ(TakeWrites(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{RDMA40G_CQARM, kCqId}}));
  }
  EXPECT_EQ(cq_.cq_uk.head, 0u);
}

// Cleaning clears the QP's context in the new entries only, from the head
// through the wrap, and moves nothing; a poll then drops the cleaned entry
// and the other QP's completion behind it is reported.
TEST_F(Rdma40gPoll, CleaningClearsTheQpsNewEntries) {
  cq_.cq_uk.head = 2;
  cq_.cq_uk.tail = 1;
  srq_qp_.qp_uk.sq_ring.head = 1;
  srq_qp_send_ids_[0] = 0x77;
  const Cqe ours = SendCqe(0, 3);
  Cqe other = SendCqe(0, 3);
  other.q1 = Address(&srq_qp_);
  Cqe next_pass = ours;
  next_pass.q3 &= ~kValid;
  PutCqe(2, ours);
  PutCqe(3, other);
  PutCqe(0, next_pass);  // new: the polarity flips at the wrap
  PutCqe(1, ours);       // old: not new in the next pass

  ASSERT_EQ(cq_.cq_uk.ops->cq_clean_qp_entries(&qp_, &cq_.cq_uk), RDMA40G_SUCCESS);
  EXPECT_EQ(CqeQword(2, 8), 0u);
  EXPECT_EQ(CqeQword(3, 8), Address(&srq_qp_));
  EXPECT_EQ(CqeQword(0, 8), 0u);
  EXPECT_EQ(CqeQword(1, 8), Address(&qp_));
  EXPECT_EQ(CqeQword(2, 24), ours.q3);
  EXPECT_EQ(cq_.cq_uk.head, 2u);
  EXPECT_EQ(cq_.cq_uk.tail, 1u);
  EXPECT_EQ(cq_.cq_uk.polarity, 1);

  rdma40g_cq_poll_info info{};
  EXPECT_EQ(Poll(&info), RDMA40G_ERR_INVALID_COMPLETION_CONTEXT);
  ASSERT_EQ(Poll(&info, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(info.wr_id, 0x77u);
  EXPECT_EQ(info.qp_handle, &srq_qp_.qp_uk);
  EXPECT_EQ(qp_.qp_uk.sq_ring.tail, 0u);
}

// On the model's engine: three sends the engine fails each with an error
// CQE. The first error reports all three in ring order, taking the place
// of the engine's own CQE of each send it goes on to, so every poll moves
// the head; then the CQ is empty.
TEST_F(Rdma40gPoll, EngineErrorFlushesTheSendsBehindIt) {
  UseEngine();
  rdma40g_cqp* cqp = InitCqp(8);
  ASSERT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_create(InitCcq(8), 1, 0, 1), RDMA40G_SUCCESS);
  const auto wait = [cqp](std::uint8_t opcode) { return rdma40g_poll_for_cqp_op_done(cqp, opcode, nullptr); };
  ASSERT_EQ(rdma40g_cq_create(&cq_, 2, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_CREATE_CQ), RDMA40G_SUCCESS);

  const Rdma40gDma sq = AllocateDma(RDMA40G_QUANTUM_BYTES * kSendQuanta);
  const Rdma40gDma rq = AllocateDma(kReceiveWqeBytes * kReceiveWqes);
  const Rdma40gDma shadow = AllocateDma(64);
  const Rdma40gDma context = AllocateDma(248);
  std::vector<std::uint64_t> send_ids(kSendQuanta);
  std::vector<std::uint64_t> receive_ids(kReceiveWqes);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init{};
  init.qp_uk_init_info.sq_base = sq.va;
  init.qp_uk_init_info.rq_base = rq.va;
  init.qp_uk_init_info.shadow_area = shadow.va;
  init.qp_uk_init_info.sq_wrtrk_array = send_ids.data();
  init.qp_uk_init_info.rq_wrid_array = receive_ids.data();
  init.qp_uk_init_info.qp_id = 0x2A;
  init.qp_uk_init_info.sq_size = 4;
  init.qp_uk_init_info.rq_size = kReceiveWqes;
  init.qp_uk_init_info.max_sq_frag_cnt = 4;
  init.qp_uk_init_info.max_rq_frag_cnt = 2;
  init.pd = &pd_;
  init.sq_pa = sq.pa;
  init.rq_pa = rq.pa;
  init.shadow_area_pa = shadow.pa;
  init.host_ctx = context.va;
  init.host_ctx_pa = context.pa;
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  rdma40g_tcp_offload_info tcp{};
  rdma40g_iwarp_offload_info iwarp{};
  iwarp.w2 = pd_.pd_id;
  rdma40g_qp_host_ctx_info host{};
  host.qp_compl_ctx = Address(&qp);
  host.tcp_info = &tcp;
  host.iwarp_info = &iwarp;
  host.h1 = kCqId;
  host.h2 = kCqId;
  host.tcp_info_valid = 1;
  host.iwarp_info_valid = 1;
  ASSERT_EQ(rdma40g_qp_setctx(&qp, context.va, &host), RDMA40G_SUCCESS);
  rdma40g_qp_create_info create{};
  ASSERT_EQ(rdma40g_qp_create(&qp, &create, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_CREATE_QP), RDMA40G_SUCCESS);

  engine().faults.wqe_errors = {{RDMA40G_OP_SEND, 0x020005}};
  rdma40g_sge fragment{.tag_off = 0x1000, .len = 8, .stag = 0x100};
  for (const std::uint64_t wr_id : {0xA1, 0xA2, 0xA3}) {
    rdma40g_post_sq_info info{};
    info.wr_id = wr_id;
    info.op_type = RDMA40G_OP_SEND;
    info.signaled = 1;
    info.op.send = {.sg_list = &fragment, .num_sges = 1};
    ASSERT_EQ(qp.qp_uk.ops->send(&qp.qp_uk, &info, 0, 0), RDMA40G_SUCCESS);
  }
  // The WQE doorbell lies past the part of the window this fixture maps:
  // the test rings it as the post would.
  registers().Write(RDMA40G_WQE_ALLOC, 0x2A, 4);

  std::vector<std::uint64_t> reported;
  rdma40g_cq_poll_info info{};
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Poll(&info, 1), RDMA40G_SUCCESS);
    EXPECT_EQ(info.error, 1u);
    EXPECT_EQ(info.major_err, 0x02);
    EXPECT_EQ(info.minor_err, 0x05);
    EXPECT_EQ(info.qp_handle, &qp.qp_uk);
    EXPECT_EQ(cq_.cq_uk.head, i + 1);
    reported.push_back(info.wr_id);
  }
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(qp.qp_uk.sq_ring.tail, 3u);
  EXPECT_EQ(Poll(&info, 1), RDMA40G_ERR_QUEUE_EMPTY);
  EXPECT_EQ(qp.qp_uk.sq_ring.tail, 3u);
  EXPECT_TRUE(TakeTrace().empty());

  ASSERT_EQ(rdma40g_qp_destroy(&qp, 0, 0, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_DESTROY_QP), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_cq_destroy(&cq_, 3, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_DESTROY_CQ), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_destroy(ccq(), 4, 1), RDMA40G_SUCCESS);
  HwlDelayMicroseconds(10);
  ASSERT_EQ(rdma40g_cqp_destroy(cqp), RDMA40G_SUCCESS);
}

}  // namespace poll
}  // namespace
}  // namespace lan40g_test
