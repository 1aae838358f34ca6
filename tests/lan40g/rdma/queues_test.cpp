// CQs, QPs and SRQs through the shared code's header: the verbs part's size
// rules and initialisers, the init operations and their doorbells, the
// CQ, QP and SRQ command WQEs as the control QP's ring holds them, the
// checks that come before a slot is taken, and what a full ring leaves.
// The test plays the engine but where the model's engine answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {
namespace queues {

using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Trace = std::vector<std::string>;

constexpr std::uint64_t kValid = std::uint64_t{1} << 63;
constexpr HWL_DEVICE_ADDRESS kSomeRing = 0x10000;  // inits and commands store it, never touch it
constexpr std::uint64_t kHostContextPa = 0x7000;
constexpr std::uint64_t kShadowPa = 0x7100;

std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }
std::uint64_t Address(const void* record) { return reinterpret_cast<std::uintptr_t>(record); }
std::uint64_t Opcode(std::uint8_t opcode) { return std::uint64_t{opcode} << 32; }

class Rdma40gQueues : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(rdma40g_pd_init(device(), &pd_, 0x1234), RDMA40G_SUCCESS);
  }
  void TearDown() override {
    // The device's lists of created records name only records that outlive it.
    device()->created_cqs = nullptr;
    device()->created_qps = nullptr;
    device()->created_srqs = nullptr;
    Rdma40gEngineTest::TearDown();
  }

  rdma40g_cq_init_info CqInfo(std::uint32_t cq_id, std::uint32_t size = 32) {
    rdma40g_cq_init_info info{};
    info.device = device();
    info.cq_pa = 0x5000;
    info.shadow_area_pa = kShadowPa;
    info.cq_uk_init_info.cq_base = kSomeRing;
    info.cq_uk_init_info.cq_size = size;
    info.cq_uk_init_info.cq_id = cq_id;
    return info;
  }

  rdma40g_qp_init_info QpInfo(std::uint32_t qp_id) {
    rdma40g_qp_init_info info{};
    info.qp_uk_init_info.sq_base = kSomeRing;
    info.qp_uk_init_info.rq_base = kSomeRing;
    info.qp_uk_init_info.qp_id = qp_id;
    info.qp_uk_init_info.sq_size = 8;
    info.qp_uk_init_info.rq_size = 8;
    info.qp_uk_init_info.max_sq_frag_cnt = 1;
    info.qp_uk_init_info.max_rq_frag_cnt = 1;
    info.pd = &pd_;
    info.sq_pa = 0x3000;
    info.rq_pa = 0x4000;
    info.host_ctx_pa = kHostContextPa;
    info.shadow_area_pa = kShadowPa;
    return info;
  }

  rdma40g_srq_init_info SrqInfo(std::uint32_t size) {
    rdma40g_srq_init_info info{};
    info.srq_pa = 0x6000;
    info.s1 = 0x1111;
    info.s2 = 0x2222;
    info.pd = &pd_;
    info.srq_id = 0x77;
    info.srq_limit = 3;
    info.s3 = 0x33;
    info.srq_uk_init_info.srq_base = kSomeRing;
    info.srq_uk_init_info.srq_size = size;
    info.srq_uk_init_info.max_frag_cnt = 2;
    return info;
  }

  // Fills the ring with NOPs until size - 1 slots are outstanding.
  void FillRing(rdma40g_cqp* cqp) {
    while ((cqp->head + cqp->sq_size - cqp->tail) % cqp->sq_size + 1 < cqp->sq_size) {
      ASSERT_EQ(rdma40g_cqp_nop(cqp, 0, 0), RDMA40G_SUCCESS);
    }
  }

  // The trace without the ring's own line on a full ring.
  Trace TakeCommandTrace() {
    Trace lines;
    for (std::string& line : TakeTrace()) {
      if (line.rfind("rdma40g_cqp_get_next_send_wqe: ring is full", 0) != 0) lines.push_back(std::move(line));
    }
    return lines;
  }

  // A page-list object of `count` entries in the device's RDMA cache.
  void GivePageLists(std::uint32_t count) {
    objects_[RDMA40G_HMC_PBLE_OBJECT].cnt = count;
    hmc_.hmc_obj = objects_;
    device()->hmc_info = &hmc_;
  }

  rdma40g_pd pd_{};
  lan40g_hmc_obj_info objects_[RDMA40G_HMC_OBJECT_COUNT] = {};
  lan40g_hmc_info hmc_{};
};

// ---- the verbs part ----

TEST_F(Rdma40gQueues, WqeSizeRules) {
  struct Size {
    std::uint32_t input;
    rdma40g_status status;
    std::uint8_t bytes;
  };
  // clang-format off
  const Size fragments[] = {{0, 0, 32}, {1, 0, 32}, {2, 0, 64}, {3, 0, 64}, {4, 0, 128}, {7, 0, 128},
                            {8, RDMA40G_ERR_INVALID_FRAG_COUNT, 0}};
  const Size inline_lengths[] = {{0, 0, 32}, {16, 0, 32}, {17, 0, 64}, {48, 0, 64}, {49, 0, 128}, {112, 0, 128},
                                 {113, RDMA40G_ERR_INVALID_IMM_DATA_SIZE, 0}};
  // clang-format on
  for (const Size& c : fragments) {
    SCOPED_TRACE("fragments " + std::to_string(c.input));
    std::uint8_t bytes = 0;
    EXPECT_EQ(rdma40g_fragcnt_to_wqesize(static_cast<std::uint8_t>(c.input), &bytes), c.status);
    EXPECT_EQ(bytes, c.bytes);
  }
  for (const Size& c : inline_lengths) {
    SCOPED_TRACE("inline " + std::to_string(c.input));
    std::uint8_t bytes = 0;
    EXPECT_EQ(rdma40g_imm_data_size_to_wqesize(c.input, &bytes), c.status);
    EXPECT_EQ(bytes, c.bytes);
  }
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_fragcnt_to_wqesize: invalid frag count 0x8\n",
                                "rdma40g_imm_data_size_to_wqesize: invalid imm data size 0x71\n"}));

  struct Shift {
    std::uint32_t size;
    std::uint8_t fragments;
    rdma40g_status status;
    std::uint8_t shift;  // given back in every case
  };
  // clang-format off
  const Shift shifts[] = {
      {4,     0, 0,                        0},
      {16384, 1, 0,                        0},
      {8192,  2, 0,                        1},
      {4096,  4, 0,                        2},
      {8192,  4, RDMA40G_ERR_INVALID_SIZE, 2},
      {16384, 3, RDMA40G_ERR_INVALID_SIZE, 1},
      {2,     0, RDMA40G_ERR_INVALID_SIZE, 0},
      {6,     5, RDMA40G_ERR_INVALID_SIZE, 2},
      {0,     0, RDMA40G_ERR_INVALID_SIZE, 0},
  };
  // clang-format on
  for (const Shift& c : shifts) {
    SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.fragments));
    std::uint8_t shift = 0xFF;
    EXPECT_EQ(rdma40g_get_wqe_shift(c.size, c.fragments, &shift), c.status);
    EXPECT_EQ(shift, c.shift);
  }
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQueues, QpVerbsInitChecksFragmentsBeforeSizes) {
  struct Case {
    std::uint32_t sq_size;
    std::uint32_t rq_size;
    std::uint8_t sq_fragments;
    std::uint8_t rq_fragments;
    rdma40g_status status;
    const char* trace;
  };
  // clang-format off
  const Case cases[] = {
      {4096, 4,    4, 0, RDMA40G_SUCCESS,                 nullptr},  // a ring of 16384 quanta
      {8192, 4,    4, 0, RDMA40G_ERR_INVALID_SIZE,        nullptr},
      {4,    4,    0, 0, RDMA40G_SUCCESS,                 nullptr},
      {6,    4,    0, 0, RDMA40G_ERR_INVALID_SIZE,        nullptr},
      {4,    6,    0, 0, RDMA40G_ERR_INVALID_SIZE,        nullptr},
      {6,    6,    8, 0, RDMA40G_ERR_INVALID_FRAG_COUNT,  "rdma40g_qp_uk_init: sq frag count 0x8 more than max 0x7\n"},
      {6,    6,    7, 8, RDMA40G_ERR_INVALID_FRAG_COUNT,  "rdma40g_qp_uk_init: rq frag count 0x8 more than max 0x7\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sq_size) + " " + std::to_string(c.rq_size));
    rdma40g_qp_uk qp{};
    rdma40g_qp_uk_init_info info{};
    info.sq_size = c.sq_size;
    info.rq_size = c.rq_size;
    info.max_sq_frag_cnt = c.sq_fragments;
    info.max_rq_frag_cnt = c.rq_fragments;
    EXPECT_EQ(rdma40g_qp_uk_init(&qp, &info), c.status);
    EXPECT_EQ(qp.signature, c.status == RDMA40G_SUCCESS ? RDMA40G_QP_SIGNATURE : 0u);
    if (c.status == RDMA40G_SUCCESS) EXPECT_EQ(qp.sq_ring.size, c.sq_size << (c.sq_fragments >= 4 ? 2 : 0));
    EXPECT_EQ(TakeTrace(), c.trace != nullptr ? Trace{c.trace} : Trace{});
  }
  EXPECT_EQ(rdma40g_qp_uk_init(nullptr, nullptr), RDMA40G_ERR_BAD_PTR);
  rdma40g_qp_uk qp{};
  EXPECT_EQ(rdma40g_qp_uk_init(&qp, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_qp_uk_init: bad qp ptr\n", "rdma40g_qp_uk_init: bad info ptr\n"}));
}

TEST_F(Rdma40gQueues, QpVerbsInitSetsRingsAndPolarities) {
  std::uint64_t send_ids[32] = {};
  std::uint64_t receive_ids[8] = {};
  rdma40g_qp_uk_init_info info{};
  info.sq_base = 0x1000;
  info.rq_base = 0x2000;
  info.shadow_area = 0x3000;
  info.sq_wrtrk_array = send_ids;
  info.rq_wrid_array = receive_ids;
  info.push_db = 0x4000;
  info.push_wqe = 0x5000;
  info.qp_id = 9;
  info.sq_size = 8;
  info.rq_size = 8;
  info.max_sq_frag_cnt = 2;  // shift 1: 16 quanta
  info.max_rq_frag_cnt = 4;  // shift 2
  info.pass_through[0] = 0xAA;
  info.pass_through[1] = 0xBB;

  rdma40g_qp_uk qp{};
  ASSERT_EQ(rdma40g_qp_uk_init(&qp, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(qp.ops, &rdma40g_qp_uk_ops_table);
  EXPECT_EQ(qp.sq_base, 0x1000u);
  EXPECT_EQ(qp.sq_wrtrk_array, send_ids);
  EXPECT_EQ(qp.rq_wrid_array, receive_ids);
  EXPECT_EQ(qp.push_wqe, 0x5000u);
  EXPECT_EQ(qp.qp_id, 9u);
  EXPECT_EQ(qp.pass_through[1], 0xBBu);
  EXPECT_EQ(qp.sq_ring.size, 16u);
  EXPECT_EQ(qp.sq_ring.head, 0u);
  EXPECT_EQ(qp.swqe_polarity, 0);  // the first reservation, at 0, flips it
  EXPECT_EQ(qp.rwqe_polarity, 0);
  EXPECT_EQ(qp.rq_ring.size, 8u);
  EXPECT_EQ(qp.rq_wqe_size, 2);
  EXPECT_EQ(qp.rq_wqe_size_multiplier, 16);
  EXPECT_EQ(qp.max_rq_frag_cnt, 4);

  // Position 0 kept for the control path: the pass has begun.
  info.reserve_first_position = 1;
  qp = {};
  ASSERT_EQ(rdma40g_qp_uk_init(&qp, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(qp.sq_ring.head, 1u);
  EXPECT_EQ(qp.sq_ring.tail, 1u);
  EXPECT_EQ(qp.swqe_polarity, 1);

  // With an SRQ the receive side is empty, though its size is checked.
  qp = {};
  qp.use_srq = 1;
  ASSERT_EQ(rdma40g_qp_uk_init(&qp, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(qp.rq_size, 0u);
  EXPECT_EQ(qp.rq_wqe_size, 0);
  EXPECT_EQ(qp.rq_wqe_size_multiplier, 0);
  EXPECT_EQ(qp.rq_ring.size, 0u);
}

TEST_F(Rdma40gQueues, CqAndSrqVerbsInitsAndTheDeviceTable) {
  const rdma40g_device_uk_ops* ops = device()->device_uk_ops;
  ASSERT_NE(ops, nullptr);
  for (const std::uint32_t size : {0u, 0x40000u}) {
    rdma40g_cq_uk cq{};
    rdma40g_cq_uk_init_info info{};
    info.cq_base = kSomeRing;
    info.cq_size = size;
    EXPECT_EQ(ops->cq_uk_init(&cq, &info), RDMA40G_ERR_INVALID_SIZE);
    EXPECT_EQ(cq.signature, 0u);
  }
  EXPECT_TRUE(TakeTrace().empty());  // a bad CQ size prints nothing
  rdma40g_cq_uk cq{};
  rdma40g_cq_uk_init_info cq_info{.cqe_alloc_reg = 0x99,
                                  .cq_base = kSomeRing,
                                  .shadow_area = 0x3000,
                                  .cq_size = 0x3FFFF,
                                  .cq_id = 12,
                                  .avoid_mem_cflct = 1};
  ASSERT_EQ(ops->cq_uk_init(&cq, &cq_info), RDMA40G_SUCCESS);
  EXPECT_EQ(cq.signature, RDMA40G_CQ_SIGNATURE);
  EXPECT_EQ(cq.cqe_alloc_reg, 0x99u);
  EXPECT_EQ(cq.size, 0x3FFFFu);
  EXPECT_EQ(cq.cq_id, 12u);
  EXPECT_EQ(cq.polarity, 1);
  EXPECT_EQ(cq.avoid_mem_cflct, 1);
  EXPECT_EQ(cq.ops, &rdma40g_cq_uk_ops_table);

  std::uint64_t slots[8] = {};
  rdma40g_srq_uk_init_info srq_info{};
  srq_info.srq_base = kSomeRing;
  srq_info.slot_use = slots;
  srq_info.srq_size = 8;
  srq_info.max_frag_cnt = 8;
  rdma40g_srq_uk srq{};
  EXPECT_EQ(ops->srq_uk_init(&srq, &srq_info), RDMA40G_ERR_INVALID_FRAG_COUNT);
  srq_info.srq_size = 6;
  EXPECT_EQ(ops->srq_uk_init(&srq, &srq_info), RDMA40G_ERR_INVALID_SIZE);
  srq_info.srq_size = 8;
  srq_info.max_frag_cnt = 3;
  ASSERT_EQ(ops->srq_uk_init(&srq, &srq_info), RDMA40G_SUCCESS);
  EXPECT_EQ(srq.signature, RDMA40G_SRQ_SIGNATURE);
  EXPECT_EQ(srq.slot_count, 8u);
  EXPECT_EQ(srq.srq_ring.size, 8u);
  EXPECT_EQ(srq.wqe_shift, 1);
  EXPECT_EQ(srq.wqe_size_multiplier, 8);
  EXPECT_EQ(srq.slot_use, slots);
  EXPECT_EQ(srq.polarity, 0);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_srq_uk_init: rq frag count 0x8 more than max 0x7\n"}));

  rdma40g_qp qp{};
  EXPECT_EQ(ops->uda_qp_uk_init(&qp), RDMA40G_SUCCESS);
  EXPECT_EQ(qp.qp_uk.uda_ops, &rdma40g_uda_uk_ops_table);
  EXPECT_EQ(ops->uda_qp_uk_init(nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(ops->qp_uk_init, &rdma40g_qp_uk_init);
}

// ---- inits and doorbells ----

TEST_F(Rdma40gQueues, InitsComputeDoorbellsFromTheRegisterWindow) {
  const HWL_DEVICE_ADDRESS base = hw()->hw_addr;
  ASSERT_NE(base, 0u);
  lan40g_hw no_window = *hw();
  no_window.hw_addr = 0;
  rdma40g_device vf = *device();
  vf.is_pf = 0;
  vf.vf_index = 3;
  rdma40g_device unmapped = *device();
  unmapped.hw = &no_window;
  struct Case {
    const char* name;
    rdma40g_device* device;
    HWL_DEVICE_ADDRESS cq_arm;
    HWL_DEVICE_ADDRESS wqe_alloc;
  };
  const Case cases[] = {
      {"pf", device(), base + 0x131080, base + 0x4E3000},
      {"vf 3", &vf, base + 0x130400 + 12, base + 0x4E0000 + 48},
      {"no window", &unmapped, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdma40g_pd pd{};
    ASSERT_EQ(rdma40g_pd_init(c.device, &pd, 1), RDMA40G_SUCCESS);
    rdma40g_cq cq{};
    rdma40g_cq_init_info cq_info = CqInfo(3);
    cq_info.device = c.device;
    ASSERT_EQ(rdma40g_cq_init(&cq, &cq_info), RDMA40G_SUCCESS);
    EXPECT_EQ(cq.cq_uk.cqe_alloc_reg, c.cq_arm);
    rdma40g_qp qp{};
    rdma40g_qp_init_info qp_info = QpInfo(5);
    qp_info.pd = &pd;
    ASSERT_EQ(rdma40g_qp_init(&qp, &qp_info), RDMA40G_SUCCESS);
    EXPECT_EQ(qp.qp_uk.wqe_alloc_reg, c.wqe_alloc);
  }
  EXPECT_TRUE(TakeWrites().empty());  // nothing rung
}

TEST_F(Rdma40gQueues, CqInitFillsTheRecordAndChecksItsRequest) {
  rdma40g_cq cq{};
  rdma40g_cq_init_info info = CqInfo(3);
  info.ceq_id = 9;
  info.shadow_read_threshold = 0x40;
  info.ceqe_mask = 1;
  info.ceq_id_valid = 1;
  info.flag60 = 1;
  info.byte56 = 0x5A;
  ASSERT_EQ(rdma40g_cq_init(&cq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(cq.cq_uk.signature, RDMA40G_CQ_SIGNATURE);
  EXPECT_EQ(cq.cq_uk.cq_id, 3u);
  EXPECT_EQ(cq.cq_type, RDMA40G_CQ_TYPE_IO);
  EXPECT_EQ(cq.device, device());
  EXPECT_EQ(cq.cq_pa, 0x5000u);
  EXPECT_EQ(cq.shadow_area_pa, kShadowPa);
  EXPECT_EQ(cq.ceq_id, 9u);
  EXPECT_EQ(cq.shadow_read_threshold, 0x40u);
  EXPECT_EQ(cq.byte56, 0x5A);

  info.cq_uk_init_info.cq_size = 0;
  rdma40g_cq refused{};
  EXPECT_EQ(rdma40g_cq_init(&refused, &info), RDMA40G_ERR_INVALID_SIZE);
  info = CqInfo(3);
  info.virtual_map = 1;
  info.first_pm_pbl_idx = 10;
  GivePageLists(10);
  EXPECT_EQ(rdma40g_cq_init(&refused, &info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  info.first_pm_pbl_idx = 9;
  EXPECT_EQ(rdma40g_cq_init(&refused, &info), RDMA40G_SUCCESS);
  info.device = nullptr;
  EXPECT_EQ(rdma40g_cq_init(&refused, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cq_init(&refused, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cq_init(nullptr, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(),
            (Trace{"rdma40g_cq_init: rdma40g_cq_uk_init failed status xffffffe6\n",
                   "rdma40g_cq_init: Invalid first_pm_pbl_idx 0xa\n", "rdma40g_cq_init: bad info->dev ptr\n",
                   "rdma40g_cq_init: bad info ptr\n", "rdma40g_cq_init: bad cq ptr\n"}));
}

TEST_F(Rdma40gQueues, QpInitFillsTheRecordAndChecksItsRequest) {
  device()->qp_ctx_value1 = -2;
  device()->qp_ctx_value2 = 0x123;
  rdma40g_qp qp{};
  rdma40g_qp_init_info info = QpInfo(5);
  info.qp_uk_init_info.sq_size = 32;
  info.qp_uk_init_info.max_sq_frag_cnt = 4;  // 128 quanta
  info.qp_uk_init_info.rq_size = 32;
  info.qp_uk_init_info.max_rq_frag_cnt = 2;  // 64-byte WQEs: 64 quanta
  info.q2_pa = 0x8800;
  for (int i = 0; i < 6; ++i) info.ctx_bytes[i] = static_cast<std::uint8_t>(i + 1);
  int buffer = 0;
  info.caller_buffer = &buffer;
  info.host_ctx = 0x9000;
  ASSERT_EQ(rdma40g_qp_init(&qp, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(qp.qp_type, RDMA40G_QP_TYPE_IWARP);
  EXPECT_EQ(qp.hw_sq_size, rdma40g_size_encoding(128, 0));
  EXPECT_EQ(qp.hw_rq_size, rdma40g_size_encoding(64, 0));
  EXPECT_EQ(qp.hw_sq_size, 5);
  EXPECT_EQ(qp.hw_rq_size, 4);
  EXPECT_EQ(qp.sq_pa, 0x3000u);
  EXPECT_EQ(qp.rq_pa, 0x4000u);
  EXPECT_EQ(qp.hw_host_ctx_pa, kHostContextPa);
  EXPECT_EQ(qp.q2_pa, 0x8800u);
  EXPECT_EQ(qp.shadow_area_pa, kShadowPa);
  EXPECT_EQ(qp.hw_host_ctx, 0x9000u);
  EXPECT_EQ(qp.caller_buffer, &buffer);
  EXPECT_EQ(qp.pd, &pd_);
  EXPECT_EQ(qp.srq, nullptr);
  EXPECT_EQ(qp.ctx_bytes[5], 6);
  EXPECT_EQ(qp.qp_ctx_value1, -2);
  EXPECT_EQ(qp.qp_ctx_value2, 0x123);

  // Bad records; an SRQ that is none; page-list indexes past the object.
  rdma40g_qp other{};
  info = QpInfo(5);
  info.use_srq = 1;
  rdma40g_srq srq{};
  info.srq = &srq;
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_BAD_PTR);
  info = QpInfo(5);
  info.virtual_map = 1;
  GivePageLists(0x4000);
  info.sq_pa = 0x3FFF;
  info.rq_pa = 0x4000;
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  info.sq_pa = 0x100000000;  // the whole 64-bit value is compared
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  info = QpInfo(5);
  info.qp_uk_init_info.sq_size = 6;
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_INVALID_SIZE);
  rdma40g_pd stray{};
  info.pd = &stray;
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_BAD_PTR);
  info.pd = nullptr;
  EXPECT_EQ(rdma40g_qp_init(&other, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(),
            (Trace{"rdma40g_qp_init: bad srq ptr\n", "rdma40g_qp_init: Invalid rq first_pm_pbl_idx 0x4000\n",
                   "rdma40g_qp_init: Invalid sq first_pm_pbl_idx 0x100000000\n",
                   "rdma40g_qp_init:rdma40g_qp_uk_init failed status 0xffffffe6\n",
                   "rdma40g_qp_init: bad info->pd->dev ptr\n", "rdma40g_qp_init: bad info->pd ptr\n"}));
}

// ---- CQ commands ----

TEST_F(Rdma40gQueues, CqCreateAndDestroyWqes) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_cq cq{};
  rdma40g_cq_init_info info = CqInfo(0x1FFFF);  // the largest id
  info.ceq_id = 200;                            // 7 bits of it travel: 72
  info.ceq_id_valid = 1;
  info.shadow_read_threshold = 0xFFFFFFFF;
  info.ceqe_mask = 1;
  info.flag60 = 1;
  info.byte56 = 0x9C;
  info.cq_uk_init_info.avoid_mem_cflct = 1;
  ASSERT_EQ(rdma40g_cq_init(&cq, &info), RDMA40G_SUCCESS);
  ASSERT_EQ(device()->cq_ops->cq_create(&cq, 0x41, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 1}}));  // posted, not waited for
  EXPECT_EQ(WqeQword(0, 0), 32u);
  EXPECT_EQ(WqeQword(0, 8), Address(&cq) >> 1);
  EXPECT_EQ(WqeQword(0, 16), 0x3FFFFu);
  EXPECT_EQ(WqeQword(0, 32), 0x5000u);
  EXPECT_EQ(WqeQword(0, 40), kShadowPa);
  EXPECT_EQ(WqeQword(0, 48), 0u);
  EXPECT_EQ(WqeQword(0, 56), 0x9Cu);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(61) | Bit(60) | Bit(49) | Bit(48) | Bit(46) |
                                 Opcode(RDMA40G_CQP_OP_CREATE_CQ) | std::uint64_t{72} << 24 | 0x1FFFF);
  EXPECT_EQ(cqp->scratch_array[0], 0x41u);
  EXPECT_TRUE(rdma40g_device_knows_cq(device(), &cq));  // a CEQ entry may name it now

  // Destroy: no threshold, ring, byte 56 or check-overflow bit; the page
  // list as the CQ has it.
  cq.virtual_map = 1;
  cq.pbl_chunk_size = 2;
  cq.first_pm_pbl_idx = 7;
  ASSERT_EQ(device()->cq_ops->cq_destroy(&cq, 0x42, 0), RDMA40G_SUCCESS);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(WqeQword(1, 0), 32u);
  EXPECT_EQ(WqeQword(1, 8), Address(&cq) >> 1);
  EXPECT_EQ(WqeQword(1, 40), kShadowPa);
  EXPECT_EQ(WqeQword(1, 48), 7u);
  for (const std::uint32_t offset : {16u, 32u, 56u}) EXPECT_EQ(WqeQword(1, offset), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Bit(61) | Bit(60) | Bit(49) | Bit(48) | Bit(47) | std::uint64_t{2} << 44 |
                                 Opcode(RDMA40G_CQP_OP_DESTROY_CQ) | std::uint64_t{72} << 24 | 0x1FFFF);
  EXPECT_FALSE(rdma40g_device_knows_cq(device(), &cq));
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQueues, CqCreateRefusesIdsBeforeTakingASlot) {
  rdma40g_cqp* cqp = StartCqp(4);
  struct Case {
    std::uint32_t cq_id;
    std::uint32_t ceq_id;
    rdma40g_status status;
    const char* trace;
  };
  // clang-format off
  const Case cases[] = {
      {0x20000, 0,   RDMA40G_ERR_INVALID_CQ_ID,  "rdma40g_cq_create: invalid cq_id 0x20000\n"},
      {1,       257, RDMA40G_ERR_INVALID_CEQ_ID, "rdma40g_cq_create: invalid ceq_id 0x101\n"},
      {1,       256, RDMA40G_SUCCESS,            nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cq_id);
    rdma40g_cq cq{};
    rdma40g_cq_init_info info = CqInfo(c.cq_id);
    info.ceq_id = c.ceq_id;
    ASSERT_EQ(rdma40g_cq_init(&cq, &info), RDMA40G_SUCCESS);
    const std::uint32_t head = cqp->head;
    EXPECT_EQ(rdma40g_cq_create(&cq, 0, 0, 0), c.status);
    EXPECT_EQ(cqp->head, head + (c.status == RDMA40G_SUCCESS ? 1 : 0));
    EXPECT_EQ(TakeTrace(), c.trace != nullptr ? Trace{c.trace} : Trace{});
    rdma40g_device_remove_cq(device(), &cq);
  }
  // Bad records, a device without its control QP, a full ring.
  rdma40g_cq cq{};
  rdma40g_cq_init_info info = CqInfo(1);
  ASSERT_EQ(rdma40g_cq_init(&cq, &info), RDMA40G_SUCCESS);
  FillRing(cqp);
  EXPECT_EQ(rdma40g_cq_create(&cq, 0, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_cq_destroy(&cq, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_FALSE(rdma40g_device_knows_cq(device(), &cq));
  device()->cqp = nullptr;
  EXPECT_EQ(rdma40g_cq_create(&cq, 0, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = cqp;
  cq.cq_uk.signature = 0;
  EXPECT_EQ(rdma40g_cq_destroy(&cq, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cq_modify(nullptr, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeCommandTrace(), (Trace{"rdma40g_cq_create: cqp sq ring full\n",
                                       "rdma40g_cq_destroy: cqp sq ring full\n", "rdma40g_cq_create: bad cq ptr\n",
                                       "rdma40g_cq_destroy: bad cq ptr\n", "rdma40g_cq_modify: bad cq ptr\n"}));
}

TEST_F(Rdma40gQueues, CqModifySendsTheNewValues) {
  GivePageLists(100);
  struct Case {
    const char* name;
    void (*request)(rdma40g_cq_modify_info& info);
    std::uint64_t size, ring, pbl, header_bits;
  };
  // clang-format off
  const Case cases[] = {
      {"resize to a page list",
       [](rdma40g_cq_modify_info& i) { i.cq_pa = 0xAB000; i.cq_size = 64; i.shadow_read_threshold = 5; i.virtual_map = 1;
                                       i.pbl_chunk_size = 1; i.cq_resize = 1; i.first_pm_pbl_idx = 99; },
       64, 0, 99, Bit(43) | std::uint64_t{1} << 44 | Bit(47) | Bit(46) | Bit(49) | std::uint64_t{9} << 24},
      {"resize without",
       [](rdma40g_cq_modify_info& i) { i.cq_pa = 0xAB000; i.cq_size = 64; i.cq_resize = 1; i.first_pm_pbl_idx = 99; },
       64, 0xAB000, 0, Bit(43) | Bit(46) | Bit(49) | std::uint64_t{9} << 24},
      {"new ceq, ring kept",
       [](rdma40g_cq_modify_info& i) { i.cq_pa = 0xAB000; i.ceq_id = 200; i.cq_size = 64; i.ceq_change = 1; },
       32, 0x5000, 0, Bit(46) | Bit(49) | std::uint64_t{72} << 24},
      {"overflow check off",
       [](rdma40g_cq_modify_info& i) { i.check_overflow = 0; i.check_overflow_change = 1; },
       32, 0x5000, 0, Bit(49) | std::uint64_t{9} << 24},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdma40g_cqp* cqp = StartCqp(4);
    rdma40g_cq cq{};
    rdma40g_cq_init_info init = CqInfo(6);
    init.ceq_id = 9;
    init.ceq_id_valid = 1;
    ASSERT_EQ(rdma40g_cq_init(&cq, &init), RDMA40G_SUCCESS);
    ASSERT_EQ(rdma40g_cq_create(&cq, 0, 1, 0), RDMA40G_SUCCESS);
    rdma40g_cq_modify_info info{};
    c.request(info);
    ASSERT_EQ(device()->cq_ops->cq_modify(&cq, &info, 0x43, 0), RDMA40G_SUCCESS);
    EXPECT_EQ(WqeQword(1, 0), c.size);
    EXPECT_EQ(WqeQword(1, 8), Address(&cq) >> 1);
    EXPECT_EQ(WqeQword(1, 16), info.shadow_read_threshold);
    EXPECT_EQ(WqeQword(1, 32), c.ring);
    EXPECT_EQ(WqeQword(1, 40), kShadowPa);
    EXPECT_EQ(WqeQword(1, 48), c.pbl);
    EXPECT_EQ(WqeQword(1, 24), kValid | Opcode(RDMA40G_CQP_OP_MODIFY_CQ) | c.header_bits | 6);
    EXPECT_EQ(cq.cq_uk.cq_size, c.size);
    // A second modify with no change sends the same again.
    rdma40g_cq_modify_info none{};
    ASSERT_EQ(rdma40g_cq_modify(&cq, &none, 0, 0), RDMA40G_SUCCESS);
    EXPECT_EQ(WqeQword(2, 24), WqeQword(1, 24) & ~Bit(43));
    EXPECT_EQ(WqeQword(2, 32), c.ring);
    EXPECT_EQ(WqeQword(2, 0), c.size);
    EXPECT_EQ(cqp->head, 3u);
    device()->created_cqs = nullptr;
  }
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQueues, CqModifyChecksComeFirstAndAFullRingLeavesTheCq) {
  GivePageLists(100);
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_cq cq{};
  rdma40g_cq_init_info init = CqInfo(6);
  ASSERT_EQ(rdma40g_cq_init(&cq, &init), RDMA40G_SUCCESS);
  const rdma40g_cq before = cq;
  rdma40g_cq_modify_info info{};
  info.ceq_id = 257;
  info.ceq_id_valid = 1;
  EXPECT_EQ(rdma40g_cq_modify(&cq, &info, 0, 0), RDMA40G_ERR_INVALID_CEQ_ID);
  info = {};
  info.cq_pa = 0xAB000;
  info.cq_size = 64;
  info.virtual_map = 1;
  info.cq_resize = 1;
  info.first_pm_pbl_idx = 100;
  EXPECT_EQ(rdma40g_cq_modify(&cq, &info, 0, 0), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(cqp->head, 0u);
  FillRing(cqp);
  info.first_pm_pbl_idx = 1;
  EXPECT_EQ(rdma40g_cq_modify(&cq, &info, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(cq.cq_pa, before.cq_pa);
  EXPECT_EQ(cq.cq_uk.cq_size, before.cq_uk.cq_size);
  EXPECT_EQ(cq.virtual_map, 0);
  EXPECT_EQ(cq.first_pm_pbl_idx, 0u);
  EXPECT_EQ(rdma40g_cq_modify(&cq, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeCommandTrace(),
            (Trace{"rdma40g_cq_modify: invalid ceq_id 0x101\n", "rdma40g_cq_modify: Invalid first_pm_pbl_idx 0x64\n",
                   "rdma40g_cq_modify: cqp sq ring full\n", "rdma40g_cq_modify: bad info ptr\n"}));
}

// ---- QP commands ----

TEST_F(Rdma40gQueues, QpCreateDestroyAndModifyWqes) {
  rdma40g_cqp* cqp = StartCqp(8);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(0x3FFFF);  // the largest id
  init.virtual_map = 1;
  GivePageLists(0x10000);
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);

  // Q0 7 in bits 60-62, Q1 any non-zero value sets bit 42.
  rdma40g_qp_create_info create{.q0 = 7, .q1 = 0x80, .q2 = 1, .q3 = 1, .q4 = 1, .q5 = 1};
  ASSERT_EQ(device()->qp_ops->qp_create(&qp, &create, 0x51, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 1}}));
  EXPECT_EQ(WqeQword(0, 16), kHostContextPa);
  EXPECT_EQ(WqeQword(0, 40), kShadowPa);
  for (const std::uint32_t offset : {0u, 8u, 32u, 48u, 56u}) EXPECT_EQ(WqeQword(0, offset), 0u);
  EXPECT_EQ(WqeQword(0, 24), kValid | std::uint64_t{7} << 60 | Bit(59) | Bit(53) | std::uint64_t{1} << 48 | Bit(47) |
                                 Bit(45) | Bit(43) | Bit(42) | Opcode(RDMA40G_CQP_OP_CREATE_QP) | 0x3FFFF);
  create = {};
  ASSERT_EQ(rdma40g_qp_create(&qp, &create, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(1, 24), kValid | std::uint64_t{1} << 48 | Bit(45) | Opcode(RDMA40G_CQP_OP_CREATE_QP) | 0x3FFFF);

  ASSERT_EQ(device()->qp_ops->qp_destroy(&qp, 0, 1, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(2, 24), kValid | Bit(55) | std::uint64_t{1} << 48 | Opcode(RDMA40G_CQP_OP_DESTROY_QP) | 0x3FFFF);
  ASSERT_EQ(rdma40g_qp_destroy(&qp, 0, 0, 1, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(3, 24), kValid | Bit(54) | std::uint64_t{1} << 48 | Opcode(RDMA40G_CQP_OP_DESTROY_QP) | 0x3FFFF);
  EXPECT_EQ(WqeQword(3, 16), kHostContextPa);
  EXPECT_EQ(WqeQword(3, 40), kShadowPa);

  // Modify: every flag byte at its bit, the 16-bit value cut to bits 32-45.
  rdma40g_qp_modify_info modify{.value = 0xFFFF,
                                .next_state = 3,
                                .length = 0xF,
                                .flag42 = 1,
                                .flag43 = 1,
                                .flag47 = 1,
                                .flag53 = 1,
                                .flag59 = 1,
                                .flag58 = 1,
                                .flag55 = 1,
                                .action_flag2 = 1,
                                .action_flag1 = 1,
                                .flag44 = 1,
                                .flag52 = 1};
  ASSERT_EQ(device()->qp_ops->qp_modify(&qp, &modify, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(4, 8), std::uint64_t{0x3FFF} << 32);  // not state 5: neither count nor length
  EXPECT_EQ(WqeQword(4, 16), kHostContextPa);
  EXPECT_EQ(WqeQword(4, 40), kShadowPa);
  EXPECT_EQ(WqeQword(4, 24), kValid | std::uint64_t{3} << 60 | Bit(59) | Bit(58) | Bit(55) | Bit(53) | Bit(52) |
                                 std::uint64_t{1} << 48 | Bit(47) | Bit(45) | Bit(44) | Bit(43) | Bit(42) |
                                 Opcode(RDMA40G_CQP_OP_MODIFY_QP) | 0x3FFFF);
  EXPECT_EQ(cqp->head, 5u);
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQueues, QpModifyCountsActionsOnlyForState5) {
  struct Case {
    std::uint8_t next_state, action1, action2;
    std::uint64_t count, length;
  };
  // clang-format off
  const Case cases[] = {
      {5, 0, 1, 2, 0},
      {5, 1, 1, 3, 0},
      {5, 1, 0, 1, 9},
      {5, 0, 0, 0, 9},
      {4, 1, 1, 0, 0},
  };
  // clang-format on
  StartCqp(8);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(5);
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  std::uint32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.next_state) + " " + std::to_string(c.action1) + std::to_string(c.action2));
    rdma40g_qp_modify_info info{};
    info.next_state = c.next_state;
    info.length = 9;
    info.action_flag2 = c.action2;
    info.action_flag1 = c.action1;
    ASSERT_EQ(rdma40g_qp_modify(&qp, &info, 0, 0), RDMA40G_SUCCESS);
    EXPECT_EQ(rdma40g_get_field(WqeQword(slot, 24), 56, 2), c.count);
    EXPECT_EQ(rdma40g_get_field(WqeQword(slot, 8), 48, 4), c.length);
    EXPECT_EQ(rdma40g_get_field(WqeQword(slot, 24), 60, 3), c.next_state);
    ++slot;
  }
}

TEST_F(Rdma40gQueues, QpCommandsRefuseBadRecordsIdsAndAFullRing) {
  rdma40g_cqp* cqp = StartCqp(4);
  for (const std::uint32_t id : {0u, 0x40000u}) {
    rdma40g_qp qp{};
    rdma40g_qp_init_info init = QpInfo(id);
    ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
    rdma40g_qp_create_info create{};
    EXPECT_EQ(rdma40g_qp_create(&qp, &create, 0, 0), RDMA40G_ERR_INVALID_QP_ID);
  }
  EXPECT_EQ(cqp->head, 0u);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(5);
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_qp_create(&qp, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_modify(&qp, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);

  // A QP without a send ring, with a PD that is none, on a device without
  // its control QP.
  rdma40g_qp_create_info create{};
  rdma40g_qp_modify_info modify{};
  rdma40g_qp_flush_info flush{};
  flush.flush_half_a = 1;
  rdma40g_qp broken = qp;
  broken.qp_uk.sq_base = 0;
  EXPECT_EQ(rdma40g_qp_create(&broken, &create, 0, 0), RDMA40G_ERR_BAD_PTR);
  broken = qp;
  rdma40g_pd stray{};
  broken.pd = &stray;
  EXPECT_EQ(rdma40g_qp_modify(&broken, &modify, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = nullptr;
  EXPECT_EQ(rdma40g_qp_destroy(&qp, 0, 0, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_flush_wqes(&qp, &flush, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = cqp;
  EXPECT_EQ(cqp->head, 0u);

  FillRing(cqp);
  EXPECT_EQ(rdma40g_qp_create(&qp, &create, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_qp_modify(&qp, &modify, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_qp_destroy(&qp, 0, 0, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(
      TakeCommandTrace(),
      (Trace{"rdma40g_qp_create: invalid qp id 0x0\n", "rdma40g_qp_create: invalid qp id 0x40000\n",
             "rdma40g_qp_create: bad info ptr\n", "rdma40g_qp_modify: bad info ptr\n",
             "rdma40g_qp_create: bad qp ptr\n", "rdma40g_qp_modify: bad qp ptr\n", "rdma40g_qp_destroy: bad qp ptr\n",
             "rdma40g_qp_flush_wqes: bad qp ptr\n", "rdma40g_qp_create: cqp sq ring full\n",
             "rdma40g_qp_modify: cqp sq ring full\n", "rdma40g_qp_destroy: cqp sq ring full\n"}));
}

TEST_F(Rdma40gQueues, FlushSendsEachHalfOnce) {
  rdma40g_cqp* cqp = StartCqp(8);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(0x21);
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  rdma40g_qp_flush_info info{.half_a_code1 = 0xA1,
                             .half_a_code2 = 0xA2,
                             .half_b_code1 = 0xB1,
                             .half_b_code2 = 0xB2,
                             .event_code = 0x1234,
                             .event_source = 0x1F,  // 4 bits of it travel
                             .flush_half_a = 1,
                             .flush_half_b = 0,
                             .codes_valid = 1,
                             .event_valid = 1};
  ASSERT_EQ(device()->qp_ops->qp_flush_wqes(&qp, &info, 0x61, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 8), 0xF1234u);
  EXPECT_EQ(WqeQword(0, 16), std::uint64_t{0xA2} << 48 | std::uint64_t{0xA1} << 32);  // half B is not flushed
  EXPECT_EQ(WqeQword(0, 40), 0u);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(61) | Bit(60) | Bit(59) | Opcode(RDMA40G_CQP_OP_FLUSH_WQES) | 0x21);
  EXPECT_EQ(qp.flush_half_a, 1);
  EXPECT_EQ(qp.flush_half_b, 0);

  // Both asked: only B is left; without codes or event, only the flags.
  info.flush_half_b = 1;
  info.codes_valid = 0;
  info.event_valid = 0;
  ASSERT_EQ(rdma40g_qp_flush_wqes(&qp, &info, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(1, 8), 0u);
  EXPECT_EQ(WqeQword(1, 16), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Bit(62) | Opcode(RDMA40G_CQP_OP_FLUSH_WQES) | 0x21);
  // Nothing left: nothing posted.
  TakeWrites();
  ASSERT_EQ(rdma40g_qp_flush_wqes(&qp, &info, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp->head, 2u);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQueues, FlushOnAFullRingLeavesTheHalvesToFlushLater) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(0x21);
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  FillRing(cqp);
  rdma40g_qp_flush_info info{};
  info.flush_half_a = 1;
  info.flush_half_b = 1;
  EXPECT_EQ(rdma40g_qp_flush_wqes(&qp, &info, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(TakeCommandTrace(), (Trace{"rdma40g_qp_flush_wqes: cqp sq ring full\n"}));
  EXPECT_EQ(qp.flush_half_a, 0);
  EXPECT_EQ(qp.flush_half_b, 0);

  // The engine takes a command: the flush goes out with both halves.
  cqp->tail = (cqp->tail + 1) % cqp->sq_size;
  ASSERT_EQ(rdma40g_qp_flush_wqes(&qp, &info, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(3, 24), kValid | Bit(62) | Bit(61) | Opcode(RDMA40G_CQP_OP_FLUSH_WQES) | 0x21);
  EXPECT_EQ(qp.flush_half_a, 1);
  EXPECT_EQ(qp.flush_half_b, 1);
}

TEST_F(Rdma40gQueues, UploadSuspendAndResumeWqes) {
  rdma40g_cqp* cqp = StartCqp(8);
  rdma40g_upload_context_info upload{
      .buffer_pa = 0xBEEF000, .flag62 = 1, .flag61 = 1, .qp_id = 0xFFFFFFFF, .qp_type = 0x1F};
  ASSERT_EQ(device()->qp_ops->qp_upload_context(device(), &upload, 0x71, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 16), 0xBEEF000u);
  EXPECT_EQ(WqeQword(0, 24),
            kValid | Bit(62) | Bit(61) | std::uint64_t{0xF} << 48 | Opcode(RDMA40G_CQP_OP_UPLOAD_CONTEXT) | 0x3FFFF);
  EXPECT_EQ(cqp->scratch_array[0], 0x71u);

  ASSERT_EQ(device()->cqp_misc_ops->suspend_qp(cqp, 0x72, 0x12345, 0), RDMA40G_SUCCESS);
  ASSERT_EQ(device()->cqp_misc_ops->resume_qp(cqp, 0x73, 0x54321, 0xBEEF, 1), RDMA40G_SUCCESS);
  for (const std::uint32_t offset : {0u, 8u, 16u, 32u, 40u, 48u, 56u}) EXPECT_EQ(WqeQword(1, offset), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Opcode(RDMA40G_CQP_OP_SUSPEND_QP) | 0x12345);
  EXPECT_EQ(WqeQword(2, 16), 0xBEEFu);
  EXPECT_EQ(WqeQword(2, 24), kValid | Opcode(RDMA40G_CQP_OP_RESUME_QP) | (0x54321 & 0x3FFFF));
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 3}}));

  EXPECT_EQ(rdma40g_qp_upload_context(device(), nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = nullptr;
  EXPECT_EQ(rdma40g_qp_upload_context(device(), &upload, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_upload_context(nullptr, &upload, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = cqp;
  EXPECT_EQ(rdma40g_suspend_qp(nullptr, 0, 1, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_resume_qp(nullptr, 0, 1, 0, 0), RDMA40G_ERR_BAD_PTR);
  FillRing(cqp);
  EXPECT_EQ(rdma40g_qp_upload_context(device(), &upload, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_suspend_qp(cqp, 0, 1, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_resume_qp(cqp, 0, 1, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(TakeCommandTrace(),
            (Trace{"rdma40g_qp_upload_context: bad info ptr\n", "rdma40g_suspend_qp: bad cqp ptr\n",
                   "rdma40g_resume_qp: bad cqp ptr\n", "rdma40g_qp_upload_context: cqp sq ring full\n",
                   "rdma40g_suspend_qp: cqp sq ring full\n", "rdma40g_resume_qp: cqp sq ring full\n"}));
}

// ---- SRQ ----

TEST_F(Rdma40gQueues, SrqInitAndCommands) {
  rdma40g_cqp* cqp = StartCqp(8);
  rdma40g_srq srq{};
  rdma40g_srq_init_info info = SrqInfo(16);
  info.srq_limit = 0x1ABC;  // 12 bits travel
  info.flag60 = 1;
  info.flag61 = 1;
  ASSERT_EQ(device()->srq_ops->srq_init(&srq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(srq.srq_pa, 0x6000u);
  EXPECT_EQ(srq.hw_srq_size, rdma40g_size_encoding(16, 0));
  ASSERT_EQ(device()->srq_ops->srq_create(&srq, 0x81, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 0), std::uint64_t{0xABC} << 32 | std::uint64_t{1} << 4 | rdma40g_size_encoding(16, 0));
  EXPECT_EQ(WqeQword(0, 8), 0x2222u);
  EXPECT_EQ(WqeQword(0, 16), std::uint64_t{0x1234} << 16);
  EXPECT_EQ(WqeQword(0, 32), 0x6000u);
  EXPECT_EQ(WqeQword(0, 40), 0x1111u);
  EXPECT_EQ(WqeQword(0, 48), 0u);
  EXPECT_EQ(WqeQword(0, 56), 0x33u);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(61) | Bit(60) | Opcode(RDMA40G_CQP_OP_CREATE_SRQ) | 0x77);

  // The limit must stay below the slot count.
  rdma40g_srq_modify_info modify{.new_srq_limit = 16, .limit_valid = 1, .flag61 = 1};
  EXPECT_EQ(device()->srq_ops->srq_modify(&srq, &modify, 0, 0), RDMA40G_ERR_INVALID_SRQ_LIMIT);
  EXPECT_EQ(srq.srq_limit, 0x1ABCu);
  modify.new_srq_limit = 15;
  ASSERT_EQ(rdma40g_srq_modify(&srq, &modify, 0x82, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(srq.srq_limit, 15u);
  EXPECT_EQ(WqeQword(1, 0), std::uint64_t{15} << 32);
  for (const std::uint32_t offset : {8u, 16u, 32u, 40u, 48u, 56u}) EXPECT_EQ(WqeQword(1, offset), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Bit(61) | Opcode(RDMA40G_CQP_OP_MODIFY_SRQ) | 0x77);
  // A limit of 0 clears flag 61 whatever the request says.
  modify = {.new_srq_limit = 0, .limit_valid = 1, .flag61 = 1};
  ASSERT_EQ(rdma40g_srq_modify(&srq, &modify, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(2, 24), kValid | Opcode(RDMA40G_CQP_OP_MODIFY_SRQ) | 0x77);
  EXPECT_EQ(srq.flag61, 0);

  ASSERT_EQ(device()->srq_ops->srq_destroy(&srq, 0x83, 0), RDMA40G_SUCCESS);
  for (const std::uint32_t offset : {0u, 8u, 16u, 32u, 40u, 48u, 56u}) EXPECT_EQ(WqeQword(3, offset), 0u);
  EXPECT_EQ(WqeQword(3, 24), kValid | Opcode(RDMA40G_CQP_OP_DESTROY_SRQ) | 0x77);
  EXPECT_EQ(cqp->head, 4u);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_srq_modify: new_srq_limit 0x10 is more than rq_size 0x10\n"}));
}

TEST_F(Rdma40gQueues, SrqWithAPageList) {
  StartCqp(4);
  // The bound is the RDMA cache's page-list count, even on a VF.
  GivePageLists(50);
  device()->is_pf = 0;
  rdma40g_srq srq{};
  rdma40g_srq_init_info info = SrqInfo(8);
  info.virtual_map = 1;
  info.pbl_chunk_size = 3;
  info.first_pm_pbl_idx = 50;
  EXPECT_EQ(rdma40g_srq_init(&srq, &info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  info.first_pm_pbl_idx = 49;
  ASSERT_EQ(rdma40g_srq_init(&srq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(srq.srq_pa, 0u);
  ASSERT_EQ(rdma40g_srq_create(&srq, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 32), 0u);
  EXPECT_EQ(WqeQword(0, 48), 49u);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(47) | std::uint64_t{3} << 44 | Opcode(RDMA40G_CQP_OP_CREATE_SRQ) | 0x77);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_srq_init: Invalid first_pm_pbl_idx 0x32\n"}));
}

TEST_F(Rdma40gQueues, SrqCommandsRefuseBadRecordsAndAFullRingKeepsTheLimit) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_srq srq{};
  rdma40g_srq_init_info info = SrqInfo(8);
  rdma40g_pd stray{};
  info.pd = &stray;
  EXPECT_EQ(rdma40g_srq_init(&srq, &info), RDMA40G_ERR_INVALID_PD);
  EXPECT_EQ(rdma40g_srq_init(&srq, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_srq_init(nullptr, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_srq_create(&srq, 0, 0), RDMA40G_ERR_BAD_PTR);  // never initialised
  info = SrqInfo(8);
  ASSERT_EQ(rdma40g_srq_init(&srq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_srq_modify(&srq, nullptr, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = nullptr;
  EXPECT_EQ(rdma40g_srq_destroy(&srq, 0, 0), RDMA40G_ERR_BAD_PTR);
  device()->cqp = cqp;
  EXPECT_EQ(cqp->head, 0u);

  FillRing(cqp);
  rdma40g_srq_modify_info modify{.new_srq_limit = 5, .limit_valid = 1, .flag61 = 1};
  EXPECT_EQ(rdma40g_srq_modify(&srq, &modify, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(srq.srq_limit, 3u);  // what the engine still has
  EXPECT_EQ(srq.flag61, 0);
  EXPECT_EQ(rdma40g_srq_create(&srq, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(rdma40g_srq_destroy(&srq, 0, 0), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(TakeCommandTrace(),
            (Trace{"rdma40g_srq_init: invalid info->pd\n", "rdma40g_srq_init: bad info ptr\n",
                   "rdma40g_srq_init: bad srq ptr\n", "rdma40g_srq_create: bad srq ptr\n",
                   "rdma40g_srq_modify: bad info ptr\n", "rdma40g_srq_destroy: bad srq ptr\n",
                   "rdma40g_srq_modify: cqp sq ring full\n", "rdma40g_srq_create: cqp sq ring full\n",
                   "rdma40g_srq_destroy: cqp sq ring full\n"}));
}

// ---- on the model's engine ----

TEST_F(Rdma40gQueues, ACqComesUpAndGoesDownOnTheEngine) {
  UseEngine();
  rdma40g_cqp* cqp = InitCqp(8);
  ASSERT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  rdma40g_cq* ccq = InitCcq(8);
  ASSERT_EQ(rdma40g_ccq_create(ccq, 1, 0, 1), RDMA40G_SUCCESS);
  const Rdma40gDma ring = AllocateDma(32 * 64, 256);
  const Rdma40gDma shadow_area = AllocateDma(64);
  rdma40g_cq cq{};
  rdma40g_cq_init_info info = CqInfo(7);
  info.cq_pa = ring.pa;
  info.shadow_area_pa = shadow_area.pa;
  info.cq_uk_init_info.cq_base = ring.va;
  info.cq_uk_init_info.shadow_area = shadow_area.va;
  info.cq_uk_init_info.avoid_mem_cflct = 1;
  ASSERT_EQ(rdma40g_cq_init(&cq, &info), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_cq_create(&cq, 2, 1, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_CREATE_CQ, nullptr), RDMA40G_SUCCESS);
  EXPECT_EQ(engine().cqs(), (std::vector<std::uint32_t>{0, 7}));
  // A new CEQ: the engine keeps the ring it has.
  rdma40g_cq_modify_info modify{};
  modify.ceq_id = 5;
  modify.ceq_change = 1;
  ASSERT_EQ(rdma40g_cq_modify(&cq, &modify, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_MODIFY_CQ, nullptr), RDMA40G_SUCCESS);
  ASSERT_NE(engine().cq(7), nullptr);
  EXPECT_EQ(engine().cq(7)->ceq, std::optional<std::uint32_t>{5});
  EXPECT_EQ(engine().cq(7)->ring, ring.pa);
  EXPECT_EQ(engine().cq(7)->record, Address(&cq) >> 1);
  ASSERT_EQ(rdma40g_cq_destroy(&cq, 3, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_DESTROY_CQ, nullptr), RDMA40G_SUCCESS);
  EXPECT_EQ(engine().cqs(), std::vector<std::uint32_t>{0});
  ASSERT_EQ(rdma40g_ccq_destroy(ccq, 4, 1), RDMA40G_SUCCESS);
  HwlDelayMicroseconds(10);
  ASSERT_EQ(rdma40g_cqp_destroy(cqp), RDMA40G_SUCCESS);
  EXPECT_TRUE(TakeTrace().empty());
  std::vector<std::uint32_t> commands;
  for (const sim::Lan40gPeEvent& e : engine().log) {
    EXPECT_FALSE(e.error);
    if (e.kind == sim::Lan40gPeEventKind::kCommand) commands.push_back(e.value);
  }
  EXPECT_EQ(commands,
            (std::vector<std::uint32_t>{RDMA40G_CQP_OP_CREATE_CQ, RDMA40G_CQP_OP_CREATE_CQ, RDMA40G_CQP_OP_MODIFY_CQ,
                                        RDMA40G_CQP_OP_DESTROY_CQ, RDMA40G_CQP_OP_DESTROY_CQ}));
}

TEST_F(Rdma40gQueues, AQpAndAnSrqLiveOnTheEngine) {
  UseEngine();
  rdma40g_cqp* cqp = InitCqp(8);
  ASSERT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  rdma40g_cq* ccq = InitCcq(8);
  ASSERT_EQ(rdma40g_ccq_create(ccq, 1, 0, 1), RDMA40G_SUCCESS);
  const auto wait = [cqp](std::uint8_t opcode) { return rdma40g_poll_for_cqp_op_done(cqp, opcode, nullptr); };

  // A QP whose host context carries the TCP and iWARP parts.
  const Rdma40gDma context = AllocateDma(248);
  const Rdma40gDma uploaded = AllocateDma(248);
  rdma40g_qp qp{};
  rdma40g_qp_init_info init = QpInfo(0x2A);
  init.host_ctx = context.va;
  init.host_ctx_pa = context.pa;
  ASSERT_EQ(rdma40g_qp_init(&qp, &init), RDMA40G_SUCCESS);
  rdma40g_tcp_offload_info tcp{};
  tcp.u0 = 4000;
  tcp.u1 = 5000;
  tcp.d3 = 0xC0A80002;
  rdma40g_iwarp_offload_info iwarp{};
  iwarp.w2 = pd_.pd_id;
  rdma40g_qp_host_ctx_info host{};
  host.qp_compl_ctx = Address(&qp);
  host.tcp_info = &tcp;
  host.iwarp_info = &iwarp;
  host.h1 = 3;
  host.h2 = 3;
  host.tcp_info_valid = 1;
  host.iwarp_info_valid = 1;
  ASSERT_EQ(rdma40g_qp_setctx(&qp, context.va, &host), RDMA40G_SUCCESS);
  rdma40g_qp_create_info create{};
  ASSERT_EQ(rdma40g_qp_create(&qp, &create, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_CREATE_QP), RDMA40G_SUCCESS);
  const sim::Lan40gPeQp* held = engine().qp(0x2A);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->context_address, context.pa);
  EXPECT_EQ(held->shadow, kShadowPa);
  EXPECT_EQ(held->type, RDMA40G_QP_TYPE_IWARP);
  EXPECT_EQ(held->context.sq_address, 0x3000u);
  EXPECT_EQ(held->context.rq_address, 0x4000u);
  EXPECT_EQ(held->context.u[0], 4000u);
  EXPECT_EQ(held->context.u[1], 5000u);
  EXPECT_EQ(held->context.d[3], 0xC0A80002u);
  EXPECT_EQ(held->context.w[2], 0x1234u);
  EXPECT_EQ(held->context.context_value, Address(&qp));
  // The same id again: the engine's error completion.
  ASSERT_EQ(rdma40g_qp_create(&qp, &create, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(wait(RDMA40G_CQP_OP_CREATE_QP), RDMA40G_ERR_CQP_COMPL_ERROR);

  rdma40g_qp_modify_info modify{};
  modify.next_state = 5;
  modify.action_flag2 = 1;
  modify.length = 9;
  ASSERT_EQ(rdma40g_qp_modify(&qp, &modify, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_MODIFY_QP), RDMA40G_SUCCESS);
  rdma40g_qp_flush_info flush{};
  flush.flush_half_a = 1;
  ASSERT_EQ(rdma40g_qp_flush_wqes(&qp, &flush, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_FLUSH_WQES), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_qp_flush_wqes(&qp, &flush, 0, 1), RDMA40G_SUCCESS);  // nothing left to flush: no command
  rdma40g_upload_context_info upload{
      .buffer_pa = uploaded.pa, .flag62 = 0, .flag61 = 0, .qp_id = 0x2A, .qp_type = RDMA40G_QP_TYPE_IWARP};
  ASSERT_EQ(rdma40g_qp_upload_context(device(), &upload, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_UPLOAD_CONTEXT), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_suspend_qp(cqp, 0, 0x2A, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_SUSPEND_QP), RDMA40G_SUCCESS);
  EXPECT_TRUE(engine().qp(0x2A)->suspended);
  ASSERT_EQ(rdma40g_resume_qp(cqp, 0, 0x2A, 0x77, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_RESUME_QP), RDMA40G_SUCCESS);
  held = engine().qp(0x2A);
  EXPECT_EQ(held->state, 5u);
  EXPECT_EQ(rdma40g_get_field(held->modify_header, 56, 2), 2u);
  EXPECT_EQ(rdma40g_get_field(held->modify_value, 48, 4), 0u);
  EXPECT_TRUE(held->flushed_a);
  EXPECT_FALSE(held->flushed_b);
  EXPECT_EQ(held->flushes, 1u);
  EXPECT_FALSE(held->suspended);
  EXPECT_EQ(held->resume_value, 0x77u);
  for (std::uint32_t offset = 0; offset < sim::lan40g::kQpContextBytes; offset += 8) {
    EXPECT_EQ(ReadQword(uploaded.pa + offset), ReadQword(context.pa + offset)) << offset;
  }

  // An SRQ beside it.
  rdma40g_srq srq{};
  rdma40g_srq_init_info srq_info = SrqInfo(16);
  ASSERT_EQ(rdma40g_srq_init(&srq, &srq_info), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_srq_create(&srq, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_CREATE_SRQ), RDMA40G_SUCCESS);
  rdma40g_srq_modify_info srq_modify{.new_srq_limit = 15, .limit_valid = 1, .flag61 = 1};
  ASSERT_EQ(rdma40g_srq_modify(&srq, &srq_modify, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_MODIFY_SRQ), RDMA40G_SUCCESS);
  ASSERT_EQ(engine().srqs().count(0x77), 1u);
  const sim::Lan40gPeSrq& held_srq = engine().srqs().at(0x77);
  EXPECT_EQ(held_srq.limit, 15u);
  EXPECT_EQ(held_srq.pd, 0x1234u);
  EXPECT_EQ(held_srq.wqe_shift, 1u);
  EXPECT_EQ(held_srq.ring, 0x6000u);
  EXPECT_EQ(rdma40g_get_field(held_srq.header, 61, 1), 1u);
  ASSERT_EQ(rdma40g_srq_destroy(&srq, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_DESTROY_SRQ), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_qp_destroy(&qp, 0, 0, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(RDMA40G_CQP_OP_DESTROY_QP), RDMA40G_SUCCESS);
  EXPECT_TRUE(engine().qps().empty());
  EXPECT_TRUE(engine().srqs().empty());
  EXPECT_EQ(engine().opcodes(), (std::vector<std::uint32_t>{
                                    RDMA40G_CQP_OP_CREATE_CQ, RDMA40G_CQP_OP_CREATE_QP, RDMA40G_CQP_OP_CREATE_QP,
                                    RDMA40G_CQP_OP_MODIFY_QP, RDMA40G_CQP_OP_FLUSH_WQES, RDMA40G_CQP_OP_UPLOAD_CONTEXT,
                                    RDMA40G_CQP_OP_SUSPEND_QP, RDMA40G_CQP_OP_RESUME_QP, RDMA40G_CQP_OP_CREATE_SRQ,
                                    RDMA40G_CQP_OP_MODIFY_SRQ, RDMA40G_CQP_OP_DESTROY_SRQ, RDMA40G_CQP_OP_DESTROY_QP}));
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_poll_for_cqp_op_done: hw returned cqp error\n"}));

  ASSERT_EQ(rdma40g_ccq_destroy(ccq, 0, 1), RDMA40G_SUCCESS);
  HwlDelayMicroseconds(10);
  ASSERT_EQ(rdma40g_cqp_destroy(cqp), RDMA40G_SUCCESS);
}

}  // namespace queues
}  // namespace
}  // namespace lan40g_test
