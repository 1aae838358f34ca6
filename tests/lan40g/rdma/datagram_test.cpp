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
constexpr std::uint8_t kValue[RDMA40G_UDA_VALUE_BYTES] = {1, 2, 3, 4, 5, 6};

constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }

class Rdma40gDatagram : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    ASSERT_EQ(rdma40g_pd_init(device(), &pd_, 0x7ABC), RDMA40G_SUCCESS);
    sq_ = AllocateDma(32 * 8, 256);
    rq_ = AllocateDma(64 * 4, 256);
    shadow_area_ = AllocateDma(64);
    context_ = AllocateDma(RDMA40G_QP_CONTEXT_BYTES);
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
    uk.sq_wrtrk_array = sq_ids_.data();
    uk.rq_wrid_array = rq_ids_.data();
    uk.qp_id = 0x21;
    uk.sq_size = 8;
    uk.rq_size = 4;
    uk.max_sq_frag_cnt = 1;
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
  std::array<std::uint64_t, 8> sq_ids_{};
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

}  // namespace datagram_test
}  // namespace lan40g_test
