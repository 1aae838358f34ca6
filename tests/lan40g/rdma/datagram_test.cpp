// Datagram QPs through the device's datagram table: the initialisation
// that keeps a copy of the request in the datagram area, the host-context
// setter read back from DMA memory (patterned first, so a quadword written
// that should not be, or left unwritten, shows), and the commands, which
// are the QP table's, read back from the control QP's ring.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shared/rdma40g/rdma40g.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace datagram_test {

constexpr std::uint64_t kPattern = 0xA5A5A5A5A5A5A5A5;
constexpr std::uint32_t kContextQuadwords = RDMA40G_QP_CONTEXT_BYTES / 8;
constexpr std::uint32_t kSqQuanta = 16;
constexpr std::uint32_t kQpIdForTests = 0x21;
constexpr std::uint8_t kValue[RDMA40G_UDA_VALUE_BYTES] = {1, 2, 3, 4, 5, 6};

constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }

class Rdma40gDatagram : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    ASSERT_EQ(rdma40g_pd_init(device(), &pd_, 0x7ABC), RDMA40G_SUCCESS);
    sq_ = AllocateDma(32 * kSqQuanta, 256);
    rq_ = AllocateDma(64 * 4, 256);
    shadow_area_ = AllocateDma(64);
    context_ = AllocateDma(RDMA40G_QP_CONTEXT_BYTES);
    doorbell_ = AllocateDma(64);
    push_doorbell_ = AllocateDma(64);
    push_area_ = AllocateDma(128);
    uda_ = std::make_unique<rdma40g_uda_qp>();
    info_ = Request();
  }

  rdma40g_uda_qp_init_info Request() {
    rdma40g_uda_qp_init_info info{};
    info.u0 = 1;
    info.u1 = 0;
    info.u2 = 3;  // bit 0 sent
    info.u8 = 0x0808080808080808;
    info.u16 = 0x7;  // 2 bits, ORed into the PD id's lowest two
    info.u20 = 1;
    info.u24 = 0x2424242424242424;
    info.u32 = 0x6;  // 2 bits
    info.u40 = 1;
    info.u41 = 0;
    info.u42 = 1;
    info.u44 = 0xFFFF;  // 15 bits
    info.u48 = 0x4848484848484848;
    info.u56 = 0x7FFF;  // 14 bits
    info.u60 = 0x16060;
    info.u64 = 0x6464;
    info.u68 = 0x7FF;  // 10 bits
    info.u72 = 1;
    info.u73 = 1;
    info.u88 = 0x88888888;
    info.u92 = 0xFF;  // 7 bits
    rdma40g_qp_init_info& qp = info.qp_info;
    qp.pd = &pd_;
    qp.host_ctx = context_.va;
    qp.sq_pa = sq_.pa;
    qp.rq_pa = rq_.pa;
    qp.host_ctx_pa = context_.pa;
    qp.shadow_area_pa = shadow_area_.pa;
    for (std::uint8_t i = 0; i < 6; ++i) qp.ctx_bytes[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    rdma40g_qp_uk_init_info& uk = qp.qp_uk_init_info;
    uk.sq_base = sq_.va;
    uk.rq_base = rq_.va;
    uk.shadow_area = shadow_area_.va;
    uk.push_db = push_doorbell_.va;
    uk.push_wqe = push_area_.va;
    uk.sq_wrtrk_array = sq_ids_.data();
    uk.rq_wrid_array = rq_ids_.data();
    uk.qp_id = 0x21;
    uk.sq_size = 8;
    uk.rq_size = 4;
    uk.max_sq_frag_cnt = 3;  // a ring of 16 quanta
    uk.max_rq_frag_cnt = 2;  // receive WQEs of 64 bytes: shift 1
    return info;
  }

  rdma40g_qp* qp() { return &uda_->qp; }
  rdma40g_status Init() { return device()->uda_ops->uda_qp_init(qp(), &info_, kValue); }

  rdma40g_pd pd_{};
  Rdma40gDma sq_;
  Rdma40gDma rq_;
  Rdma40gDma shadow_area_;
  Rdma40gDma context_;
  Rdma40gDma doorbell_;  // the WQE doorbell, in memory the test reads back
  Rdma40gDma push_doorbell_;
  Rdma40gDma push_area_;
  std::array<std::uint64_t, kSqQuanta> sq_ids_{};
  std::array<std::uint64_t, 4> rq_ids_{};
  std::unique_ptr<rdma40g_uda_qp> uda_;
  rdma40g_uda_qp_init_info info_{};
};

TEST_F(Rdma40gDatagram, InitKeepsTheRequestWithTheRecordsAddress) {
  ASSERT_EQ(Init(), RDMA40G_SUCCESS);
  EXPECT_EQ(qp()->qp_type, RDMA40G_QP_TYPE_UDA);
  EXPECT_EQ(qp()->qp_uk.signature, RDMA40G_QP_SIGNATURE);
  EXPECT_EQ(qp()->qp_uk.uda_ops, &rdma40g_uda_uk_ops_table);
  EXPECT_EQ(qp()->pd, &pd_);
  // The first 216 bytes of the request, as the QP init left it, but word 48.
  std::uint8_t expected[RDMA40G_UDA_COPY_BYTES];
  std::memcpy(expected, &info_, sizeof expected);
  const std::uint64_t record = reinterpret_cast<std::uintptr_t>(qp());
  std::memcpy(expected + 48, &record, 8);
  EXPECT_EQ(std::memcmp(uda_->uda_info, expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(uda_->value, kValue, sizeof kValue), 0);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gDatagram, InitRefusesWhatItCannotSetUp) {
  const rdma40g_uda_ops& ops = *device()->uda_ops;
  EXPECT_EQ(ops.uda_qp_init(nullptr, &info_, kValue), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_init(qp(), nullptr, kValue), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, nullptr), RDMA40G_ERR_BAD_PTR);
  info_.qp_info.pd = nullptr;
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, kValue), RDMA40G_ERR_BAD_PTR);
  rdma40g_pd orphan = pd_;
  orphan.device = nullptr;
  info_.qp_info.pd = &orphan;
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, kValue), RDMA40G_ERR_BAD_PTR);
  info_.qp_info.pd = &pd_;
  const rdma40g_qp_ops* qp_ops = device()->qp_ops;
  device()->qp_ops = nullptr;
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, kValue), RDMA40G_ERR_BAD_PTR);
  device()->qp_ops = qp_ops;
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_uda_qp_init: bad qp ptr\n",
                             "rdma40g_uda_qp_init: bad info ptr\n",
                             "rdma40g_uda_qp_init: bad info ptr\n",
                             "rdma40g_uda_qp_init: bad info ptr\n",
                             "rdma40g_uda_qp_init: bad info ptr\n",
                             "rdma40g_uda_qp_init: bad dev ops ptr\n",
                         }));
  EXPECT_EQ(qp()->qp_uk.signature, 0u);

  // The QP init's refusal is the answer, the QP left no datagram QP.
  info_.qp_info.qp_uk_init_info.sq_size = 6;
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, kValue), RDMA40G_ERR_INVALID_SIZE);
  EXPECT_NE(qp()->qp_type, RDMA40G_QP_TYPE_UDA);
  info_.qp_info.qp_uk_init_info.sq_size = 8;
  TakeTrace();

  // Without the verbs table the datagram operations cannot be installed.
  const rdma40g_device_uk_ops* uk_ops = device()->device_uk_ops;
  device()->device_uk_ops = nullptr;
  EXPECT_EQ(ops.uda_qp_init(qp(), &info_, kValue), RDMA40G_ERR_BAD_PTR);
  device()->device_uk_ops = uk_ops;
  EXPECT_EQ(qp()->qp_uk.uda_ops, nullptr);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_uda_qp_init: bad dev_uk ops_uk  ptr\n"});
}

TEST_F(Rdma40gDatagram, SetterWritesExactlyItsThirteenQuadwords) {
  ASSERT_EQ(Init(), RDMA40G_SUCCESS);
  for (std::uint32_t i = 0; i < kContextQuadwords; ++i) WriteQword(context_.pa + 8 * i, kPattern);
  ASSERT_EQ(device()->uda_ops->uda_qp_setctx(qp()), RDMA40G_SUCCESS);

  std::array<std::uint64_t, kContextQuadwords> expected;
  expected.fill(kPattern);
  const auto at = [&expected](std::uint32_t offset) -> std::uint64_t& { return expected[offset / 8]; };
  // Context bytes 1-6 are 0x11 to 0x66: bytes 3 and 5 have bit 0 set.
  at(0) = Bit(6) | 1ull << 8 | Bit(28) | Bit(31) | 0x3FFull << 32 | Bit(47);
  at(8) = sq_.pa;
  at(16) = rq_.pa;
  at(24) = std::uint64_t{qp()->hw_rq_size} << 8 | std::uint64_t{qp()->hw_sq_size} << 12 | 0x7Full << 16;
  at(48) = 0x3FFFull << 16;
  at(64) = 1 | Bit(1) | Bit(2) | Bit(3) | Bit(6) | 2ull << 32 | (0x7ABCull | 0x3) << 48;
  at(72) = 0x2424242424242424;
  at(80) = 0x0808080808080808;
  at(136) = 0x6060 | 0x6464ull << 32;
  at(152) = 0x7FFFull << 32;
  at(168) = reinterpret_cast<std::uintptr_t>(qp());
  at(176) = 0x11 | 0x22 << 8 | std::uint64_t{static_cast<std::uint16_t>(device()->qp_ctx_value1) & 0x3FFu} << 16;
  at(192) = 0x88888888ull << 32;
  for (std::uint32_t i = 0; i < kContextQuadwords; ++i) {
    SCOPED_TRACE(8 * i);
    EXPECT_EQ(ReadQword(context_.pa + 8 * i), expected[i]);
  }
  EXPECT_NE(qp()->hw_sq_size, 0u);

  qp()->hw_host_ctx = 0;
  EXPECT_EQ(device()->uda_ops->uda_qp_setctx(qp()), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(device()->uda_ops->uda_qp_setctx(nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_uda_qp_setctx: bad qp_ctx ptr\n",
                                                   "rdma40g_uda_qp_setctx: bad qp_ctx ptr\n"}));
}

TEST_F(Rdma40gDatagram, CommandsAreTheQpTablesWithTypeTwo) {
  StartCqp(16);
  ASSERT_EQ(Init(), RDMA40G_SUCCESS);
  const rdma40g_uda_ops& ops = *device()->uda_ops;
  rdma40g_qp_create_info create{};
  rdma40g_qp_modify_info modify{};
  modify.next_state = 2;
  rdma40g_qp_flush_info flush{};
  flush.flush_half_a = 1;
  ASSERT_EQ(ops.uda_qp_create(qp(), &create, 0x1, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(ops.uda_qp_modify(qp(), &modify, 0x2, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(ops.uda_qp_flush_wqes(qp(), &flush, 0x3, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(ops.uda_qp_destroy(qp(), 0x4, 0), RDMA40G_SUCCESS);
  const std::uint64_t id_and_type = 0x21 | 2ull << 48;
  const std::uint64_t valid = Bit(63);
  EXPECT_EQ(WqeQword(0, 24), id_and_type | valid);
  EXPECT_EQ(WqeQword(0, 16), context_.pa);
  EXPECT_EQ(WqeQword(1, 24), 1ull << 32 | id_and_type | 2ull << 60 | valid);
  EXPECT_EQ(WqeQword(2, 24), 0x22ull << 32 | 0x21 | Bit(61) | valid);
  EXPECT_EQ(WqeQword(3, 24), 2ull << 32 | id_and_type | valid);  // both destroy flags 0
  EXPECT_EQ(cqp()->head, 4u);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});

  // Refusals: no QP, no PD, a PD without a device, a device without a QP table.
  EXPECT_EQ(ops.uda_qp_create(nullptr, &create, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_flush_wqes(nullptr, &flush, 0, 0), RDMA40G_ERR_BAD_PTR);
  qp()->pd = nullptr;
  EXPECT_EQ(ops.uda_qp_modify(qp(), &modify, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_flush_wqes(qp(), &flush, 0, 0), RDMA40G_ERR_BAD_PTR);
  rdma40g_pd orphan = pd_;
  orphan.device = nullptr;
  qp()->pd = &orphan;
  EXPECT_EQ(ops.uda_qp_destroy(qp(), 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_flush_wqes(qp(), &flush, 0, 0), RDMA40G_ERR_BAD_PTR);
  qp()->pd = &pd_;
  const rdma40g_qp_ops* qp_ops = device()->qp_ops;
  device()->qp_ops = nullptr;
  EXPECT_EQ(ops.uda_qp_create(qp(), &create, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_modify(qp(), &modify, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_destroy(qp(), 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops.uda_qp_flush_wqes(qp(), &flush, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->qp_ops = qp_ops;
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_uda_qp_create: bad qp ptr\n",
                             "rdma40g_uda_qp_flush_wqe: bad qp ptr\n",
                             "rdma40g_uda_qp_modify: bad info->pd ptr\n",
                             "rdma40g_uda_qp_flush_wqe: bad info->pd ptr\n",
                             "rdma40g_uda_qp_destroy: bad info dev ptr\n",
                             "rdma40g_uda_qp_flush_wqe: bad info dev ptr\n",
                             "rdma40g_uda_qp_create: bad dev ops ptr\n",
                             "rdma40g_uda_qp_modify: bad dev ops ptr\n",
                             "rdma40g_uda_qp_destroy: bad dev ops ptr\n",
                         }));
  EXPECT_EQ(cqp()->head, 4u);
}

// ---- the datagram verbs operations ----

rdma40g_uda_post_info Send(std::uint64_t wr_id) {
  rdma40g_uda_post_info info{};
  info.op_type = 3;
  info.local_fence = 1;
  info.d1 = 0x3FF;    // cut to 9 bits
  info.d2 = 0x1AB;    // 8
  info.d3 = 0x1BEEF;  // 16
  info.d4 = 1;
  info.d5 = 1;
  info.d6 = 3;
  info.signaled = 1;
  info.wr_id = wr_id;
  info.d7 = 0xFF;  // 7
  info.d8 = 0x81;  // 7
  info.d9 = 3;
  info.d10 = 2;
  info.d11 = 0x1F;  // 4
  info.d12 = 1;
  info.d13 = 1;
  return info;
}

// Quadword 2 and the header bits every datagram send carries (no read fence).
constexpr std::uint64_t kTailFields = 0x7Full << 56 | 0x01ull << 48 | 3ull << 30 | 2ull << 28 | 0xFull << 24;
constexpr std::uint64_t kHeadFields = 0x1FFull << 32 | 0xABull << 16 | 0xBEEF;
constexpr std::uint64_t kHeader =
    3ull << 32 | Bit(41) | 3ull << 42 | Bit(44) | Bit(45) | Bit(46) | Bit(61) | Bit(62) | Bit(63);

class Rdma40gDatagramVerbs : public Rdma40gDatagram {
 protected:
  void SetUp() override {
    Rdma40gDatagram::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Init(), RDMA40G_SUCCESS);
    qp()->qp_uk.wqe_alloc_reg = doorbell_.va;
    uk_ = &qp()->qp_uk;
    ops_ = uk_->uda_ops;
    for (std::uint32_t i = 0; i < 16; ++i) WriteQword(push_area_.pa + 8 * i, kPattern);
    for (std::uint32_t i = 0; i < 128; ++i) data_[i] = static_cast<std::uint8_t>(i + 1);
  }

  std::uint64_t SqQword(std::uint32_t position, std::uint32_t offset) {
    return ReadQword(sq_.pa + 32 * position + offset);
  }
  // Little-endian bytes of the data from `at`, as a quadword.
  std::uint64_t DataQword(std::uint32_t at, std::uint32_t length) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | (at + i < length ? data_[at + i] : 0);
    return value;
  }
  std::uint32_t Dword(const Rdma40gDma& block) { return static_cast<std::uint32_t>(ReadQword(block.pa)); }

  rdma40g_qp_uk* uk_ = nullptr;
  const rdma40g_uda_uk_ops* ops_ = nullptr;
  std::uint8_t data_[128];
};

TEST_F(Rdma40gDatagramVerbs, SendsPlaceTheDatagramFields) {
  rdma40g_sge fragments[2] = {{.tag_off = 0x1000, .len = 0x40, .stag = 0x1111},
                              {.tag_off = 0x2000, .len = 0x80, .stag = 0x2222}};
  rdma40g_uda_post_info send = Send(0x51);
  send.op.send.sg_list = fragments;
  send.op.send.num_sges = 2;
  ASSERT_EQ(ops_->uda_send(uk_, &send, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(SqQword(0, 0), 0x1000u);
  EXPECT_EQ(SqQword(0, 8), 0x1111ull << 32 | 0x40);
  EXPECT_EQ(SqQword(0, 16), kTailFields | kHeadFields);
  EXPECT_EQ(SqQword(0, 24), kHeader | 1ull << 38);
  EXPECT_EQ(SqQword(0, 32), 0x2000u);
  EXPECT_EQ(SqQword(0, 40), 0x2222ull << 32 | 0x80);
  EXPECT_EQ(sq_ids_[0], 0x51u);

  // Inline: no D1 to D3; the length in bits 48-54 and, by 16, in 38-40.
  rdma40g_uda_post_info inline_send = Send(0x52);
  inline_send.op.inline_send.data = data_;
  inline_send.op.inline_send.len = 20;
  ASSERT_EQ(ops_->uda_imm_send(uk_, &inline_send, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(SqQword(2, 0), DataQword(0, 20));
  EXPECT_EQ(SqQword(2, 8), DataQword(8, 20));
  EXPECT_EQ(SqQword(2, 16), kTailFields);
  EXPECT_EQ(SqQword(2, 24), kHeader | 20ull << 48 | Bit(57) | 1ull << 38);
  EXPECT_EQ(SqQword(2, 32), DataQword(16, 20));
  EXPECT_EQ(sq_ids_[2], 0x52u);
  EXPECT_EQ(Dword(doorbell_), 0u);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

// 96 inline bytes are pushed: the push area gets the WQE with its data,
// quadword 2 and the ring's header, and the push doorbell the QP id; 97
// are not, and go by the WQE doorbell when posted.
TEST_F(Rdma40gDatagramVerbs, PushCopiesUpTo96Bytes) {
  rdma40g_uda_post_info info = Send(0x61);
  info.op.inline_send.data = data_;
  info.op.inline_send.len = 96;
  ASSERT_EQ(ops_->uda_imm_send_push(uk_, &info, 1, 1), RDMA40G_SUCCESS);
  const std::uint64_t header = kHeader | 96ull << 48 | Bit(57) | 6ull << 38 | Bit(56);
  EXPECT_EQ(SqQword(0, 24), header);
  // The data ends at byte 112 (16 + 96).
  for (std::uint32_t offset = 0; offset < 112; offset += 8) {
    SCOPED_TRACE(offset);
    const std::uint64_t ring = SqQword(0, offset);
    EXPECT_EQ(ReadQword(push_area_.pa + offset), ring);
    if (offset < 16) EXPECT_EQ(ring, DataQword(offset, 96));
    if (offset >= 32) EXPECT_EQ(ring, DataQword(offset - 16, 96));
  }
  EXPECT_EQ(ReadQword(push_area_.pa + 16), kTailFields);
  EXPECT_EQ(Dword(push_doorbell_), kQpIdForTests);
  EXPECT_EQ(Dword(doorbell_), 0u);

  WriteQword(push_doorbell_.pa, 0);
  WriteQword(push_area_.pa + 24, kPattern);
  uk_->sq_ring.tail = uk_->sq_ring.head;
  WriteQword(shadow_area_.pa, uk_->sq_ring.tail);
  info.op.inline_send.len = 97;
  ASSERT_EQ(ops_->uda_imm_send_push(uk_, &info, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(SqQword(4, 24), kHeader | 97ull << 48 | Bit(57) | 6ull << 38 | Bit(56));
  EXPECT_EQ(ReadQword(push_area_.pa + 24), kPattern);
  EXPECT_EQ(Dword(push_doorbell_), 0u);
  EXPECT_EQ(Dword(doorbell_), kQpIdForTests);
}

TEST_F(Rdma40gDatagramVerbs, RefusalsReserveNothing) {
  rdma40g_sge fragments[4] = {};
  rdma40g_uda_post_info send = Send(1);
  send.op.send.sg_list = fragments;
  send.op.send.num_sges = 4;  // one more than the QP's maximum
  EXPECT_EQ(ops_->uda_send(uk_, &send, 1), RDMA40G_ERR_INVALID_FRAG_COUNT);
  rdma40g_uda_post_info inline_send = Send(2);
  inline_send.op.inline_send.data = data_;
  inline_send.op.inline_send.len = 113;
  EXPECT_EQ(ops_->uda_imm_send(uk_, &inline_send, 1), RDMA40G_ERR_INVALID_IMM_DATA_SIZE);
  EXPECT_EQ(ops_->uda_imm_send_push(uk_, &inline_send, 1, 1), RDMA40G_ERR_INVALID_IMM_DATA_SIZE);
  EXPECT_EQ(ops_->uda_send(nullptr, &send, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops_->uda_send(uk_, nullptr, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops_->uda_imm_send(nullptr, &inline_send, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops_->uda_imm_send_push(uk_, nullptr, 1, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(uk_->sq_ring.head, 0u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_uda_send: frag cnt (0x4) more than max  (0x3)\n",
                             "rdma40g_uda_imm_send: invalid imm data size 0x71\n",
                             "rdma40g_uda_imm_send: invalid imm data size 0x71\n",
                             "rdma40g_uda_send: bad qp ptr\n",
                             "rdma40g_uda_send: bad info ptr\n",
                             "rdma40g_uda_imm_send: bad qp ptr\n",
                             "rdma40g_uda_imm_send: bad info ptr\n",
                         }));

  // A full ring: size - 1 quanta outstanding.
  uk_->sq_ring.head = kSqQuanta - 1;
  send.op.send.num_sges = 1;
  inline_send.op.inline_send.len = 16;
  EXPECT_EQ(ops_->uda_send(uk_, &send, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(ops_->uda_imm_send_push(uk_, &inline_send, 1, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(uk_->sq_ring.head, kSqQuanta - 1);
  EXPECT_EQ(SqQword(kSqQuanta - 1, 24), 0u);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{"rdma40g_send: sq is full\n", "rdma40g_uda_imm_send: sq is full\n"}));
}

TEST_F(Rdma40gDatagramVerbs, ReceivesGoOnTheQpsOwnRing) {
  rdma40g_sge fragments[3] = {{.tag_off = 0x3000, .len = 0x100, .stag = 0x3333},
                              {.tag_off = 0x4000, .len = 0x200, .stag = 0x4444}};
  rdma40g_uda_recv_info info{};
  info.list.sg_list = fragments;
  info.num_sges = 2;
  info.wr_id = 0x71;
  for (std::uint32_t offset = 0; offset < 64; offset += 8) WriteQword(rq_.pa + offset, kPattern);
  ASSERT_EQ(ops_->uda_post_recv(uk_, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(ReadQword(rq_.pa), 0x3000u);
  EXPECT_EQ(ReadQword(rq_.pa + 8), 0x3333ull << 32 | 0x100);
  EXPECT_EQ(ReadQword(rq_.pa + 16), 0u);
  EXPECT_EQ(ReadQword(rq_.pa + 24), 1ull << 38 | Bit(63));
  EXPECT_EQ(ReadQword(rq_.pa + 32), 0x4000u);
  EXPECT_EQ(ReadQword(rq_.pa + 40), 0x4444ull << 32 | 0x200);
  EXPECT_EQ(rq_ids_[0], 0x71u);

  info.num_sges = 3;
  EXPECT_EQ(ops_->uda_post_recv(uk_, &info), RDMA40G_ERR_INVALID_FRAG_COUNT);
  info.list.sg_list = nullptr;
  EXPECT_EQ(ops_->uda_post_recv(uk_, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops_->uda_post_recv(uk_, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops_->uda_post_recv(nullptr, &info), RDMA40G_ERR_BAD_PTR);
  info.list.sg_list = fragments;
  info.num_sges = 1;  // above the SRQ QP's receive maximum, which is 0
  uk_->use_srq = 1;
  uk_->max_rq_frag_cnt = 0;
  EXPECT_EQ(ops_->uda_post_recv(uk_, &info), RDMA40G_ERR_SRQ_ASSOC);
  EXPECT_EQ(uk_->rq_ring.head, 1u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_uda_post_recv: frag count 0x3 more than max 0x2\n",
                             "rdma40g_uda_post_recv: bad info->sg_list ptr\n",
                             "rdma40g_uda_post_recv: bad info ptr\n",
                             "rdma40g_uda_post_recv: bad qp ptr\n",
                             "rdma40g_uda_post_recv: qp has srq assoc. wrong func",
                         }));
}

}  // namespace datagram_test
}  // namespace lan40g_test
