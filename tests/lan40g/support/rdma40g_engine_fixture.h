// The fixture of the RDMA engine's shared-code tests: the 40-gigabit
// context fixture's machine, model (with its protocol engine) and mapped
// register window, with the engine's registers (control QP, arm,
// acknowledge, repost, segment descriptors, doorbell mode) held in a
// register file of the fixture's own where the test plays the engine: it
// sets done, tail and error codes and writes completion and event entries
// into DMA memory. UseEngine() hands the registers back to the model, whose
// engine then answers (the road a bring-up takes). An `rdma40g_device` is
// initialised on the context (doorbell mode 1, PF, function id 0, FPM query
// and commit buffers). No adapter is opened. At the end of every test the
// DMA memory the fixture gave is freed and nothing is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/rdma40g/rdma40g.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/lan40g/lan40g_pe.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {

// A DMA block: the host's address, the device's.
struct Rdma40gDma {
  HWL_DEVICE_ADDRESS va = 0;
  std::uint64_t pa = 0;
  std::uint32_t size = 0;
};

// What the engine writes into a control CQ entry.
struct Rdma40gCompletion {
  std::uint32_t wqe_index = 0;
  std::uint32_t op_ret_val = 0;
  bool error = false;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint64_t cqp = 0;  // the record the entry names: 0 for the fixture's CQP
};

class Rdma40gEngineTest : public Lan40gContextTest {
 protected:
  static constexpr std::uint32_t kFpmBufferBytes = 128;
  static constexpr std::uint32_t kVfInstances = 4;  // per-VF register instances the file holds
  static constexpr std::uint32_t kHmcFunctions = 47;

  // The engine's registers routed to the fixture's file, doorbell mode 1
  // set, the FPM buffers allocated, the device initialised.
  void SetUp() override;
  // Frees what the fixture gave and checks no DMA block is left.
  void TearDown() override;

  rdma40g_device* device() { return device_.get(); }
  // From now on the registers are the model's and its engine answers:
  // Register, SetRegister and TakeWrites reach the model's file.
  void UseEngine();
  sim::Lan40gPe& engine() { return *nic().pe(); }

  // ---- registers: the engine's side (no behaviour, no log) ----
  std::uint32_t Register(std::uint32_t offset) const { return static_cast<std::uint32_t>(registers_->Value(offset)); }
  void SetRegister(std::uint32_t offset, std::uint32_t value) { registers_->Set(offset, value); }
  sim::RegisterFile& registers() { return *registers_; }
  // The software writes since the last call, in order: {offset, value}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> TakeWrites();
  // Reads of `offset` since the last TakeWrites/ClearLog.
  std::size_t ReadsOf(std::uint32_t offset) const;
  void ClearLog() { registers_->log.clear(); }

  // ---- DMA memory: allocated through the shared code's OS layer, zeroed,
  // freed at the end ----
  Rdma40gDma AllocateDma(std::uint32_t bytes, std::uint32_t alignment = 64);
  // Bytes of DMA memory as the device sees them, by physical address.
  std::uint64_t ReadQword(std::uint64_t pa) { return machine_.memory.Read(pa, 8); }
  void WriteQword(std::uint64_t pa, std::uint64_t value) { machine_.memory.Write(pa, value, 8); }

  // ---- the control QP and control CQ, set up as a bring-up sets them ----
  // A CQP of `size` slots initialised (not created) on the device.
  rdma40g_cqp* InitCqp(std::uint32_t size = 4);
  // InitCqp and created with the done register already set.
  rdma40g_cqp* StartCqp(std::uint32_t size = 4);
  // A control CQ of `entries` 32-byte entries initialised on the device.
  rdma40g_cq* InitCcq(std::uint32_t entries = 4);
  rdma40g_cqp* cqp() { return &cqp_; }
  rdma40g_cq* ccq() { return &ccq_; }
  const Rdma40gDma& sq() const { return sq_; }
  const Rdma40gDma& ccq_ring() const { return ccq_ring_; }
  const Rdma40gDma& shadow() const { return shadow_; }
  // The CQP's WQE in `slot`, quadword at byte `offset`.
  std::uint64_t WqeQword(std::uint32_t slot, std::uint32_t offset) { return ReadQword(sq_.pa + 64 * slot + offset); }
  // The engine's completion of a command in CCQ entry `slot`, with `valid`.
  void WriteCompletion(std::uint32_t slot, std::uint8_t valid, const Rdma40gCompletion& completion);

 private:
  std::unique_ptr<sim::RegisterFile> file_;
  sim::RegisterFile* registers_ = nullptr;  // the fixture's file, or the model's
  test::RegisterWindow model_window_;
  std::unique_ptr<rdma40g_device> device_;
  std::vector<lan40g_dma_block> blocks_;
  rdma40g_cqp cqp_{};
  rdma40g_cq ccq_{};
  std::vector<std::uint64_t> scratch_;
  Rdma40gDma sq_;
  Rdma40gDma host_context_;
  Rdma40gDma ccq_ring_;
  Rdma40gDma shadow_;
};

}  // namespace lan40g_test
