// The control CQ, the completion event queues and the asynchronous event
// queue through the shared code's header, the test playing the engine: the
// limits of their inits, their create and destroy WQEs, the entries and the
// valid-bit polarity, the arm word, the acknowledge and repost registers,
// and entries that name records the device never made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test::event_queues {
namespace {

using Rdma40gEventQueues = Rdma40gEngineTest;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint64_t kValid = std::uint64_t{1} << 63;
constexpr HWL_DEVICE_ADDRESS kSomeRing = 0x10000;  // inits store it, never touch it

std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }
std::uint64_t Address(const void* record) { return reinterpret_cast<std::uintptr_t>(record); }

TEST_F(Rdma40gEventQueues, InitsCheckTheirLimits) {
  struct Case {
    const char* queue;
    std::uint32_t count;
    std::uint32_t id;
    rdma40g_status status;
    const char* trace;
  };
  // clang-format off
  const Case cases[] = {
      {"ccq", 0x3FFFF, 256, RDMA40G_SUCCESS,                   nullptr},
      {"ccq", 0x40000, 0,   RDMA40G_ERR_INVALID_SIZE,          "rdma40g_ccq_init: invalid num_elem 0x40000\n"},
      {"ccq", 0,       0,   RDMA40G_ERR_INVALID_SIZE,          "rdma40g_ccq_init: invalid num_elem 0x0\n"},
      {"ccq", 4,       257, RDMA40G_ERR_INVALID_CEQ_ID,        "rdma40g_ccq_init: invalid ceq_id 0x101\n"},
      {"ceq", 0x1FFFF, 255, RDMA40G_SUCCESS,                   nullptr},
      {"ceq", 0x20000, 0,   RDMA40G_ERR_INVALID_SIZE,          "rdma40g_ceq_init: invalid elem_cnt 0x20000\n"},
      {"ceq", 0,       0,   RDMA40G_ERR_INVALID_SIZE,          "rdma40g_ceq_init: invalid elem_cnt 0x0\n"},
      {"ceq", 4,       256, RDMA40G_ERR_INVALID_CEQ_ID,        "rdma40g_ceq_init: invalid ceq id 0x100\n"},
      {"aeq", 0x7FFFF, 0,   RDMA40G_SUCCESS,                   nullptr},
      {"aeq", 0x80000, 0,   RDMA40G_ERR_INVALID_SIZE,          "rdma40g_aeq_init: invalid elem_cnt 0x80000\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " " + std::to_string(c.count) + " " + std::to_string(c.id));
    const std::string queue = c.queue;
    rdma40g_status status = 0;
    bool registered = false;
    if (queue == "ccq") {
      rdma40g_cq cq{};
      rdma40g_ccq_init_info info{};
      info.device = device();
      info.cq_base = kSomeRing;
      info.num_elem = c.count;
      info.ceq_id = c.id;
      status = rdma40g_ccq_init(&cq, &info);
      registered = device()->ccq == &cq;
      device()->ccq = nullptr;
    } else if (queue == "ceq") {
      rdma40g_ceq ceq{};
      rdma40g_ceq_init_info info{};
      info.device = device();
      info.ceqe_base = kSomeRing;
      info.elem_cnt = c.count;
      info.ceq_id = c.id;
      status = rdma40g_ceq_init(&ceq, &info);
      registered = c.id < 256 && device()->ceq[c.id] == &ceq;
      if (c.id < 256) device()->ceq[c.id] = nullptr;
    } else {
      rdma40g_aeq aeq{};
      rdma40g_aeq_init_info info{};
      info.device = device();
      info.aeqe_base = kSomeRing;
      info.elem_cnt = c.count;
      status = rdma40g_aeq_init(&aeq, &info);
      registered = device()->aeq == &aeq;
      device()->aeq = nullptr;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(registered, c.status == RDMA40G_SUCCESS);
    EXPECT_EQ(TakeTrace(), c.trace != nullptr ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
  }
}

TEST_F(Rdma40gEventQueues, InitsRefuseMissingRecordsAndPageListIndexesPastTheObject) {
  rdma40g_cq cq{};
  rdma40g_ceq ceq{};
  rdma40g_aeq aeq{};
  rdma40g_ccq_init_info ccq_info{};
  ccq_info.device = device();
  ccq_info.cq_base = 0;
  ccq_info.num_elem = 4;
  EXPECT_EQ(rdma40g_ccq_init(&cq, &ccq_info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_ccq_init(nullptr, &ccq_info), RDMA40G_ERR_BAD_PTR);
  rdma40g_ceq_init_info ceq_info{};
  ceq_info.device = nullptr;
  ceq_info.ceqe_base = kSomeRing;
  ceq_info.elem_cnt = 4;
  EXPECT_EQ(rdma40g_ceq_init(&ceq, &ceq_info), RDMA40G_ERR_BAD_PTR);
  rdma40g_aeq_init_info aeq_info{};
  aeq_info.device = device();
  aeq_info.aeqe_base = 0;
  aeq_info.elem_cnt = 4;
  EXPECT_EQ(rdma40g_aeq_init(&aeq, &aeq_info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_aeq_init(&aeq, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_ccq_init: bad info->cq_base ptr\n", "rdma40g_ccq_init: bad cq ptr\n",
                             "rdma40g_ceq_init: bad info->dev ptr\n", "rdma40g_aeq_init: bad info->aeqe_base ptr\n",
                             "rdma40g_aeq_init: bad info ptr\n"}));

  // Page-list object of 100 entries: index 99 fits, 100 does not; without a
  // cache nothing fits.
  lan40g_hmc_obj_info objects[RDMA40G_HMC_OBJECT_COUNT] = {};
  objects[RDMA40G_HMC_PBLE_OBJECT].cnt = 100;
  lan40g_hmc_info hmc{};
  hmc.hmc_obj = objects;
  device()->hmc_info = &hmc;
  ccq_info = {};
  ccq_info.device = device();
  ccq_info.cq_base = kSomeRing;
  ccq_info.num_elem = 4;
  ccq_info.virtual_map = 1;
  ccq_info.first_pm_pbl_idx = 99;
  EXPECT_EQ(rdma40g_ccq_init(&cq, &ccq_info), RDMA40G_SUCCESS);
  ceq_info = {};
  ceq_info.device = device();
  ceq_info.ceqe_base = kSomeRing;
  ceq_info.elem_cnt = 4;
  ceq_info.virtual_map = 1;
  ceq_info.first_pm_pbl_idx = 100;
  EXPECT_EQ(rdma40g_ceq_init(&ceq, &ceq_info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  aeq_info = {};
  aeq_info.device = device();
  aeq_info.aeqe_base = kSomeRing;
  aeq_info.elem_cnt = 4;
  aeq_info.virtual_map = 1;
  aeq_info.first_pm_pbl_idx = 100;
  EXPECT_EQ(rdma40g_aeq_init(&aeq, &aeq_info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  device()->hmc_info = nullptr;
  ccq_info.first_pm_pbl_idx = 0;
  EXPECT_EQ(rdma40g_ccq_init(&cq, &ccq_info), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_ceq_init: Invalid first_pm_pbl_idx 0x64\n",
                                                   "rdma40g_aeq_init: Invalid first_pm_pbl_idx 0x64\n",
                                                   "rdma40g_ccq_init: Invalid first_pm_pbl_idx 0x0\n"}));
  device()->ccq = nullptr;
}

TEST_F(Rdma40gEventQueues, ControlCqCreateAndDestroyWqes) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_cq* ccq = InitCcq(4);
  ccq->shadow_read_threshold = 0xFFFFFFFF;
  ccq->ceq_id = 200;  // 7 bits of it travel: 72
  ccq->ceq_id_valid = 1;
  ccq->ceqe_mask = 1;
  ccq->flag60 = 1;
  ccq->byte56 = 0x9C;
  ccq->cq_uk.avoid_mem_cflct = 0;
  // Posted, it waits for its completion.
  WriteCompletion(0, 1, {.wqe_index = 0});
  EXPECT_EQ(rdma40g_ccq_create(ccq, 0x55, 1, 1), RDMA40G_SUCCESS);
  EXPECT_TRUE(TakeTrace().empty());
  EXPECT_EQ(WqeQword(0, 0), 4u);
  EXPECT_EQ(WqeQword(0, 8), Address(ccq) >> 1);
  EXPECT_EQ(WqeQword(0, 16), 0x3FFFFu);
  EXPECT_EQ(WqeQword(0, 32), ccq_ring().pa);
  EXPECT_EQ(WqeQword(0, 40), shadow().pa);
  EXPECT_EQ(WqeQword(0, 48), 0u);
  EXPECT_EQ(WqeQword(0, 56), 0x9Cu);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(60) | Bit(49) | Bit(48) | Bit(46) | std::uint64_t{RDMA40G_CQP_OP_CREATE_CQ} << 32 |
                                 std::uint64_t{72} << 24);
  EXPECT_EQ(cqp->scratch_array[0], 0x55u);

  // Destroy: no threshold, ring, page list, byte 56 or check-overflow bit;
  // not waited for.
  ccq->virtual_map = 1;
  ccq->pbl_chunk_size = 3;
  ccq->first_pm_pbl_idx = 7;
  ccq->ceq_id_valid = 0;
  TakeWrites();
  EXPECT_EQ(rdma40g_ccq_destroy(ccq, 0x56, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 2}}));
  EXPECT_EQ(WqeQword(1, 0), 4u);
  EXPECT_EQ(WqeQword(1, 8), Address(ccq) >> 1);
  EXPECT_EQ(WqeQword(1, 40), shadow().pa);
  for (const std::uint32_t offset : {16u, 32u, 48u, 56u}) EXPECT_EQ(WqeQword(1, offset), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Bit(60) | Bit(48) | std::uint64_t{RDMA40G_CQP_OP_DESTROY_CQ} << 32);
  EXPECT_EQ(device()->ccq, ccq);  // the registration stays

  rdma40g_cq unsigned_cq = *ccq;
  unsigned_cq.cq_uk.signature = 0;
  EXPECT_EQ(rdma40g_ccq_create(&unsigned_cq, 0, 0, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_ccq_destroy(&unsigned_cq, 0, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_ccq_get_cqe_info(&unsigned_cq, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{"rdma40g_ccq_create: bad ccq ptr\n", "rdma40g_ccq_destroy: bad ccq ptr\n",
                                      "rdma40g_ccq_get_cqe_info: bad ccq ptr\n"}));
  EXPECT_EQ(rdma40g_ccq_noop(nullptr), RDMA40G_SUCCESS);
}

TEST_F(Rdma40gEventQueues, ControlCqEntriesFollowThePolarityAndFreeTheirSlots) {
  rdma40g_cqp* cqp = StartCqp(8);
  rdma40g_cq* ccq = InitCcq(4);
  rdma40g_ccq_cqe_info info{};
  EXPECT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_ERR_QUEUE_EMPTY);
  // Four completions fill the ring once; the polarity is then 0.
  for (std::uint32_t n = 0; n < 4; ++n) {
    ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x10 + n, 1), RDMA40G_SUCCESS);
    WriteCompletion(n, 1, {.wqe_index = n, .op_ret_val = n, .error = n == 2, .major = 0xAB, .minor = 0xCD});
    ASSERT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_SUCCESS);
    EXPECT_EQ(info.scratch, 0x10u + n);
    EXPECT_EQ(info.op_ret_val, n);
    EXPECT_EQ(info.op_code, RDMA40G_CQP_OP_NOP);
    EXPECT_EQ(info.error, n == 2 ? 1 : 0);
    EXPECT_EQ(info.maj_err_code, n == 2 ? 0xAB : 0);  // codes only with the error bit
    EXPECT_EQ(ReadQword(shadow().pa), (n + 1) % 4);
    EXPECT_EQ(cqp->tail, n + 1);
  }
  EXPECT_EQ(ccq->cq_uk.polarity, 0);
  // Entry 0 still says valid 1: old now.
  EXPECT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_ERR_QUEUE_EMPTY);
  ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x20, 1), RDMA40G_SUCCESS);
  WriteCompletion(0, 0, {.wqe_index = 4});
  EXPECT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(info.scratch, 0x20u);
}

TEST_F(Rdma40gEventQueues, ControlCqEntryNamingAnyOtherRecordIsNotFollowed) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_cq* ccq = InitCcq(4);
  ASSERT_EQ(rdma40g_cqp_nop(cqp, 1, 1), RDMA40G_SUCCESS);
  // A record that carries every signature but is not the device's CQP, an
  // address where nothing is, a slot past the ring.
  rdma40g_cqp forged = *cqp;
  const Rdma40gCompletion bad[] = {
      {.wqe_index = 0, .cqp = Address(&forged)},
      {.wqe_index = 0, .cqp = 0xDEAD0000},
      {.wqe_index = 0, .cqp = 0x123456789ABC0000},
      {.wqe_index = 4},
  };
  for (const Rdma40gCompletion& completion : bad) {
    WriteCompletion(0, 1, completion);
    rdma40g_ccq_cqe_info info{};
    info.scratch = 0xAA;
    EXPECT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_ccq_get_cqe_info: bad cqp ptr\n"});
    EXPECT_EQ(info.scratch, 0xAAu);
    EXPECT_EQ(ccq->cq_uk.head, 0u);
    EXPECT_EQ(cqp->tail, 0u);
    EXPECT_EQ(ReadQword(shadow().pa), 0u);
  }
  // The entry stays: later polls meet it again until the engine mends it.
  rdma40g_ccq_cqe_info info{};
  EXPECT_EQ(rdma40g_ccq_get_cqe_info(ccq, &info), RDMA40G_ERR_BAD_PTR);
  TakeTrace();
  WriteCompletion(0, 1, {.wqe_index = 0});
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_NOP, nullptr), RDMA40G_SUCCESS);
}

TEST_F(Rdma40gEventQueues, ArmKeepsTheLowBitsAndAdvancesTheSequence) {
  StartCqp();
  rdma40g_cq* ccq = InitCcq(4);
  ccq->cq_uk.cq_id = 0x31;
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0x0003C123, 0x0000C123}, {0x00010005, 0x00024005}, {0xFFFFFFFF0000BFFF, 0x0001FFFF}};
  for (const auto& [before, after] : cases) {
    WriteQword(shadow().pa + 32, before);
    rdma40g_ccq_arm(ccq);
    EXPECT_EQ(ReadQword(shadow().pa + 32), after);
    EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQARM, 0x31}}));
  }
}

TEST_F(Rdma40gEventQueues, EventQueueWqes) {
  rdma40g_cqp* cqp = StartCqp(8);
  const Rdma40gDma ceq_ring = AllocateDma(8 * 4);
  rdma40g_ceq ceq{};
  rdma40g_ceq_init_info ceq_info{};
  ceq_info.ceqe_pa = ceq_ring.pa;
  ceq_info.device = device();
  ceq_info.ceqe_base = ceq_ring.va;
  ceq_info.elem_cnt = 4;
  ceq_info.ceq_id = 0xAB;
  ceq_info.flag60 = 1;
  ceq_info.byte56 = 0x42;
  ASSERT_EQ(rdma40g_ceq_init(&ceq, &ceq_info), RDMA40G_SUCCESS);
  EXPECT_EQ(device()->ceq[0xAB], &ceq);
  EXPECT_EQ(rdma40g_ceq_create(&ceq, 1, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 16), 4u);
  EXPECT_EQ(WqeQword(0, 32), ceq_ring.pa);
  EXPECT_EQ(WqeQword(0, 48), 0u);
  EXPECT_EQ(WqeQword(0, 56), 0x42u);
  EXPECT_EQ(WqeQword(0, 24), kValid | Bit(60) | std::uint64_t{RDMA40G_CQP_OP_CREATE_CEQ} << 32 | 0xAB);
  EXPECT_EQ(rdma40g_ceq_destroy(&ceq, 2, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(1, 16), 4u);
  for (const std::uint32_t offset : {32u, 48u, 56u}) EXPECT_EQ(WqeQword(1, offset), 0u);
  EXPECT_EQ(WqeQword(1, 24), kValid | Bit(60) | std::uint64_t{RDMA40G_CQP_OP_DESTROY_CEQ} << 32 | 0xAB);

  // With virtual map: no ring address, the first page-list index and the
  // chunk size instead.
  lan40g_hmc_obj_info objects[RDMA40G_HMC_OBJECT_COUNT] = {};
  objects[RDMA40G_HMC_PBLE_OBJECT].cnt = 1024;
  lan40g_hmc_info hmc{};
  hmc.hmc_obj = objects;
  device()->hmc_info = &hmc;
  const Rdma40gDma aeq_ring = AllocateDma(16 * 4);
  rdma40g_aeq aeq{};
  rdma40g_aeq_init_info aeq_info{};
  aeq_info.aeq_elem_pa = aeq_ring.pa;
  aeq_info.device = device();
  aeq_info.aeqe_base = aeq_ring.va;
  aeq_info.pbl_list = 0x5000;
  aeq_info.elem_cnt = 4;
  aeq_info.virtual_map = 1;
  aeq_info.pbl_chunk_size = 2;
  aeq_info.first_pm_pbl_idx = 513;
  ASSERT_EQ(rdma40g_aeq_init(&aeq, &aeq_info), RDMA40G_SUCCESS);
  EXPECT_EQ(device()->aeq, &aeq);
  EXPECT_EQ(rdma40g_aeq_create(&aeq, 3, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(2, 16), 4u);
  EXPECT_EQ(WqeQword(2, 32), 0u);
  EXPECT_EQ(WqeQword(2, 48), 513u);
  EXPECT_EQ(WqeQword(2, 24), kValid | Bit(47) | std::uint64_t{2} << 44 | std::uint64_t{RDMA40G_CQP_OP_CREATE_AEQ} << 32);
  EXPECT_EQ(rdma40g_aeq_destroy(&aeq, 4, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(3, 48), 513u);
  EXPECT_EQ(WqeQword(3, 24), kValid | Bit(47) | std::uint64_t{2} << 44 | std::uint64_t{RDMA40G_CQP_OP_DESTROY_AEQ} << 32);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 4}}));
  device()->hmc_info = nullptr;

  // The created-and-waited CEQ: posted at once, its completion taken.
  InitCcq(4);
  cqp->tail = cqp->head;  // the engine took the four above
  WriteCompletion(0, 1, {.wqe_index = 4});
  EXPECT_EQ(rdma40g_cceq_create(&ceq, 5), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 5}}));
  EXPECT_TRUE(TakeTrace().empty());

  rdma40g_ceq ringless = ceq;
  ringless.ceqe_base = 0;
  rdma40g_aeq unsigned_aeq = aeq;
  unsigned_aeq.signature = RDMA40G_CEQ_SIGNATURE;
  EXPECT_EQ(rdma40g_cceq_create(&ringless, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_ceq_create(&ringless, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cceq_destroy_done(&ringless), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_aeq_destroy(&unsigned_aeq, 0, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_aeq_create_done(&unsigned_aeq), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_cceq_create: bad ceq ptr\n", "rdma40g_ceq_create: bad ceq ptr\n",
                             "rdma40g_cceq_destroy_done: bad ceq ptr\n", "rdma40g_aeq_destroy: bad aeq ptr\n",
                             "rdma40g_aeq_create_done: bad aeq ptr\n"}));
}

TEST_F(Rdma40gEventQueues, CeqEntriesNameOnlyCqsTheDeviceMade) {
  StartCqp();
  rdma40g_cq* ccq = InitCcq(4);
  ccq->cq_uk.cq_id = 0x1234;
  const Rdma40gDma ring = AllocateDma(8 * 2);
  rdma40g_ceq ceq{};
  rdma40g_ceq_init_info info{};
  info.ceqe_pa = ring.pa;
  info.device = device();
  info.ceqe_base = ring.va;
  info.elem_cnt = 2;
  ASSERT_EQ(rdma40g_ceq_init(&ceq, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), nullptr);  // nothing new

  // A CQ that carries the signature but that the device never made, an
  // address where nothing is: not followed, the head kept.
  rdma40g_cq forged = *ccq;
  for (const std::uint64_t named : {Address(&forged), std::uint64_t{0xDEAD0000}, std::uint64_t{0}}) {
    WriteQword(ring.pa, kValid | named >> 1);
    EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), nullptr);
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_process_ceq: bad cq ptr\n"});
    EXPECT_EQ(ceq.head, 0u);
  }
  EXPECT_TRUE(TakeWrites().empty());

  // The control CQ and a CQ on the device's list are taken, acknowledged,
  // and the polarity flips at the wrap.
  rdma40g_cq other = *ccq;
  other.cq_uk.cq_id = 0x99;
  other.next_created = nullptr;
  rdma40g_device_add_cq(device(), &other);
  WriteQword(ring.pa, kValid | Address(ccq) >> 1);
  WriteQword(ring.pa + 8, kValid | Address(&other) >> 1);
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), ccq);
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), &other);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQACK, 0x1234}, {RDMA40G_CQACK, 0x99}}));
  EXPECT_EQ(ceq.head, 0u);
  EXPECT_EQ(ceq.polarity, 0);
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), nullptr);  // valid 1 is old now
  rdma40g_device_remove_cq(device(), &other);
  WriteQword(ring.pa, Address(&other) >> 1);
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), nullptr);  // gone from the list
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_process_ceq: bad cq ptr\n"});
  EXPECT_EQ(rdma40g_process_ceq(nullptr, &ceq), nullptr);
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gEventQueues, AeqEntriesFillWhatTheirSourceNames) {
  StartCqp();
  const Rdma40gDma ring = AllocateDma(16 * 8);
  rdma40g_aeq aeq{};
  rdma40g_aeq_init_info init{};
  init.aeq_elem_pa = ring.pa;
  init.device = device();
  init.aeqe_base = ring.va;
  init.elem_cnt = 8;
  ASSERT_EQ(rdma40g_aeq_init(&aeq, &init), RDMA40G_SUCCESS);
  rdma40g_aeqe_info info{};
  EXPECT_EQ(rdma40g_get_next_aeqe(&aeq, &info), RDMA40G_ERR_QUEUE_EMPTY);

  struct Case {
    std::uint64_t source;
    std::uint8_t qp, cq, sq, in_rdrsp_wr, out_rdrsp;
    std::uint16_t wqe_idx;
    std::uint64_t context;
  };
  constexpr std::uint16_t kKept = 0x7777;
  constexpr std::uint64_t kKeptContext = 0x5555;
  constexpr std::uint64_t kContext = 0xC0FFEE0012345678;
  // clang-format off
  const Case cases[] = {
      {.source = 1,  .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 0, .wqe_idx = 0x2ABC,  .context = kContext},
      {.source = 2,  .qp = 0, .cq = 1, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 0, .wqe_idx = kKept,   .context = kContext},
      {.source = 5,  .qp = 1, .cq = 0, .sq = 1, .in_rdrsp_wr = 0, .out_rdrsp = 0, .wqe_idx = 0x2ABC,  .context = kContext},
      {.source = 9,  .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 1, .out_rdrsp = 0, .wqe_idx = 0,       .context = kContext},
      {.source = 12, .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 1, .wqe_idx = 0,       .context = kContext},
      {.source = 3,  .qp = 9, .cq = 9, .sq = 9, .in_rdrsp_wr = 9, .out_rdrsp = 9, .wqe_idx = kKept,   .context = kKeptContext},
  };
  // clang-format on
  std::uint32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Object 0x3FFFF, index 0x2ABC, flag 33, event 0xBEEF, state fields 5
    // and 9, field 61 of 2.
    const std::uint64_t word = 0x3FFFF | std::uint64_t{0x2ABC} << 18 | Bit(33) | std::uint64_t{0xBEEF} << 34 |
                               c.source << 50 | std::uint64_t{5} << 54 | std::uint64_t{9} << 57 |
                               std::uint64_t{2} << 61 | kValid;
    WriteQword(ring.pa + 16 * slot, kContext);
    WriteQword(ring.pa + 16 * slot + 8, word);
    ++slot;
    rdma40g_aeqe_info out{};
    out.qp = out.cq = out.sq = out.in_rdrsp_wr = out.out_rdrsp = 9;
    out.wqe_idx = kKept;
    out.compl_ctx = kKeptContext;
    ASSERT_EQ(rdma40g_get_next_aeqe(&aeq, &out), RDMA40G_SUCCESS);
    EXPECT_EQ(out.qp_cq_id, 0x3FFFFu);
    EXPECT_EQ(out.ae_id, 0xBEEF);
    EXPECT_EQ(out.iwarp_state, 5);
    EXPECT_EQ(out.tcp_state, 9);
    EXPECT_EQ(out.field61, 2);
    EXPECT_EQ(out.flag33, 1);
    EXPECT_EQ(out.qp, c.qp);
    EXPECT_EQ(out.cq, c.cq);
    EXPECT_EQ(out.sq, c.sq);
    EXPECT_EQ(out.in_rdrsp_wr, c.in_rdrsp_wr);
    EXPECT_EQ(out.out_rdrsp, c.out_rdrsp);
    EXPECT_EQ(out.wqe_idx, c.wqe_idx);
    EXPECT_EQ(out.compl_ctx, c.context);
  }
  EXPECT_EQ(aeq.head, 6u);
  EXPECT_EQ(rdma40g_get_next_aeqe(&aeq, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_get_next_aeqe: bad aeq ptr\n"});
}

// The road a bring-up and a teardown take, against the model's engine: the
// WQEs as the engine reads them, its completions and events as the readers
// take them.
TEST_F(Rdma40gEventQueues, QueuesComeUpAndGoDownOnTheEngine) {
  UseEngine();
  rdma40g_cqp* cqp = InitCqp(8);
  ASSERT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  ASSERT_TRUE(engine().cqp_up());
  rdma40g_cq* ccq = InitCcq(8);
  ASSERT_EQ(rdma40g_ccq_create(ccq, 1, 0, 1), RDMA40G_SUCCESS);
  const Rdma40gDma ceq_ring = AllocateDma(8 * 8);
  rdma40g_ceq ceq{};
  rdma40g_ceq_init_info ceq_info{};
  ceq_info.ceqe_pa = ceq_ring.pa;
  ceq_info.device = device();
  ceq_info.ceqe_base = ceq_ring.va;
  ceq_info.elem_cnt = 8;
  ASSERT_EQ(rdma40g_ceq_init(&ceq, &ceq_info), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_cceq_create(&ceq, 2), RDMA40G_SUCCESS);
  const Rdma40gDma aeq_ring = AllocateDma(16 * 8);
  rdma40g_aeq aeq{};
  rdma40g_aeq_init_info aeq_info{};
  aeq_info.aeq_elem_pa = aeq_ring.pa;
  aeq_info.device = device();
  aeq_info.aeqe_base = aeq_ring.va;
  aeq_info.elem_cnt = 8;
  ASSERT_EQ(rdma40g_aeq_init(&aeq, &aeq_info), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_aeq_create(&aeq, 3, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_aeq_create_done(&aeq), RDMA40G_SUCCESS);
  EXPECT_EQ(engine().cqs(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(engine().ceqs(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(engine().aeq());
  EXPECT_EQ(engine().cqp_record(), Address(cqp));

  // Events: the control CQ named on CEQ 0, an AEQ entry.
  ASSERT_TRUE(engine().PostCeqEntry(0, 0));
  EXPECT_EQ(rdma40g_process_ceq(device(), &ceq), ccq);
  ASSERT_TRUE(engine().PostAeqEntry({.context = 0xABC, .object = 5, .entry_index = 9, .event = 0x77, .source = 1}));
  rdma40g_aeqe_info event{};
  ASSERT_EQ(rdma40g_get_next_aeqe(&aeq, &event), RDMA40G_SUCCESS);
  EXPECT_EQ(event.compl_ctx, 0xABCu);
  EXPECT_EQ(event.qp_cq_id, 5u);
  EXPECT_EQ(event.wqe_idx, 9);
  EXPECT_EQ(event.ae_id, 0x77);
  EXPECT_EQ(event.qp, 1);
  EXPECT_EQ(rdma40g_repost_aeq_entries(device(), 1), RDMA40G_SUCCESS);
  rdma40g_ccq_arm(ccq);

  // Down: the AEQ and the CEQ waited for, the control CQ posted, the CQP.
  ASSERT_EQ(rdma40g_aeq_destroy(&aeq, 4, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_aeq_destroy_done(&aeq), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ceq_destroy(&ceq, 5, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_cceq_destroy_done(&ceq), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_destroy(ccq, 6, 1), RDMA40G_SUCCESS);
  HwlDelayMicroseconds(10);  // no completion comes for it: the engine takes it a moment later
  ASSERT_EQ(rdma40g_cqp_destroy(cqp), RDMA40G_SUCCESS);
  EXPECT_TRUE(TakeTrace().empty());
  EXPECT_FALSE(engine().cqp_up());
  EXPECT_TRUE(engine().cqs().empty());
  EXPECT_TRUE(engine().ceqs().empty());
  EXPECT_FALSE(engine().aeq());

  std::vector<std::pair<sim::Lan40gPeEventKind, std::uint32_t>> done;
  for (const sim::Lan40gPeEvent& e : engine().log) {
    EXPECT_FALSE(e.error);
    done.emplace_back(e.kind, e.value);
  }
  using Kind = sim::Lan40gPeEventKind;
  EXPECT_EQ(done, (std::vector<std::pair<Kind, std::uint32_t>>{{Kind::kCommand, RDMA40G_CQP_OP_CREATE_CQ},
                                                               {Kind::kCommand, RDMA40G_CQP_OP_CREATE_CEQ},
                                                               {Kind::kCommand, RDMA40G_CQP_OP_CREATE_AEQ},
                                                               {Kind::kAcknowledge, 0},
                                                               {Kind::kRepost, 1},
                                                               {Kind::kArm, 0},
                                                               {Kind::kCommand, RDMA40G_CQP_OP_DESTROY_AEQ},
                                                               {Kind::kCommand, RDMA40G_CQP_OP_DESTROY_CEQ},
                                                               {Kind::kCommand, RDMA40G_CQP_OP_DESTROY_CQ}}));
}

TEST_F(Rdma40gEventQueues, RepostGivesBackAtMost255Entries) {
  EXPECT_EQ(rdma40g_repost_aeq_entries(device(), 255), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_repost_aeq_entries(device(), 256), RDMA40G_ERR_INVALID_SIZE);
  EXPECT_EQ(rdma40g_repost_aeq_entries(nullptr, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_AEQALLOC, 255}}));
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_repost_aeq_entries:count 0x100 is > MAX\n",
                                                   "rdma40g_repost_aeq_entries: bad dev ptr\n"}));
}

}  // namespace
}  // namespace lan40g_test::event_queues
