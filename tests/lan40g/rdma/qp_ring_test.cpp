// The control messages the control path writes on a QP's own send ring,
// through the device's QP table: each WQE read back from the ring (its
// quantum patterned first, so a quadword left unwritten shows), its send
// ID, a full ring, the doorbell only a posted fast register rings, and the
// QPs refused before anything is reserved.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/rdma40g/rdma40g.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace qp_ring_test {

using Wqe = std::array<std::uint64_t, 4>;  // quadwords 0, 8, 16 and the header
using Message = std::function<rdma40g_status(rdma40g_qp*)>;

constexpr std::uint64_t kPattern = 0xA5A5A5A5A5A5A5A5;
constexpr std::uint64_t kIdPattern = 0xEEEEEEEEEEEEEEEE;
constexpr std::uint32_t kQpId = 0x33;
constexpr std::uint32_t kSqSize = 4;  // holds three

constexpr std::uint64_t Op(std::uint64_t opcode) { return opcode << 32; }
constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }

class Rdma40gQpRing : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    StartCqp(4);
    ASSERT_EQ(rdma40g_pd_init(device(), &pd_, 5), RDMA40G_SUCCESS);
    sq_ = AllocateDma(RDMA40G_QUANTUM_BYTES * kSqSize, 256);
    rq_ = AllocateDma(RDMA40G_QUANTUM_BYTES * kSqSize, 256);
    shadow_area_ = AllocateDma(64);
    doorbell_ = AllocateDma(64);
    ids_.fill(kIdPattern);
    rdma40g_qp_init_info info{};
    info.pd = &pd_;
    rdma40g_qp_uk_init_info& uk = info.qp_uk_init_info;
    uk.sq_base = sq_.va;
    uk.rq_base = rq_.va;
    uk.shadow_area = shadow_area_.va;
    uk.sq_wrtrk_array = ids_.data();
    uk.rq_wrid_array = rq_ids_.data();
    uk.qp_id = kQpId;
    uk.sq_size = kSqSize;
    uk.rq_size = kSqSize;
    uk.max_sq_frag_cnt = 1;
    uk.max_rq_frag_cnt = 1;
    ASSERT_EQ(rdma40g_qp_init(&qp_, &info), RDMA40G_SUCCESS);
    // The WQE doorbell in memory the test reads back.
    qp_.qp_uk.wqe_alloc_reg = doorbell_.va;
  }

  // Runs `message` with the next quantum patterned; its WQE and send ID.
  rdma40g_status Run(const Message& message, Wqe* wqe, std::uint64_t* id) {
    const std::uint32_t position = qp_.qp_uk.sq_ring.head;
    for (std::uint32_t offset = 0; offset < 32; offset += 8) WriteQword(sq_.pa + 32 * position + offset, kPattern);
    ids_[position] = kIdPattern;
    const rdma40g_status status = message(&qp_);
    for (std::uint32_t i = 0; i < 4; ++i) (*wqe)[i] = ReadQword(sq_.pa + 32 * position + 8 * i);
    *id = ids_[position];
    qp_.qp_uk.sq_ring.tail = qp_.qp_uk.sq_ring.head;  // completed
    return status;
  }

  std::uint32_t Doorbell() { return static_cast<std::uint32_t>(ReadQword(doorbell_.pa)); }

  rdma40g_pd pd_{};
  rdma40g_qp qp_{};
  Rdma40gDma sq_;
  Rdma40gDma rq_;
  Rdma40gDma shadow_area_;
  Rdma40gDma doorbell_;
  std::array<std::uint64_t, kSqSize> ids_{};
  std::array<std::uint64_t, kSqSize> rq_ids_{};
};

rdma40g_fast_reg_info FastRegister(std::uint32_t addr_type) {
  rdma40g_fast_reg_info info{};
  info.wr_id = 0x1234567890ABCDEF;
  info.va = 0xFEDCBA9876543000;
  info.va32 = 0x80001000;
  info.addr_word = 0x0000123456789000;
  info.field_46 = 0x7;    // 2 bits
  info.chunk_size = 0x6;  // 2 bits
  info.index_word = 0x12345;
  info.addr_type = addr_type;
  info.stag_idx = 0x1ABCDEF;  // 24 bits
  info.access_rights = 0x3F;  // 5 bits
  info.stag_key = 0x5A;
  info.local_fence = 1;
  info.read_fence = 1;
  info.signaled = 1;
  return info;
}

TEST_F(Rdma40gQpRing, MessagesWriteTheirWqes) {
  const rdma40g_qp_ops& ops = *device()->qp_ops;
  static std::uint8_t buffer[16];
  const auto address = static_cast<std::uint64_t>(
      static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(buffer))));
  const std::uint64_t fast_register =
      0x5A | 0xABCDEFull << 8 | Op(9) | 2ull << 44 | 3ull << 46 | 0x1Full << 48 | Bit(60) | Bit(61) | Bit(62);
  struct Case {
    const char* what;
    Message message;
    Wqe wqe;  // the header without its valid bit
    std::uint64_t id;
  };
  // clang-format off
  const Case cases[] = {
      {"fast register, 32-bit address: the index word's low 12 bits, and 16 in quadword 16",
       [&](rdma40g_qp* qp) { rdma40g_fast_reg_info info = FastRegister(1); return ops.mr_fast_register(qp, &info, 0); },
       {0xFFFFFFFF80001000, 0x345, 0x2345000000000000 | 0x0000123456789000, fast_register | Bit(53)},
       0x1234567890ABCDEF},
      {"fast register, 64-bit address",
       [&](rdma40g_qp* qp) { rdma40g_fast_reg_info info = FastRegister(0); return ops.mr_fast_register(qp, &info, 0); },
       {0xFEDCBA9876543000, 0x345, 0x2345000000000000 | 0x0000123456789000, fast_register}, 0x1234567890ABCDEF},
      {"LSMM", [&](rdma40g_qp* qp) { return ops.qp_send_lsmm(qp, buffer, 0x400, 0xCAFE0001); },
       {address, 0xCAFE0001ull << 32 | 0x400, 0, Op(3) | Bit(58) | Bit(59)}, 0},
      {"LSMM without STag", [&](rdma40g_qp* qp) { return ops.qp_send_lsmm_nostag(qp, buffer, 0x400); },
       {address, 0x400, 0, Op(3) | Bit(58) | Bit(59)}, 0},
      {"RTR, flag set", [&](rdma40g_qp* qp) { return ops.qp_send_rtr(qp, 1); }, {0, 0, 0, Op(1)}, 0},
      {"RTR, flag clear: opcode 0 and the valid bit only", [&](rdma40g_qp* qp) { return ops.qp_send_rtr(qp, 0); },
       {0, 0, 0, 0}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wqe wqe{};
    std::uint64_t id = 0;
    ASSERT_EQ(Run(c.message, &wqe, &id), RDMA40G_SUCCESS);
    Wqe expected = c.wqe;
    expected[3] |= std::uint64_t{qp_.qp_uk.swqe_polarity} << 63;
    EXPECT_EQ(wqe, expected);
    EXPECT_EQ(id, c.id);
  }
  // The passes alternate the valid bit: six messages on a ring of four.
  EXPECT_EQ(qp_.qp_uk.swqe_polarity, 0u);

  // The zeroed WQE: all four quadwords, the header too; no send ID.
  Wqe wqe{};
  std::uint64_t id = 0;
  ASSERT_EQ(Run([](rdma40g_qp* qp) { return rdma40g_fill_sq_wqe_index0(qp); }, &wqe, &id), RDMA40G_SUCCESS);
  EXPECT_EQ(wqe, (Wqe{0, 0, 0, 0}));
  EXPECT_EQ(id, kIdPattern);
  EXPECT_EQ(Doorbell(), 0u);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gQpRing, FullRingRefusesEveryMessage) {
  const rdma40g_qp_ops& ops = *device()->qp_ops;
  std::uint8_t buffer[8] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ops.qp_send_rtr(&qp_, 1), RDMA40G_SUCCESS);
  const rdma40g_ring before = qp_.qp_uk.sq_ring;
  rdma40g_fast_reg_info info = FastRegister(0);
  EXPECT_EQ(ops.mr_fast_register(&qp_, &info, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops.qp_send_lsmm(&qp_, buffer, 8, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops.qp_send_lsmm_nostag(&qp_, buffer, 8), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops.qp_send_rtr(&qp_, 0), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(rdma40g_fill_sq_wqe_index0(&qp_), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(qp_.qp_uk.sq_ring.head, before.head);
  EXPECT_EQ(qp_.qp_uk.sq_ring.tail, before.tail);
  EXPECT_EQ(ReadQword(sq_.pa + 32 * 3 + 24), 0u);
  EXPECT_EQ(Doorbell(), 0u);
  // Only the fast register says why.
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_mr_fast_register: sq is full\n"});
}

// A posted fast register rings the WQE doorbell once the engine's position
// (shadow quadword 0) equals the send tail; the other messages never ring.
TEST_F(Rdma40gQpRing, OnlyAPostedFastRegisterRings) {
  const rdma40g_qp_ops& ops = *device()->qp_ops;
  std::uint8_t buffer[8] = {};
  ASSERT_EQ(ops.qp_send_lsmm(&qp_, buffer, 8, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(ops.qp_send_rtr(&qp_, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Doorbell(), 0u);
  qp_.qp_uk.sq_ring.tail = qp_.qp_uk.sq_ring.head;
  rdma40g_fast_reg_info info = FastRegister(0);
  WriteQword(shadow_area_.pa, 1);  // the engine lags
  ASSERT_EQ(ops.mr_fast_register(&qp_, &info, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Doorbell(), 0u);
  WriteQword(shadow_area_.pa, qp_.qp_uk.sq_ring.tail);
  ASSERT_EQ(ops.mr_fast_register(&qp_, &info, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Doorbell(), kQpId);
}

TEST_F(Rdma40gQpRing, QpsWithoutARingPdOrControlQpAreRefused) {
  const rdma40g_qp_ops& ops = *device()->qp_ops;
  std::uint8_t buffer[8] = {};
  rdma40g_fast_reg_info info = FastRegister(0);
  const std::vector<Message> messages = {
      [&](rdma40g_qp* qp) { return ops.mr_fast_register(qp, &info, 1); },
      [&](rdma40g_qp* qp) { return ops.qp_send_lsmm(qp, buffer, 8, 1); },
      [&](rdma40g_qp* qp) { return ops.qp_send_lsmm_nostag(qp, buffer, 8); },
      [&](rdma40g_qp* qp) { return ops.qp_send_rtr(qp, 1); },
      [&](rdma40g_qp* qp) { return rdma40g_fill_sq_wqe_index0(qp); },
  };
  const std::vector<std::string> bad_qp = {
      "rdma40g_mr_fast_register: bad qp ptr\n", "rdma40g_qp_send_lsmm: bad qp ptr\n",
      "rdma40g_qp_send_lsmm_nostag: bad qp ptr\n", "rdma40g_qp_send_rtr: bad qp ptr\n",
      "rdma40g_fill_sq_wqe_index0: bad qp ptr\n"};
  rdma40g_qp unsigned_qp = qp_;
  unsigned_qp.qp_uk.signature = RDMA40G_CQ_SIGNATURE;
  rdma40g_qp no_ring = qp_;
  no_ring.qp_uk.sq_base = 0;
  rdma40g_pd other_pd = pd_;
  other_pd.signature = 0;
  rdma40g_qp bad_pd = qp_;
  bad_pd.pd = &other_pd;
  rdma40g_cqp* control = device()->cqp;
  for (rdma40g_qp* qp : {static_cast<rdma40g_qp*>(nullptr), &unsigned_qp, &no_ring, &bad_pd, &qp_}) {
    if (qp == &qp_) device()->cqp = nullptr;  // a device without its control QP
    for (const Message& message : messages) EXPECT_EQ(message(qp), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(TakeTrace(), bad_qp);
  }
  device()->cqp = control;
  EXPECT_EQ(ops.mr_fast_register(&qp_, nullptr, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.qp_send_lsmm(&qp_, nullptr, 8, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.qp_send_lsmm_nostag(&qp_, nullptr, 8), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_mr_fast_register: bad info ptr\n",
                                                   "rdma40g_qp_send_lsmm: bad lsmm_buf ptr\n",
                                                   "rdma40g_qp_send_lsmm_nostag: bad lsmm_buf ptr\n"}));
  EXPECT_EQ(qp_.qp_uk.sq_ring.head, 0u);
  EXPECT_EQ(Doorbell(), 0u);
}

}  // namespace qp_ring_test
}  // namespace lan40g_test
