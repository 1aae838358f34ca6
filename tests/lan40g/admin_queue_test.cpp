// The 40-gigabit shared code's admin queue and OS layer on a context over
// the model: both rings' start and stop, sends with and without buffers
// and options, the firmware's return codes and silences, reclaiming, and
// events as the firmware posts them, lies included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shared/lan40g/lan40g_adminq.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "sim/devices/blocks/register_file.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {
namespace {

using sim::lan40g::kPrimaryQueue;

constexpr std::uint16_t kOpcode = 0x0E01;  // a command the firmware does not know: answered with code 2

class Lan40gAdminQueue : public Lan40gContextTest {
 protected:
  std::int32_t Send(std::uint16_t opcode = kOpcode, lan40g_aq_send_options* options = nullptr, void* buffer = nullptr,
                    std::uint16_t size = 0, lan40g_aq_descriptor* out = nullptr) {
    lan40g_aq_descriptor desc;
    lan40g_fill_default_descriptor(&desc, opcode);
    if (buffer != nullptr) desc.flags |= LAN40G_AQ_FLAG_BUF | (size > LAN40G_AQ_LARGE_BUFFER ? LAN40G_AQ_FLAG_LB : 0);
    const std::int32_t status = lan40g_send_admin_command(hw(), &desc, buffer, size, options);
    if (out != nullptr) *out = desc;
    return status;
  }
  bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  std::uint64_t SentFrom(std::uint64_t start) const { return Microseconds() - start; }
};

// ---- the OS layer ----

TEST_F(Lan40gAdminQueue, OsLayerRefusesWhatItCannotServe) {
  lan40g_dma_block dma{.va = 0x1234, .pa = 0x5678, .size = 9};
  EXPECT_EQ(lan40g_alloc_dma_memory(hw(), &dma, 0, 0, 4096), LAN40G_ERR_PARAM);
  EXPECT_EQ(dma.va, 0x1234u) << "the block is left as it was";
  EXPECT_EQ(dma.size, 9u);
  lan40g_mem_block mem{};
  EXPECT_EQ(lan40g_alloc_virtual_memory(hw(), &mem, 0), LAN40G_ERR_PARAM);
  EXPECT_EQ(lan40g_alloc_dma_memory(hw(), nullptr, 0, 64, 4096), LAN40G_ERR_PARAM);
  lan40g_hw no_adapter{};
  EXPECT_EQ(lan40g_alloc_virtual_memory(&no_adapter, &mem, 16), LAN40G_ERR_PARAM);
  EXPECT_EQ(lan40g_free_virtual_memory(&no_adapter, &mem), LAN40G_ERR_PARAM);

  // Device memory round trip through every direction; direction 4 and a
  // missing pointer copy nothing.
  ASSERT_EQ(lan40g_alloc_dma_memory(hw(), &dma, 0, 64, 4096), LAN40G_SUCCESS);
  lan40g_dma_block second{};
  ASSERT_EQ(lan40g_alloc_dma_memory(hw(), &second, 0, 64, 4096), LAN40G_SUCCESS);
  EXPECT_EQ(dma.size, 64u);
  EXPECT_EQ(dma.pa % 4096, 0u);
  std::array<std::uint8_t, 64> plain{};
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i + 1);
  auto* device = reinterpret_cast<void*>(dma.va);
  auto* device2 = reinterpret_cast<void*>(second.va);
  lan40g_set_memory(device2, 0xEE, 64, LAN40G_DMA_MEM);
  lan40g_copy_memory(device, plain.data(), 64, LAN40G_NONDMA_TO_DMA);
  lan40g_copy_memory(device2, device, 32, LAN40G_DMA_TO_DMA);
  std::array<std::uint8_t, 64> back{};
  lan40g_copy_memory(back.data(), device2, 64, LAN40G_DMA_TO_NONDMA);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 32, plain.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + 32, back.end(), [](std::uint8_t b) { return b == 0xEE; }));
  std::array<std::uint8_t, 64> untouched{};
  lan40g_copy_memory(untouched.data(), plain.data(), 64, 4);
  lan40g_copy_memory(untouched.data(), nullptr, 64, LAN40G_NONDMA_TO_NONDMA);
  lan40g_set_memory(untouched.data(), 0x11, 64, 2);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(lan40g_free_dma_memory(hw(), &dma), LAN40G_SUCCESS);
  EXPECT_EQ(dma.va, 0u);
  EXPECT_EQ(lan40g_free_dma_memory(hw(), &second), LAN40G_SUCCESS);

  ASSERT_EQ(lan40g_alloc_virtual_memory(hw(), &mem, 16), LAN40G_SUCCESS);
  EXPECT_EQ(mem.size, 16u);
  const auto* bytes = static_cast<const std::uint8_t*>(mem.va);
  EXPECT_TRUE(std::all_of(bytes, bytes + 16, [](std::uint8_t b) { return b == 0; })) << "zero-filled";
  EXPECT_EQ(lan40g_free_virtual_memory(hw(), &mem), LAN40G_SUCCESS);
  EXPECT_EQ(mem.va, nullptr);
}

TEST_F(Lan40gAdminQueue, DebugPrintStopsAt511Characters) {
  const std::string long_text(600, 'x');
  lan40g_debug_print(hw(), 0, "%s: %s", "routine", long_text.c_str());
  const std::vector<std::string> lines = TakeTrace();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(511 - 9, 'x'));
}

// ---- start and stop ----

TEST_F(Lan40gAdminQueue, StartNeedsEverySize) {
  std::uint16_t lan40g_hw::* const sizes[] = {&lan40g_hw::num_arq_entries, &lan40g_hw::num_asq_entries,
                                              &lan40g_hw::arq_buf_size, &lan40g_hw::asq_buf_size};
  const std::size_t blocks = machine_.allocations.live.size();
  for (std::uint16_t lan40g_hw::* size : sizes) {
    const std::uint16_t kept = hw()->*size;
    hw()->*size = 0;
    EXPECT_EQ(lan40g_init_admin_queue(hw()), LAN40G_ERR_CONFIG);
    EXPECT_EQ(hw()->asq.count, 0u);
    EXPECT_EQ(hw()->arq.count, 0u);
    EXPECT_EQ(machine_.allocations.live.size(), blocks);
    hw()->*size = kept;
  }
  EXPECT_EQ(Register(kPrimaryQueue.send_length), 0u) << "nothing programmed";
}

TEST_F(Lan40gAdminQueue, StartProgramsBothRingsAndReadsTheVersions) {
  firmware().fw_major = 7;
  firmware().fw_minor = 3;
  StartAdminQueue();
  EXPECT_EQ(hw()->fw_maj_ver, 7u);
  EXPECT_EQ(hw()->fw_min_ver, 3u);
  EXPECT_EQ(hw()->api_maj_ver, 1u);
  EXPECT_EQ(hw()->api_min_ver, 0u);
  EXPECT_EQ(Register(kPrimaryQueue.send_length), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(Register(kPrimaryQueue.receive_length), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(Register(kPrimaryQueue.receive_tail), 31u) << "every buffer but one lent";
  EXPECT_EQ(Register(kPrimaryQueue.send_base_low), static_cast<std::uint32_t>(hw()->asq.ring.pa));
  EXPECT_EQ(Register(kPrimaryQueue.receive_base_low), static_cast<std::uint32_t>(hw()->arq.ring.pa));
  EXPECT_NE(hw()->asq.next_to_use, 0u);
  EXPECT_EQ(Register(kPrimaryQueue.send_head), hw()->asq.next_to_use) << "the start's commands went through";
  EXPECT_EQ(Register(sim::lan40g::kAlternateQueue.send_length), 0u);

  // A second start finds both rings running and leaves them so.
  const std::uint64_t ring = hw()->asq.ring.pa;
  const std::size_t blocks = machine_.allocations.live.size();
  EXPECT_EQ(lan40g_init_admin_queue(hw()), LAN40G_ERR_NOT_READY);
  EXPECT_EQ(hw()->asq.count, 32u);
  EXPECT_EQ(hw()->arq.count, 32u);
  EXPECT_EQ(hw()->asq.ring.pa, ring);
  EXPECT_EQ(machine_.allocations.live.size(), blocks);
  EXPECT_EQ(Register(kPrimaryQueue.send_length), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_ERROR) << "still answering (unknown opcode: code 2)";

  StopAdminQueue();
  EXPECT_EQ(Register(kPrimaryQueue.send_length), 0u);
  EXPECT_EQ(Register(kPrimaryQueue.receive_length), 0u);
  EXPECT_EQ(hw()->asq.count, 0u);
  EXPECT_EQ(lan40g_shutdown_send_queue(hw()), LAN40G_ERR_NOT_READY);
  EXPECT_EQ(Send(), LAN40G_ERR_NOT_INITIALIZED);
  EXPECT_TRUE(Has(TakeTrace(), "AQTX: Admin queue not initialized.\n"));
}

TEST_F(Lan40gAdminQueue, OnlyApiOneZeroKeepsTheQueueUp) {
  struct Case {
    std::uint16_t major, minor;
  };
  const std::size_t blocks = machine_.allocations.live.size();
  for (const Case c : {Case{1, 1}, Case{2, 0}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    firmware().api_major = c.major;
    firmware().api_minor = c.minor;
    EXPECT_EQ(lan40g_init_admin_queue(hw()), LAN40G_ERR_FIRMWARE_API_VERSION);
    EXPECT_EQ(hw()->asq.count, 0u);
    EXPECT_EQ(hw()->arq.count, 0u);
    EXPECT_EQ(Register(kPrimaryQueue.send_length), 0u);
    EXPECT_EQ(Register(kPrimaryQueue.receive_length), 0u);
    EXPECT_EQ(machine_.allocations.live.size(), blocks) << "both rings' memory freed";
    // The device keeps its heads until a reset; a new start begins at 0.
    for (const std::uint32_t offset : {kPrimaryQueue.send_head, kPrimaryQueue.send_tail, kPrimaryQueue.receive_head,
                                       kPrimaryQueue.receive_tail}) {
      SetRegister(offset, 0);
    }
  }
  firmware().api_major = 1;
  firmware().api_minor = 0;
  StartAdminQueue();  // a failed start can be tried again
}

TEST_F(Lan40gAdminQueue, AlternateSetAndVfSet) {
  hw()->alternate_register_set = 1;
  StartAdminQueue();
  EXPECT_EQ(Register(sim::lan40g::kAlternateQueue.send_length), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(Register(kPrimaryQueue.send_length), 0u);
  StopAdminQueue();

  // A VF programs its own set even with the alternate flag: the rings are
  // brought up on a register file of the test's own, with every set's
  // registers in it.
  std::vector<sim::Register> rows;
  for (const lan40g_aq_register_set* set :
       {&lan40g_aq_pf_registers, &lan40g_aq_pf_alternate_registers, &lan40g_aq_vf_registers}) {
    for (const std::uint32_t offset : {set->asq_bah, set->asq_bal, set->asq_len, set->asq_head, set->asq_tail,
                                       set->arq_bah, set->arq_bal, set->arq_len, set->arq_head, set->arq_tail}) {
      rows.push_back({.name = "queue register", .offset = offset, .width = 4});
    }
  }
  sim::RegisterFile file(machine_.clock, 0x100000, rows);
  file.log.logging = false;
  const test::RegisterWindow model = window();
  window() = test::RegisterWindow(file);
  hw()->mac_type = LAN40G_MAC_VF;
  lan40g_set_admin_queue_registers(hw());
  ASSERT_EQ(lan40g_init_send_queue(hw()), LAN40G_SUCCESS);
  ASSERT_EQ(lan40g_init_receive_queue(hw()), LAN40G_SUCCESS);
  const lan40g_aq_register_set& vf = lan40g_aq_vf_registers;
  EXPECT_EQ(file.Value(vf.asq_len), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(file.Value(vf.asq_bal), static_cast<std::uint32_t>(hw()->asq.ring.pa));
  EXPECT_EQ(file.Value(vf.arq_len), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(file.Value(vf.arq_tail), 31u);
  for (const lan40g_aq_register_set* pf : {&lan40g_aq_pf_registers, &lan40g_aq_pf_alternate_registers}) {
    EXPECT_EQ(file.Value(pf->asq_len), 0u);
    EXPECT_EQ(file.Value(pf->arq_len), 0u);
  }
  // Around a core reset: the VF's lengths off, receive first, then the
  // rings programmed again with the memory they have.
  lan40g_disable_admin_queue(hw());
  EXPECT_EQ(file.Value(vf.asq_len), 0u);
  EXPECT_EQ(file.Value(vf.arq_len), 0u);
  lan40g_reprogram_admin_queue(hw());
  EXPECT_EQ(file.Value(vf.asq_len), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(file.Value(vf.arq_len), 32u | LAN40G_AQ_LEN_ENABLE);
  EXPECT_EQ(file.Value(vf.arq_tail), 31u);
  StopAdminQueue();
  EXPECT_EQ(file.Value(vf.asq_len), 0u);
  window() = model;
}

// ---- sending ----

TEST_F(Lan40gAdminQueue, RefusedSendsLeaveTheRingAsItWas) {
  StartAdminQueue();
  const std::uint16_t next = hw()->asq.next_to_use;
  const std::uint32_t tail = Register(kPrimaryQueue.send_tail);
  std::vector<std::uint8_t> buffer(4097);
  EXPECT_EQ(Send(kOpcode, nullptr, buffer.data(), 4097), LAN40G_ERR_INVALID_SIZE);
  EXPECT_TRUE(Has(TakeTrace(), "AQTX: Invalid buffer size: 4097.\n"));
  lan40g_aq_send_options postpone_only{.postpone = 1};
  EXPECT_EQ(Send(kOpcode, &postpone_only), LAN40G_ERR_PARAM);
  EXPECT_TRUE(Has(TakeTrace(), "AQTX: Async flag not set along with postpone flag"));
  EXPECT_EQ(hw()->asq.next_to_use, next);
  EXPECT_EQ(Register(kPrimaryQueue.send_tail), tail);

  // Both flags: placed, next to use advances, the tail stays, status 0.
  lan40g_aq_send_options deferred{.async = 1, .postpone = 1};
  EXPECT_EQ(Send(kOpcode, &deferred), LAN40G_SUCCESS);
  EXPECT_EQ(hw()->asq.next_to_use, next + 1);
  EXPECT_EQ(Register(kPrimaryQueue.send_tail), tail);
  // Asynchronous alone rings the tail and does not wait; the firmware here
  // answers at once, so the command is seen complete with its code.
  lan40g_aq_send_options async{.async = 1};
  EXPECT_EQ(Send(kOpcode, &async), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(Register(kPrimaryQueue.send_tail), next + 2u);
}

TEST_F(Lan40gAdminQueue, ReturnCodesKeepTheirLowByte) {
  StartAdminQueue();
  struct Case {
    std::uint16_t retval;
    std::int32_t status;
    std::uint32_t last;
  };
  for (const Case c : {Case{0x0105, LAN40G_ERR_ADMIN_QUEUE_ERROR, 5}, Case{0x0100, LAN40G_SUCCESS, 0},
                       Case{0x000C, LAN40G_ERR_ADMIN_QUEUE_ERROR, 12}, Case{0, LAN40G_SUCCESS, 0}}) {
    SCOPED_TRACE(c.retval);
    queue().faults.retval[kOpcode] = c.retval;
    hw()->asq_last_status = 0xDEAD;
    lan40g_aq_descriptor back;
    EXPECT_EQ(Send(kOpcode, nullptr, nullptr, 0, &back), c.status);
    EXPECT_EQ(hw()->asq_last_status, c.last);
    EXPECT_EQ(back.retval, c.retval) << "the caller sees the whole write-back";
    const std::vector<std::string> lines = TakeTrace();
    char text[64];
    std::snprintf(text, sizeof(text), "AQTX: Command completed with error 0x%X.\n", c.retval);
    EXPECT_EQ(Has(lines, text), c.retval != 0);
  }
}

TEST_F(Lan40gAdminQueue, BufferAndOptionsReachTheFirmware) {
  StartAdminQueue();
  queue().logging = true;
  std::vector<std::uint8_t> buffer(20);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(0xA0 + i);
  lan40g_aq_send_options options{.cookie = 0x1122334455667788, .flags_to_set = 0x0400, .flags_to_clear = 0x2000};
  lan40g_aq_descriptor back;
  TakeTrace();
  const lan40g_dma_block& slot_buffer = hw()->asq.buffers[hw()->asq.next_to_use];
  EXPECT_EQ(Send(kOpcode, &options, buffer.data(), 20, &back), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  ASSERT_FALSE(queue().log.empty());
  const sim::AdminQueueEntry& taken = queue().log.back();
  EXPECT_EQ(taken.flags, (LAN40G_AQ_FLAG_DEFAULT | LAN40G_AQ_FLAG_BUF | 0x0400) & ~0x2000);
  EXPECT_EQ(taken.datalen, 20u);
  EXPECT_EQ(taken.buffer, buffer);
  EXPECT_EQ(back.cookie_high, 0x11223344u);
  EXPECT_EQ(back.cookie_low, 0x55667788u);
  EXPECT_EQ(lan40g_desc_get32(&back, LAN40G_AQ_ADDR_LOW), static_cast<std::uint32_t>(slot_buffer.pa));

  // The dump of the command placed: its words, then the buffer 16 bytes to
  // a line, the last one padded with zeros.
  const std::vector<std::string> lines = TakeTrace();
  char addr[64];
  std::snprintf(addr, sizeof(addr), "\taddr (h,l)   0x%08X 0x%08X\n", static_cast<std::uint32_t>(slot_buffer.pa >> 32),
                static_cast<std::uint32_t>(slot_buffer.pa));
  const std::vector<std::string> dump = {"AQ CMD: opcode 0x0E01, flags 0x5400, datalen 0x0014, retval 0x0000\n",
                                         "\tcookie (h,l) 0x11223344 0x55667788\n",
                                         "\tparam (0,1)  0x00000000 0x00000000\n",
                                         addr,
                                         "AQ CMD Buffer:\n",
                                         "\t0x0000  A3A2A1A0 A7A6A5A4 ABAAA9A8 AFAEADAC\n",
                                         "\t0x0010  B3B2B1B0 00000000 00000000 00000000\n"};
  ASSERT_GE(lines.size(), dump.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), dump);

  // With the dumps off, only the messages.
  hw()->debug_mask = 0;
  EXPECT_EQ(Send(kOpcode), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"AQTX: Command completed with error 0x2.\n"});
}

void CountCompletion(lan40g_hw* hw, lan40g_aq_descriptor* desc) {
  // The context's port byte stands in for the test's record: each call adds
  // the completed command's parameter byte.
  hw->port = static_cast<std::uint8_t>(hw->port + lan40g_desc_get8(desc, LAN40G_AQ_PARAM0));
}

TEST_F(Lan40gAdminQueue, ThirtyOneDeferredCommandsFillTheRingAndAreReclaimedWithTheirCallbacks) {
  StartAdminQueue();
  lan40g_aq_send_options deferred{.callback = CountCompletion, .async = 1, .postpone = 1};
  for (int i = 0; i < 31; ++i) {
    lan40g_aq_descriptor desc;
    lan40g_fill_default_descriptor(&desc, kOpcode);
    lan40g_desc_put8(&desc, LAN40G_AQ_PARAM0, 1);
    ASSERT_EQ(lan40g_send_admin_command(hw(), &desc, nullptr, 0, &deferred), LAN40G_SUCCESS) << i;
  }
  EXPECT_EQ(Send(kOpcode, &deferred), LAN40G_ERR_ADMIN_QUEUE_FULL);
  EXPECT_TRUE(Has(TakeTrace(), "AQTX: Error queue is full.\n"));
  EXPECT_EQ(hw()->port, 0u) << "nothing reclaimed yet";

  // The tail rung: the firmware answers all 31; the next send reclaims
  // them, each callback once.
  lan40g_wr32(hw(), hw()->asq.tail, hw()->asq.next_to_use);
  EXPECT_EQ(lan40g_clean_send_queue(hw()), 31u);
  EXPECT_EQ(hw()->port, 31u);
  EXPECT_EQ(hw()->asq.next_to_clean, hw()->asq.next_to_use);
  EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(hw()->port, 31u) << "a reclaimed slot's callback is not called again";
}

TEST_F(Lan40gAdminQueue, WaitStepFollowsTheDeviceId) {
  StartAdminQueue();  // the version answered before the silence
  struct Case {
    std::uint16_t device_id;
    std::uint64_t head_reads;  // the wait's 20 ms in steps, plus the reclaim's and the last
  };
  queue().faults.writeback_never = true;
  for (const Case c : {Case{0x5900, 2000 + 2}, Case{0x5909, 2000 + 2}, Case{0x590A, 20 + 2}, Case{0x590B, 20 + 2}}) {
    SCOPED_TRACE(c.device_id);
    hw()->device_id = c.device_id;
    const std::uint64_t start = Microseconds();
    const std::uint64_t reads = window().reads;
    EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_TIMEOUT);
    EXPECT_EQ(window().reads - reads, c.head_reads);
    // The waits, and the accesses' own time (under a microsecond each).
    EXPECT_GE(SentFrom(start), 10000u + 20000u);
    EXPECT_LT(SentFrom(start), 10000u + 20000u + c.head_reads);
  }
}

TEST_F(Lan40gAdminQueue, SilentFirmwareTimesOutOnceAtFullLengthAndTheRingGoesOn) {
  StartAdminQueue();
  lan40g_polls.asq_timeout_us = polls_.saved().asq_timeout_us;
  hw()->device_id = 0x590A;  // steps of 1 ms: the minute in 60,000 polls
  queue().faults.writeback_never = true;
  const std::uint16_t slot = hw()->asq.next_to_use;
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_TIMEOUT);
  EXPECT_GE(SentFrom(start), 10000u + 60000000u);
  EXPECT_LT(SentFrom(start), 10000u + 60000000u + 60000u) << "60,000 polls, a microsecond at most each";
  EXPECT_TRUE(Has(TakeTrace(), "AQTX: Writeback timeout.\n"));
  EXPECT_EQ(hw()->asq.next_to_clean, slot) << "the command keeps its slot";

  // The firmware answers again: the next command completes and both slots
  // are reclaimed.
  queue().faults.writeback_never = false;
  lan40g_polls.asq_timeout_us = 20000;
  EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(lan40g_clean_send_queue(hw()), 31u);
  EXPECT_EQ(hw()->asq.next_to_clean, slot + 2u);
}

TEST_F(Lan40gAdminQueue, LateWriteBackIsReclaimedWithItsCallback) {
  StartAdminQueue();
  queue().writeback_us = 25000;  // after the 20-ms wait
  lan40g_aq_send_options options{.callback = CountCompletion};
  lan40g_aq_descriptor desc;
  lan40g_fill_default_descriptor(&desc, kOpcode);
  lan40g_desc_put8(&desc, LAN40G_AQ_PARAM0, 5);
  EXPECT_EQ(lan40g_send_admin_command(hw(), &desc, nullptr, 0, &options), LAN40G_ERR_ADMIN_QUEUE_TIMEOUT);
  EXPECT_EQ(hw()->port, 0u);
  queue().writeback_us = 0;
  EXPECT_EQ(Send(), LAN40G_ERR_ADMIN_QUEUE_ERROR) << "the late answer came during this send's 10 ms";
  EXPECT_EQ(hw()->port, 0u) << "reclaimed at the next reclaim, not before";
  EXPECT_EQ(lan40g_clean_send_queue(hw()), 31u);
  EXPECT_EQ(hw()->port, 5u);
}

TEST_F(Lan40gAdminQueue, LyingSendHeadEndsTheWaitAndReclaimsNothing) {
  StartAdminQueue();
  queue().faults.writeback_never = true;
  lan40g_aq_send_options options{.callback = CountCompletion};
  // Past next to use (a walk there would reach the slot the command being
  // sent has just written its callback into), past the ring, nowhere.
  const std::uint32_t heads[] = {20u, 32u, 40u, 0xFFFFFFFFu};
  for (const std::uint32_t head : heads) {
    SCOPED_TRACE(head);
    SetRegister(kPrimaryQueue.send_head, head);
    const std::uint16_t clean = hw()->asq.next_to_clean;
    lan40g_aq_descriptor desc;
    lan40g_fill_default_descriptor(&desc, kOpcode);
    lan40g_desc_put8(&desc, LAN40G_AQ_PARAM0, 1);
    EXPECT_EQ(lan40g_send_admin_command(hw(), &desc, nullptr, 0, &options), LAN40G_ERR_ADMIN_QUEUE_TIMEOUT);
    EXPECT_EQ(hw()->asq.next_to_clean, clean);
    EXPECT_EQ(hw()->port, 0u) << "no callback on a head the ring cannot have";
  }
  // A true head again: the commands are reclaimed, each callback once.
  SetRegister(kPrimaryQueue.send_head, hw()->asq.next_to_use);
  EXPECT_EQ(lan40g_clean_send_queue(hw()), 31u);
  EXPECT_EQ(hw()->port, std::size(heads));
}

// ---- receiving ----

TEST_F(Lan40gAdminQueue, EventsAreReadRearmedAndCounted) {
  StartAdminQueue();
  std::array<std::uint8_t, 64> room{};
  lan40g_aq_event event{.desc = {}, .msg_len = 64, .msg_buf = room.data()};
  std::uint16_t pending = 99;
  EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, &pending), LAN40G_ERR_ADMIN_QUEUE_NO_WORK);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(Has(TakeTrace(), "AQRX: Queue is empty.\n"));

  const std::vector<std::uint8_t> first = {1, 2, 3, 4, 5};
  ASSERT_TRUE(queue().PostEvent(0x0703, 0, first));
  ASSERT_TRUE(queue().PostEvent(0x0704, 0, first));
  EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, &pending), LAN40G_SUCCESS);
  EXPECT_EQ(event.desc.opcode, 0x0703u);
  EXPECT_EQ(event.msg_len, 5u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), room.begin()));
  EXPECT_EQ(pending, 1u);
  EXPECT_EQ(Register(kPrimaryQueue.receive_tail), 0u) << "slot 0 lent again";

  // An event with the error flag: consumed and its slot re-armed, the
  // caller's event left as it was.
  queue().faults.event_error = true;
  ASSERT_TRUE(queue().PostEvent(0x0705, 0x0009, first));
  event.msg_len = 64;
  event.desc.opcode = 0;
  EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, &pending), LAN40G_SUCCESS) << "the one before it";
  EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, &pending), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(hw()->arq_last_status, 9u);
  EXPECT_EQ(event.desc.opcode, 0x0704u);
  EXPECT_EQ(pending, 0u);
  EXPECT_TRUE(Has(TakeTrace(), "AQRX: Event received with error 0x9.\n"));
  EXPECT_EQ(Register(kPrimaryQueue.receive_tail), 2u);
  lan40g_aq_descriptor slot;
  HwlCopyFromMappedMemory(&slot, hw()->arq.ring.va + 2 * 32, 32);
  EXPECT_EQ(slot.datalen, 4096u);
  EXPECT_EQ(lan40g_desc_get32(&slot, LAN40G_AQ_ADDR_LOW), static_cast<std::uint32_t>(hw()->arq.buffers[2].pa));
  EXPECT_EQ(hw()->arq.next_to_clean, 3u);
}

TEST_F(Lan40gAdminQueue, LongEventsAreCutToTheRoomAndTheSlot) {
  StartAdminQueue();
  struct Case {
    std::size_t bytes;                   // the event's
    std::optional<std::uint16_t> claim;  // the length its descriptor claims
    std::uint16_t room;
    std::uint16_t copied;
  };
  const Case cases[] = {
      {100, std::nullopt, 40, 40},   // longer than the caller's room
      {100, std::nullopt, 200, 100},
      {4096, 0xFFFF, 8192, 4096},    // claims more than the slot holds
      {16, 0x2000, 0xFFFF, 4096},
      {16, 0, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, room " << c.room);
    queue().faults.event_datalen = c.claim;
    std::vector<std::uint8_t> bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(queue().PostEvent(0x0703, 0, bytes));
    // The caller's buffer is exactly its room, with a guard after it.
    std::vector<std::uint8_t> room(c.room + 16u, 0xCC);
    lan40g_aq_event event{.desc = {}, .msg_len = c.room, .msg_buf = room.data()};
    EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, nullptr), LAN40G_SUCCESS);
    EXPECT_EQ(event.msg_len, c.copied);
    const std::size_t real = std::min<std::size_t>(c.copied, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(real), room.begin()));
    EXPECT_TRUE(std::all_of(room.begin() + c.copied, room.end(), [](std::uint8_t b) { return b == 0xCC; }));
  }
}

TEST_F(Lan40gAdminQueue, LyingReceiveHeadHoldsNoEvent) {
  StartAdminQueue();
  lan40g_aq_event event{.desc = {}, .msg_len = 0, .msg_buf = nullptr};
  for (const std::uint32_t head : {32u, 0x3FFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(head);
    SetRegister(kPrimaryQueue.receive_head, head);
    std::uint16_t pending = 99;
    EXPECT_EQ(lan40g_receive_admin_event(hw(), &event, &pending), LAN40G_ERR_ADMIN_QUEUE_NO_WORK);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(hw()->arq.next_to_clean, 0u);
  }
  SetRegister(kPrimaryQueue.receive_head, 0);
}

}  // namespace
}  // namespace lan40g_test
