// The control queue pair through the shared code's header, the test playing
// the engine on the fixture's registers and rings: sizes and their
// encodings, the host context and the register handshake, the send ring's
// slots and valid bit, posting, the completion wait, and the commands waited
// for by the tail register.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {

using Rdma40gCqp = Rdma40gEngineTest;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint64_t kValid = std::uint64_t{1} << 63;

std::uint64_t Header(std::uint8_t opcode, std::uint8_t valid) {
  return std::uint64_t{opcode} << 32 | (valid != 0 ? kValid : 0);
}

TEST_F(Rdma40gCqp, InitTakesPowersOfTwoFromFourTo2048) {
  struct Case {
    std::uint32_t size;
    rdma40g_status status;
    std::uint8_t encoding;
  };
  const Case cases[] = {{2, RDMA40G_ERR_INVALID_SIZE, 0},  {3, RDMA40G_ERR_INVALID_SIZE, 0},
                        {6, RDMA40G_ERR_INVALID_SIZE, 0},  {4096, RDMA40G_ERR_INVALID_SIZE, 0},
                        {0, RDMA40G_ERR_INVALID_SIZE, 0},  {4, RDMA40G_SUCCESS, 1},
                        {2048, RDMA40G_SUCCESS, 10},       {64, RDMA40G_SUCCESS, 5}};
  std::uint64_t scratch[1] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    rdma40g_cqp cqp{};
    rdma40g_cqp_init_info info{};
    info.device = device();
    info.sq_base = 0x1000;
    info.host_ctx = 0x2000;
    info.sq_pa = 0x30000;
    info.host_ctx_pa = 0x40000;
    info.scratch_array = scratch;
    info.sq_size = c.size;
    info.host_ctx_byte = 0x5A;
    info.host_ctx_flag = 1;
    device()->cqp = nullptr;
    EXPECT_EQ(rdma40g_cqp_init(&cqp, &info), c.status);
    if (c.status != RDMA40G_SUCCESS) {
      EXPECT_EQ(cqp.signature, 0u);
      EXPECT_EQ(device()->cqp, nullptr);
      continue;
    }
    EXPECT_EQ(cqp.signature, RDMA40G_QP_SIGNATURE);
    EXPECT_EQ(cqp.size, sizeof(rdma40g_cqp));
    EXPECT_EQ(cqp.sq_size_encoding, c.encoding);
    EXPECT_EQ(cqp.ring_size, c.size);
    EXPECT_EQ(cqp.polarity, 0);
    EXPECT_EQ(cqp.host_ctx_byte, 0x5A);
    EXPECT_EQ(device()->cqp, &cqp);
  }
  EXPECT_TRUE(TakeTrace().empty());  // a bad size is refused silently

  rdma40g_cqp cqp{};
  rdma40g_cqp_init_info info{};
  info.sq_size = 4;
  EXPECT_EQ(rdma40g_cqp_init(nullptr, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_init(&cqp, nullptr), RDMA40G_ERR_BAD_PTR);
  rdma40g_device unsigned_device{};
  info.device = &unsigned_device;
  EXPECT_EQ(rdma40g_cqp_init(&cqp, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_cqp_init: bad cqp ptr\n", "rdma40g_cqp_init: bad info ptr\n",
                                                   "rdma40g_cqp_init: bad info->dev ptr\n"}));
  device()->cqp = nullptr;
}

TEST_F(Rdma40gCqp, CreateWritesTheHostContextThenItsAddressHighFirst) {
  rdma40g_cqp* cqp = InitCqp(8);
  cqp->host_ctx_byte = 0xC3;
  cqp->host_ctx_flag = 1;
  // Done shows after the third read.
  int reads = 0;
  registers().OnRead(RDMA40G_CCQPSTATUS, [&reads](sim::RegisterFile& file, std::uint32_t offset) {
    if (++reads == 3) file.Set(offset, 1);
  });
  const std::uint64_t host_pa = cqp->host_ctx_pa;
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  EXPECT_NEAR(Microseconds() - start, 30, 2);
  EXPECT_EQ(ReadQword(host_pa + 0), 0xC3000000u | 2u << 8 | 1u);  // 8 slots: encoding 2
  EXPECT_EQ(ReadQword(host_pa + 8), sq().pa);
  EXPECT_EQ(ReadQword(host_pa + 16), device()->fpm_query_buf_pa);
  EXPECT_EQ(ReadQword(host_pa + 24), reinterpret_cast<std::uintptr_t>(cqp));
  for (std::uint32_t offset = 32; offset < 64; offset += 8) EXPECT_EQ(ReadQword(host_pa + offset), 0u);
  const Writes writes = TakeWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], std::make_pair(RDMA40G_CQPADDRHIGH, static_cast<std::uint32_t>(host_pa >> 32)));
  EXPECT_EQ(writes[1], std::make_pair(RDMA40G_CQPADDRLOW, static_cast<std::uint32_t>(host_pa)));
}

TEST_F(Rdma40gCqp, CreateThatNeverSeesDoneReturnsTheEnginesCodes) {
  rdma40g_cqp* cqp = InitCqp(4);
  SetRegister(RDMA40G_CQPERRCODES, 0xBEEF0123);
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(rdma40g_cqp_create(cqp, &major, &minor), RDMA40G_ERR_TIMEOUT);
  EXPECT_NEAR(Microseconds() - start, 10010, 300);  // the waits, and the accesses' own time
  EXPECT_EQ(ReadsOf(RDMA40G_CCQPSTATUS), 1001u);
  EXPECT_EQ(major, 0xBEEF);
  EXPECT_EQ(minor, 0x0123);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_cqp_create: cqp create timeout\n"});
  // The address stays with the engine: a caller destroys what it gave.
  EXPECT_EQ(Register(RDMA40G_CQPADDRLOW), static_cast<std::uint32_t>(cqp->host_ctx_pa));
}

TEST_F(Rdma40gCqp, VfDeviceUsesItsOwnRegisterInstances) {
  device()->is_pf = 0;
  device()->vf_index = 2;
  rdma40g_cqp* cqp = InitCqp(4);
  SetRegister(RDMA40G_VF_CCQPSTATUS + 8, 1);
  EXPECT_EQ(rdma40g_cqp_create(cqp, nullptr, nullptr), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_cqp_nop(cqp, 0, 1), RDMA40G_SUCCESS);
  const Writes writes = TakeWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].first, RDMA40G_VF_CQPADDRHIGH + 8);
  EXPECT_EQ(writes[1].first, RDMA40G_VF_CQPADDRLOW + 8);
  EXPECT_EQ(writes[2], std::make_pair(RDMA40G_VF_CQPDB + 8, 1u));
}

TEST_F(Rdma40gCqp, DestroyClearsTheAddressAndWaitsForDoneToFall) {
  rdma40g_cqp* cqp = StartCqp();
  registers().OnWrite(RDMA40G_CQPADDRLOW, [](sim::RegisterFile& file, std::uint32_t, std::uint64_t) {
    file.Set(RDMA40G_CCQPSTATUS, 0);
  });
  EXPECT_EQ(rdma40g_cqp_destroy(cqp), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPADDRHIGH, 0}, {RDMA40G_CQPADDRLOW, 0}}));
  EXPECT_EQ(rdma40g_cqp_destroy_done(cqp), RDMA40G_SUCCESS);
  SetRegister(RDMA40G_CCQPSTATUS, 1);
  EXPECT_EQ(rdma40g_cqp_create_done(cqp), RDMA40G_SUCCESS);
  EXPECT_EQ(device()->cqp, cqp);  // the registration stays

  rdma40g_cqp ringless = *cqp;
  ringless.sq_base = 0;
  EXPECT_EQ(rdma40g_cqp_create(&ringless, nullptr, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_create_done(&ringless), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_destroy_done(&ringless), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_destroy(&ringless), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_post_sq(&ringless), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_cqp_nop(nullptr, 0, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{"rdma40g_cqp_create: bad cqp ptr\n", "rdma40g_cqp_create_done: bad cqp ptr\n",
                                      "rdma40g_cqp_destroy_done: bad cqp ptr\n", "rdma40g_cqp_destroy: bad cqp ptr\n",
                                      "rdma40g_cqp_post_sq: bad cqp ptr\n", "rdma40g_cqp_nop: bad cqp ptr\n"}));
  EXPECT_TRUE(TakeWrites().empty());
}

TEST_F(Rdma40gCqp, RingOfFourHoldsThreeCommandsAndRefusesTheFourth) {
  rdma40g_cqp* cqp = StartCqp(4);
  for (std::uint64_t scratch = 1; scratch <= 3; ++scratch) EXPECT_EQ(rdma40g_cqp_nop(cqp, scratch, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_cqp_nop(cqp, 4, 1), RDMA40G_ERR_RING_FULL);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_cqp_get_next_send_wqe: ring is full head 3 tail 0 size 4\n",
                                                   "rdma40g_cqp_nop: cqp sq ring full\n"}));
  EXPECT_EQ(WqeQword(3, 24), 0u);  // the refused command wrote nothing
  EXPECT_EQ(rdma40g_cqp_get_next_send_wqe(nullptr, nullptr), 0u);
  EXPECT_EQ(cqp->head, 3u);
  EXPECT_TRUE(TakeWrites().empty());  // nothing posted yet
  // Unposted commands go with the next post.
  EXPECT_EQ(rdma40g_cqp_post_sq(cqp), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 3}}));
  for (std::uint32_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(WqeQword(slot, 24), Header(RDMA40G_CQP_OP_NOP, 1));
    for (const std::uint32_t offset : {0u, 8u, 16u, 32u, 40u, 48u, 56u}) EXPECT_EQ(WqeQword(slot, offset), 0u);
  }
}

TEST_F(Rdma40gCqp, ValidBitFlipsWhenTheHeadWrapsToSlotZero) {
  rdma40g_cqp* cqp = StartCqp(4);
  rdma40g_cq* ccq = InitCcq(8);
  (void)ccq;
  // Slots 0-2 and 3 carry 1; slot 0 taken again carries 0.
  std::vector<std::uint64_t> headers;
  for (std::uint32_t command = 0; command < 5; ++command) {
    const std::uint32_t slot = cqp->head;
    ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x100 + command, 1), RDMA40G_SUCCESS);
    headers.push_back(WqeQword(slot, 24) >> 63);
    // The engine completes it.
    WriteCompletion(command, 1, {.wqe_index = slot});
    rdma40g_ccq_cqe_info info{};
    ASSERT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_NOP, &info), RDMA40G_SUCCESS);
    EXPECT_EQ(info.scratch, 0x100u + command);
  }
  EXPECT_EQ(headers, (std::vector<std::uint64_t>{1, 1, 1, 1, 0}));
  EXPECT_EQ(cqp->tail, 1u);
}

TEST_F(Rdma40gCqp, CompletionWaitTakesTheNextCompletionWhateverItIs) {
  rdma40g_cqp* cqp = StartCqp(4);
  InitCcq(4);
  ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x77, 1), RDMA40G_SUCCESS);
  WriteCompletion(0, 1, {.wqe_index = 0, .op_ret_val = 0x12345678});
  rdma40g_ccq_cqe_info info{};
  // A mismatched opcode still ends the wait with success and its data.
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_CREATE_CEQ, &info), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{
                             "rdma40g_poll_for_cqp_op_done: opcode mismatch for my op code 0x16, returned opcode 24\n"});
  EXPECT_EQ(info.cqp, cqp);
  EXPECT_EQ(info.scratch, 0x77u);
  EXPECT_EQ(info.op_ret_val, 0x12345678u);
  EXPECT_EQ(info.op_code, RDMA40G_CQP_OP_NOP);
  EXPECT_EQ(info.error, 0);

  // An engine error: -39 with the codes.
  ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x78, 1), RDMA40G_SUCCESS);
  WriteCompletion(1, 1, {.wqe_index = 1, .error = true, .major = 0x8001, .minor = 0x0042});
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_NOP, &info), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_poll_for_cqp_op_done: hw returned cqp error\n"});
  EXPECT_EQ(info.error, 1);
  EXPECT_EQ(info.maj_err_code, 0x8001);
  EXPECT_EQ(info.min_err_code, 0x0042);
  EXPECT_EQ(info.scratch, 0x78u);

  // None comes: 1001 attempts 10 µs apart, the caller's record untouched,
  // the slot still taken.
  ASSERT_EQ(rdma40g_cqp_nop(cqp, 0x79, 1), RDMA40G_SUCCESS);
  info = {};
  info.scratch = 0xAA;
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_NOP, &info), RDMA40G_ERR_TIMEOUT);
  EXPECT_NEAR(Microseconds() - start, 10010, 300);  // the waits, and the accesses' own time
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_poll_for_cqp_op_done: timeout\n"});
  EXPECT_EQ(info.scratch, 0xAAu);
  EXPECT_EQ(cqp->tail, 2u);
}

// A command waited for by the tail register (as the FPM commands are).
rdma40g_register_command QueryCommand(std::uint32_t polls) {
  return {.name = "rdma40g_query_fpm_values",
          .bad_cqp = "rdma40g_query_fpm_values: bad cqp ptr\n",
          .ring_full = "rdma40g_query_fpm_values: cqp sq ring full\n",
          .prev_error = "rdma40g_query_fpm_values: error from prev op\n",
          .timeout = "rdma40g_query_fpm_values: timeout\n",
          .opcode = RDMA40G_CQP_OP_QUERY_FPM_VALUES,
          .quadword16 = 0x11,
          .quadword32 = 0x2222000,
          .register_polls = polls};
}

TEST_F(Rdma40gCqp, TailErrorRefusesACommandBeforeItTakesASlot) {
  rdma40g_cqp* cqp = StartCqp(4);
  SetRegister(RDMA40G_CQPTAIL, RDMA40G_CQPTAIL_ERROR);
  EXPECT_EQ(rdma40g_cqp_register_command(cqp, QueryCommand(1000), 9, 1, 1), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_query_fpm_values: error from prev op\n"});
  EXPECT_EQ(cqp->head, 0u);
  EXPECT_EQ(WqeQword(0, 24), 0u);
  // The next command is the only one the engine is given.
  SetRegister(RDMA40G_CQPTAIL, 0);
  EXPECT_EQ(rdma40g_cqp_nop(cqp, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (Writes{{RDMA40G_CQPDB, 1}}));
  EXPECT_EQ(WqeQword(0, 24), Header(RDMA40G_CQP_OP_NOP, 1));
}

TEST_F(Rdma40gCqp, RegisterWaitFollowsTheTail) {
  rdma40g_cqp* cqp = StartCqp(4);
  // The engine moves its tail two reads after the doorbell.
  int reads = -1;
  bool error = false;
  bool moves = true;
  registers().OnWrite(RDMA40G_CQPDB, [&reads, &moves](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
    reads = moves ? 0 : -1;
  });
  registers().OnRead(RDMA40G_CQPTAIL, [&reads, &error](sim::RegisterFile& file, std::uint32_t offset) {
    if (reads >= 0 && ++reads == 3) {
      file.Set(offset, ((file.Value(offset) + 1) & RDMA40G_CQPTAIL_MASK) | (error ? RDMA40G_CQPTAIL_ERROR : 0));
    }
  });
  std::uint64_t start = Microseconds();
  EXPECT_EQ(rdma40g_cqp_register_command(cqp, QueryCommand(1000), 9, 1, 1), RDMA40G_SUCCESS);
  EXPECT_NEAR(Microseconds() - start, 20, 2);
  EXPECT_EQ(cqp->tail, 1u);
  EXPECT_EQ(WqeQword(0, 16), 0x11u);
  EXPECT_EQ(WqeQword(0, 32), 0x2222000u);
  EXPECT_EQ(WqeQword(0, 24), Header(RDMA40G_CQP_OP_QUERY_FPM_VALUES, 1));
  EXPECT_EQ(cqp->scratch_array[0], 9u);

  // The tail moves with the error bit: -39, the tail followed all the same.
  error = true;
  EXPECT_EQ(rdma40g_cqp_register_command(cqp, QueryCommand(1000), 9, 1, 1), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(cqp->tail, 2u);

  // It never moves: the polls run out, the tail stays.
  SetRegister(RDMA40G_CQPTAIL, 2);
  moves = false;
  start = Microseconds();
  EXPECT_EQ(rdma40g_cqp_register_command(cqp, QueryCommand(10), 9, 1, 1), RDMA40G_ERR_TIMEOUT);
  EXPECT_NEAR(Microseconds() - start, 100, 5);
  EXPECT_EQ(cqp->tail, 2u);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_query_fpm_values: timeout\n"});

  // Unposted: written, not posted, no wait.
  TakeWrites();
  EXPECT_EQ(rdma40g_cqp_register_command(cqp, QueryCommand(10), 9, 0, 1), RDMA40G_SUCCESS);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(WqeQword(3, 24), Header(RDMA40G_CQP_OP_QUERY_FPM_VALUES, 1));
}

}  // namespace
}  // namespace lan40g_test
