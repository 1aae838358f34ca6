#include "support/rdma40g_engine_fixture.h"

#include <algorithm>

#include "shared/lan40g/lan40g_osdep.h"

namespace lan40g_test {

namespace {

constexpr std::uint32_t kFileBytes = 0x400000;
constexpr std::uint32_t kDoorbellMode1 = 0x10;  // bits 4-5

// The engine's registers: plain dwords the test plays the engine on.
std::vector<sim::Register> EngineRegisters(std::uint32_t vf_instances, std::uint32_t hmc_functions) {
  std::vector<sim::Register> rows;
  const auto add = [&rows](const char* name, std::uint32_t offset, std::uint64_t reset = 0) {
    rows.push_back({.name = name, .offset = offset, .width = 4, .reset = reset});
  };
  add("doorbell mode", RDMA40G_DOORBELL_MODE_REGISTER, kDoorbellMode1);
  add("cqp address high", RDMA40G_CQPADDRHIGH);
  add("cqp address low", RDMA40G_CQPADDRLOW);
  add("cqp done", RDMA40G_CCQPSTATUS);
  add("cqp doorbell", RDMA40G_CQPDB);
  add("cqp tail", RDMA40G_CQPTAIL);
  add("cqp error codes", RDMA40G_CQPERRCODES);
  add("cq arm", RDMA40G_CQARM);
  add("cq acknowledge", RDMA40G_CQACK);
  add("aeq repost", RDMA40G_AEQALLOC);
  for (std::uint32_t i = 0; i < vf_instances; ++i) {
    add("vf cqp address high", RDMA40G_VF_CQPADDRHIGH + 4 * i);
    add("vf cqp address low", RDMA40G_VF_CQPADDRLOW + 4 * i);
    add("vf cqp done", RDMA40G_VF_CCQPSTATUS + 4 * i);
    add("vf cqp doorbell", RDMA40G_VF_CQPDB + 4 * i);
    add("vf cqp tail", RDMA40G_VF_CQPTAIL + 4 * i);
    add("vf cq arm", RDMA40G_VF_CQARM + 4 * i);
    add("vf cq acknowledge", RDMA40G_VF_CQACK + 4 * i);
    add("vf aeq repost", RDMA40G_VF_AEQALLOC + 4 * i);
  }
  // Segment descriptors: the PF's and every function's.
  for (const std::uint32_t offset : {0xC0000u, 0xC0100u, 0xC0200u, 0xC0300u}) add("pf hmc", offset);
  for (std::uint32_t n = 0; n < hmc_functions; ++n) {
    for (const std::uint32_t offset : {0xC7FC0u, 0xC80C0u, 0xC81C0u, 0xC82C0u}) add("function hmc", offset + 4 * n);
  }
  std::sort(rows.begin(), rows.end(),
            [](const sim::Register& a, const sim::Register& b) { return a.offset < b.offset; });
  return rows;
}

}  // namespace

void Rdma40gEngineTest::SetUp() {
  pe_settings_ = sim::Lan40gPeSettings{};
  Lan40gContextTest::SetUp();
  if (HasFatalFailure()) return;
  const std::vector<sim::Register> rows = EngineRegisters(kVfInstances, kHmcFunctions);
  file_ = std::make_unique<sim::RegisterFile>(machine_.clock, kFileBytes, rows);
  registers_ = file_.get();
  model_window_ = window();
  window() = test::RegisterWindow(*file_);

  device_ = std::make_unique<rdma40g_device>();
  const Rdma40gDma query = AllocateDma(kFpmBufferBytes);
  const Rdma40gDma commit = AllocateDma(kFpmBufferBytes);
  rdma40g_device_init_info info{};
  info.fpm_query_buf_pa = query.pa;
  info.fpm_commit_buf_pa = commit.pa;
  info.fpm_query_buf = query.va;
  info.fpm_commit_buf = commit.va;
  info.hw = hw();
  info.bar0 = static_cast<std::uint32_t>(hw()->hw_addr);
  info.hmc_fn_id = 0;
  info.is_pf = 1;
  ASSERT_EQ(rdma40g_device_init(device(), &info), RDMA40G_SUCCESS);
  ClearLog();
  TakeTrace();
}

void Rdma40gEngineTest::TearDown() {
  for (lan40g_dma_block& block : blocks_) EXPECT_EQ(lan40g_free_dma_memory(hw(), &block), LAN40G_SUCCESS);
  blocks_.clear();
  EXPECT_EQ(machine_.dma.live(), 0u);
  if (file_ != nullptr) window() = model_window_;
  Lan40gContextTest::TearDown();
}

void Rdma40gEngineTest::UseEngine() {
  window() = model_window_;
  registers_ = &nic().registers;
  registers_->log.logging = true;
  engine().log.logging = true;
  ClearLog();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Rdma40gEngineTest::TakeWrites() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
  for (const sim::RegisterAccess& access : registers_->log) {
    if (access.write) writes.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
  }
  ClearLog();
  return writes;
}

std::size_t Rdma40gEngineTest::ReadsOf(std::uint32_t offset) const {
  return static_cast<std::size_t>(
      std::count_if(registers_->log.begin(), registers_->log.end(),
                    [offset](const auto& access) { return !access.write && access.offset == offset; }));
}

Rdma40gDma Rdma40gEngineTest::AllocateDma(std::uint32_t bytes, std::uint32_t alignment) {
  lan40g_dma_block block{};
  EXPECT_EQ(lan40g_alloc_dma_memory(hw(), &block, 0, bytes, alignment), LAN40G_SUCCESS);
  if (block.va == 0) return {};
  HwlFillMappedMemory(block.va, 0, bytes);
  blocks_.push_back(block);
  return {.va = block.va, .pa = block.pa, .size = bytes};
}

rdma40g_cqp* Rdma40gEngineTest::InitCqp(std::uint32_t size) {
  sq_ = AllocateDma(64 * size, 4096);
  host_context_ = AllocateDma(64);
  scratch_.assign(size, 0);
  rdma40g_cqp_init_info info{};
  info.host_ctx_pa = host_context_.pa;
  info.sq_pa = sq_.pa;
  info.device = device();
  info.sq_base = sq_.va;
  info.host_ctx = host_context_.va;
  info.scratch_array = scratch_.data();
  info.sq_size = size;
  EXPECT_EQ(rdma40g_cqp_init(&cqp_, &info), RDMA40G_SUCCESS);
  return &cqp_;
}

rdma40g_cqp* Rdma40gEngineTest::StartCqp(std::uint32_t size) {
  InitCqp(size);
  SetRegister(RDMA40G_CCQPSTATUS, 1);
  EXPECT_EQ(rdma40g_cqp_create(&cqp_, nullptr, nullptr), RDMA40G_SUCCESS);
  ClearLog();
  return &cqp_;
}

rdma40g_cq* Rdma40gEngineTest::InitCcq(std::uint32_t entries) {
  ccq_ring_ = AllocateDma(32 * entries, 256);
  shadow_ = AllocateDma(64);
  rdma40g_ccq_init_info info{};
  info.cq_pa = ccq_ring_.pa;
  info.shadow_area_pa = shadow_.pa;
  info.device = device();
  info.cq_base = ccq_ring_.va;
  info.shadow_area = shadow_.va;
  info.num_elem = entries;
  EXPECT_EQ(rdma40g_ccq_init(&ccq_, &info), RDMA40G_SUCCESS);
  return &ccq_;
}

void Rdma40gEngineTest::WriteCompletion(std::uint32_t slot, std::uint8_t valid, const Rdma40gCompletion& completion) {
  const std::uint64_t entry = ccq_ring_.pa + 32 * slot;
  WriteQword(entry + 8, completion.cqp != 0 ? completion.cqp : reinterpret_cast<std::uintptr_t>(&cqp_));
  WriteQword(entry + 16, completion.op_ret_val);
  WriteQword(entry + 24, std::uint64_t{completion.minor} | std::uint64_t{completion.major} << 16 |
                             std::uint64_t{completion.wqe_index & 0x3FFF} << 32 |
                             std::uint64_t{completion.error ? 1u : 0u} << 55 | std::uint64_t{valid & 1u} << 63);
}

}  // namespace lan40g_test
