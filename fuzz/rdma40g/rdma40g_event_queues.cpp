// The RDMA engine's shared code against an engine that writes anything.
// The first byte chooses the mode: bit 0 clear, the queues (below); set,
// the FPM answers (their own function, further down).
//
// Queues mode: a device (PF, or VF when bit 7 of the sizes byte is set),
// its control QP created, its control CQ, one CEQ and the AEQ initialised,
// each ring alone in a DMA block of its exact size, on registers the target
// keeps. Input: the mode byte; the sizes byte (bits 0-2 the CQP's slots, 4
// << (value mod 5); bits 3-5 the control CQ's entries, 1 << value; bit 6
// 64-byte control CQ entries; bit 7 a VF device, VF index 3); the event
// byte (bits 0-3 the CEQ's entries, 1 << (value mod 8); bits 4-7 the AEQ's
// likewise); the CEQ's id; then steps of an operation byte (modulo 9) and
// its operands:
//   0 a no-op command: scratch byte, post byte (bit 0);
//   1 the engine writes a control CQ entry: slot byte, flags byte (bit 0
//     valid, bit 1 error, bits 2-3 what quadword 8 names: the device's CQP,
//     a copy of it that carries every signature, or the next 8 bytes
//     raw), WQE index (2), return value (4), error codes (4);
//   2 a completion taken (rdma40g_ccq_get_cqe_info);
//   3 the engine writes a CEQ entry: slot byte, flags byte (bit 0 valid,
//     bits 1-2 what it names: the control CQ, a CQ the device made, a copy
//     of the control CQ, or the next 8 bytes raw);
//   4 a CEQ entry taken (rdma40g_process_ceq);
//   5 the engine writes an AEQ entry: slot byte, then 16 bytes;
//   6 an AEQ entry taken (rdma40g_get_next_aeqe);
//   7 the control CQ armed: the shadow area's arm word from the next 8 bytes;
//   8 AEQ entries given back: count (2).
// Every status is its routine's; heads, tails and polarities stay inside
// their rings; a completion names the device's CQP and carries the scratch
// value of its slot; a CEQ entry yields the control CQ, the CQ the device
// made or none; no record the device did not make is read or written (the
// copies keep their bytes; an address an entry names is never followed:
// the machine ends the run on an access outside every DMA block); the
// registers written are the device's own instances; nothing is left after
// the input. One machine and one adapter record serve the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_driver_connection.h"
#include "lan40g/lan40g_context.h"
#include "hwl_status.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "shared/rdma40g/rdma40g.h"
#include "shared/rdma40g/rdma40g_hmc.h"
#include "shared/rdma40g/rdma40g_pble.h"
#include "sim/hardware/dma.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 4;
constexpr std::uint32_t kDoorbellMode1 = 0x10;
constexpr std::uint32_t kVfIndex = 3;
constexpr std::uint32_t kBar0 = 0xF0000000;  // stored only: registers go through the target's entries

// The engine's registers: what software wrote, and what it may write.
struct Registers {
  std::map<std::uint32_t, std::uint32_t> values;
  std::set<std::uint32_t> writable;
  void (*on_write)(std::uint32_t offset, std::uint32_t value) = nullptr;  // the engine's answer to a write
};
Registers* gRegisters = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  const auto found = gRegisters->values.find(offset);
  *value = found != gRegisters->values.end() ? found->second : 0;
  return HWL_SUCCESS;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Check(gRegisters->writable.count(offset) != 0, "a register the device does not own is written");
  gRegisters->values[offset] = value;
  if (gRegisters->on_write != nullptr) gRegisters->on_write(offset, value);
  return HWL_SUCCESS;
}

using Blocks = fuzz::DmaBlocks;

HWL_DEVICE_ADDRESS Va(const sim::DmaBlock& block) { return reinterpret_cast<std::uintptr_t>(block.host); }

std::uint64_t Bytes8(fuzz::Stream& in) {
  const std::uint64_t low = in.Word();
  return low | std::uint64_t{in.Word()} << 32;
}

void Put8(const sim::DmaBlock& block, std::size_t offset, std::uint64_t value) {
  if (offset + 8 > block.size) return;
  for (int i = 0; i < 8; ++i)
    static_cast<std::uint8_t*>(block.host)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool IsStatus(rdma40g_status status, std::initializer_list<rdma40g_status> allowed) {
  for (const rdma40g_status one : allowed) {
    if (status == one) return true;
  }
  return false;
}

// Everything one input's queues stand on.
struct Bench {
  rdma40g_device device{};
  rdma40g_cqp cqp{};
  rdma40g_cq ccq{};
  rdma40g_cq made{};  // a CQ on the device's list
  rdma40g_ceq ceq{};
  rdma40g_aeq aeq{};
  rdma40g_cqp forged_cqp{};
  rdma40g_cq forged_cq{};
  std::vector<std::uint64_t> scratch;
  std::uint32_t ccq_stride = 32;
};

void CheckRings(const Bench& b) {
  Check(b.cqp.head < b.cqp.sq_size && b.cqp.tail < b.cqp.ring_size && b.cqp.polarity <= 1, "the CQP's ring");
  const rdma40g_cq_uk& uk = b.ccq.cq_uk;
  Check(uk.head < uk.size && uk.tail < uk.size && uk.polarity <= 1, "the control CQ's ring");
  Check(b.ceq.head < b.ceq.ring_size && b.ceq.polarity <= 1, "the CEQ's ring");
  Check(b.aeq.head < b.aeq.ring_size && b.aeq.polarity <= 1, "the AEQ's ring");
}

void RunQueues(fuzz::MachineForRun& run, lan40g_hw* hw, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t sizes = data[1];
  const std::uint8_t events = data[2];
  const std::uint32_t ceq_id = data[3];
  const std::uint32_t sq_size = 4u << ((sizes & 0x7) % 5);
  const std::uint32_t ccq_entries = 1u << ((sizes >> 3) & 0x7);
  const bool large_cqe = (sizes & 0x40) != 0;
  const bool vf = (sizes & 0x80) != 0;
  const std::uint32_t ceq_entries = 1u << ((events & 0xF) % 8);
  const std::uint32_t aeq_entries = 1u << ((events >> 4) % 8);

  Registers registers;
  gRegisters = &registers;
  registers.values[RDMA40G_DOORBELL_MODE_REGISTER] = kDoorbellMode1;
  const auto instance = [vf](std::uint32_t pf, std::uint32_t vf_base) { return vf ? vf_base + 4 * kVfIndex : pf; };
  registers.values[instance(RDMA40G_CCQPSTATUS, RDMA40G_VF_CCQPSTATUS)] = 1;
  for (const auto& [pf, vf_base] : {std::pair{RDMA40G_CQPADDRHIGH, RDMA40G_VF_CQPADDRHIGH},
                                    {RDMA40G_CQPADDRLOW, RDMA40G_VF_CQPADDRLOW},
                                    {RDMA40G_CQPDB, RDMA40G_VF_CQPDB},
                                    {RDMA40G_CQARM, RDMA40G_VF_CQARM},
                                    {RDMA40G_CQACK, RDMA40G_VF_CQACK},
                                    {RDMA40G_AEQALLOC, RDMA40G_VF_AEQALLOC}}) {
    registers.writable.insert(instance(pf, vf_base));
  }

  Blocks blocks(run.machine, 4096);
  auto bench = std::make_unique<Bench>();
  Bench& b = *bench;
  rdma40g_device_init_info device_info{};
  device_info.hw = hw;
  device_info.bar0 = kBar0;
  device_info.is_pf = vf ? 0 : 1;
  Check(rdma40g_device_init(&b.device, &device_info) == RDMA40G_SUCCESS, "the device does not initialise");
  b.device.vf_index = vf ? kVfIndex : 0;

  const sim::DmaBlock sq = blocks.Take(64 * sq_size);
  const sim::DmaBlock host_context = blocks.Take(64);
  b.scratch.assign(sq_size, 0);
  rdma40g_cqp_init_info cqp_info{};
  cqp_info.host_ctx_pa = host_context.physical;
  cqp_info.sq_pa = sq.physical;
  cqp_info.device = &b.device;
  cqp_info.sq_base = Va(sq);
  cqp_info.host_ctx = Va(host_context);
  cqp_info.scratch_array = b.scratch.data();
  cqp_info.sq_size = sq_size;
  Check(rdma40g_cqp_init(&b.cqp, &cqp_info) == RDMA40G_SUCCESS, "the CQP does not initialise");
  Check(rdma40g_cqp_create(&b.cqp, nullptr, nullptr) == RDMA40G_SUCCESS, "the CQP does not come up");

  b.ccq_stride = large_cqe ? 64 : 32;
  const sim::DmaBlock ccq_ring = blocks.Take(b.ccq_stride * ccq_entries);
  const sim::DmaBlock shadow = blocks.Take(64);
  rdma40g_ccq_init_info ccq_info{};
  ccq_info.cq_pa = ccq_ring.physical;
  ccq_info.shadow_area_pa = shadow.physical;
  ccq_info.device = &b.device;
  ccq_info.cq_base = Va(ccq_ring);
  ccq_info.shadow_area = Va(shadow);
  ccq_info.num_elem = ccq_entries;
  ccq_info.avoid_mem_cflct = large_cqe ? 1 : 0;
  Check(rdma40g_ccq_init(&b.ccq, &ccq_info) == RDMA40G_SUCCESS, "the control CQ does not initialise");
  b.made = b.ccq;
  b.made.cq_uk.cq_id = 0x777;
  b.made.cq_type = RDMA40G_CQ_TYPE_IO;
  rdma40g_device_add_cq(&b.device, &b.made);

  const sim::DmaBlock ceq_ring = blocks.Take(8 * ceq_entries);
  rdma40g_ceq_init_info ceq_info{};
  ceq_info.ceqe_pa = ceq_ring.physical;
  ceq_info.device = &b.device;
  ceq_info.ceqe_base = Va(ceq_ring);
  ceq_info.elem_cnt = ceq_entries;
  ceq_info.ceq_id = ceq_id;
  Check(rdma40g_ceq_init(&b.ceq, &ceq_info) == RDMA40G_SUCCESS, "the CEQ does not initialise");

  const sim::DmaBlock aeq_ring = blocks.Take(16 * aeq_entries);
  rdma40g_aeq_init_info aeq_info{};
  aeq_info.aeq_elem_pa = aeq_ring.physical;
  aeq_info.device = &b.device;
  aeq_info.aeqe_base = Va(aeq_ring);
  aeq_info.elem_cnt = aeq_entries;
  Check(rdma40g_aeq_init(&b.aeq, &aeq_info) == RDMA40G_SUCCESS, "the AEQ does not initialise");

  // Copies that carry every signature but that the device never made.
  b.forged_cqp = b.cqp;
  b.forged_cq = b.ccq;
  const rdma40g_cqp kept_cqp = b.forged_cqp;
  const rdma40g_cq kept_cq = b.forged_cq;

  fuzz::Stream in(data + kHeader, size - kHeader);
  while (in.more()) {
    switch (in.Byte() % 9) {
      case 0: {
        const std::uint8_t scratch = in.Byte();
        const std::uint8_t post = in.Byte() & 1;
        const std::uint32_t slot = b.cqp.head;
        const rdma40g_status status = rdma40g_cqp_nop(&b.cqp, scratch, post);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_RING_FULL}), "nop: the status");
        if (status == RDMA40G_SUCCESS) Check(b.scratch[slot] == scratch, "nop: the scratch value");
        break;
      }
      case 1: {
        const std::uint32_t slot = in.Byte() % ccq_entries;
        const std::uint8_t flags = in.Byte();
        std::uint64_t named = reinterpret_cast<std::uintptr_t>(&b.cqp);
        if (((flags >> 2) & 3) == 1) named = reinterpret_cast<std::uintptr_t>(&b.forged_cqp);
        if (((flags >> 2) & 3) >= 2) named = Bytes8(in);
        const std::uint64_t index = in.Half();
        const std::uint64_t value = in.Word();
        const std::uint64_t codes = in.Word();
        const std::size_t at = slot * b.ccq_stride;
        Put8(ccq_ring, at + 8, named);
        Put8(ccq_ring, at + 16, value);
        Put8(ccq_ring, at + 24,
             codes | (index & 0x3FFF) << 32 | std::uint64_t{(flags >> 1) & 1u} << 55 | std::uint64_t{flags & 1u} << 63);
        break;
      }
      case 2: {
        rdma40g_ccq_cqe_info info{};
        const rdma40g_status status = rdma40g_ccq_get_cqe_info(&b.ccq, &info);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_QUEUE_EMPTY, RDMA40G_ERR_BAD_PTR, RDMA40G_ERR_RING_FULL}),
              "completion: the status");
        if (status == RDMA40G_SUCCESS || status == RDMA40G_ERR_RING_FULL) {
          Check(info.cqp == &b.cqp, "completion: not the device's CQP");
          Check(info.op_code <= 0x3F && info.error <= 1, "completion: fields past their widths");
        }
        break;
      }
      case 3: {
        const std::uint32_t slot = in.Byte() % ceq_entries;
        const std::uint8_t flags = in.Byte();
        std::uint64_t named = 0;
        switch ((flags >> 1) & 3) {
          case 0:
            named = reinterpret_cast<std::uintptr_t>(&b.ccq) >> 1;
            break;
          case 1:
            named = reinterpret_cast<std::uintptr_t>(&b.made) >> 1;
            break;
          case 2:
            named = reinterpret_cast<std::uintptr_t>(&b.forged_cq) >> 1;
            break;
          default:
            named = Bytes8(in);
            break;
        }
        Put8(ceq_ring, 8 * slot, (named & ~(std::uint64_t{1} << 63)) | std::uint64_t{flags & 1u} << 63);
        break;
      }
      case 4: {
        const rdma40g_cq* cq = rdma40g_process_ceq(&b.device, &b.ceq);
        Check(cq == nullptr || cq == &b.ccq || cq == &b.made, "CEQ: a CQ the device did not make");
        break;
      }
      case 5: {
        const std::uint32_t slot = in.Byte() % aeq_entries;
        Put8(aeq_ring, 16 * slot, Bytes8(in));
        Put8(aeq_ring, 16 * slot + 8, Bytes8(in));
        break;
      }
      case 6: {
        rdma40g_aeqe_info info{};
        const rdma40g_status status = rdma40g_get_next_aeqe(&b.aeq, &info);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_QUEUE_EMPTY}), "AEQ: the status");
        Check(info.qp_cq_id <= 0x3FFFF && info.wqe_idx <= 0x3FFF && info.tcp_state <= 0xF && info.iwarp_state <= 0x7 &&
                  info.field61 <= 3 && info.flag33 <= 1,
              "AEQ: fields past their widths");
        break;
      }
      case 7:
        Put8(shadow, 32, Bytes8(in));
        rdma40g_ccq_arm(&b.ccq);
        break;
      default: {
        const std::uint32_t count = in.Half() % 512;
        const rdma40g_status status = rdma40g_repost_aeq_entries(&b.device, count);
        Check(status == (count <= 255 ? RDMA40G_SUCCESS : RDMA40G_ERR_INVALID_SIZE), "repost: the status");
        break;
      }
    }
    CheckRings(b);
  }
  Check(std::memcmp(&b.forged_cqp, &kept_cqp, sizeof kept_cqp) == 0, "the CQP's copy changed");
  Check(std::memcmp(&b.forged_cq, &kept_cq, sizeof kept_cq) == 0, "the CQ's copy changed");
  gRegisters = nullptr;
}

// ---- FPM answers mode (mode 1) ----
// A PF device (function 0) with its control QP created and its cache as the
// shared-code device makes it (15 objects, 8 segments), on registers the
// target keeps; the engine answers each FPM command from the input. Input:
// the mode byte; the segments byte (bits 0-3 the first segment, bit 4: the
// first segment from the next two bytes instead, any 14 bits; bits 5-7 the
// segment count, value mod 6); the engine byte (bits 0-1 how the query is
// answered, bits 2-3 the commit: 0 or 3 answered, 1 with the tail's error
// bit, 2 never; bits 4-5 the CQP's slots, 4 << (value mod 3)); the byte the
// query returns; then for objects 0-4 and 6-14 a size-exponent byte (mod 72:
// 64 and above do not fit) and a maximum count (2); then for each of the 15
// objects a place byte (below 0xC0: laid after the one before, that many
// 512-byte units further; else any base from the next 4 bytes); then steps
// of an operation byte (mod 6) and its operands, once the set-up passed:
//   0 a chunk allocated: row byte (bit 0);
//   1 a chunk freed: row byte, index (2);
//   2 a chunk looked up: row byte, index (2);
//   3 an unnamed object's range created, registered, deleted and cleared:
//     object byte, first (2), count (2), segment type byte (bit 0: direct);
//   4 the next DMA allocations refused: which one byte (mod 5, 0: none);
//   5 DMA blocks above a page refused or allowed: byte (bit 0).
// The set-up answers 0, "Initialization Failed" or "Not enough space";
// every status is its routine's; a chunk handed out is backed, its entries
// inside object 14 and its host bytes inside one DMA block; a segment
// command names a segment of the function's range; an object created and
// deleted again leaves the segments in use as they were; the teardown
// answers 0, leaves no segment in use, none registered with the engine, no
// pool, no DMA block or heap block of its own.
constexpr std::uint32_t kPfSdCommand = 0xC0000;
constexpr std::uint32_t kPfSdLow = 0xC0100;
constexpr std::uint32_t kPfSdHigh = 0xC0200;
constexpr std::uint32_t kPfPdInvalidate = 0xC0300;
constexpr std::uint32_t kSdIndexMask = 0xFFF;
constexpr std::uint32_t kQueryObjects[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr std::uint64_t kSegmentBytes = 0x200000;

// What the engine answers and what it saw.
struct FpmEngine {
  rdma40g_cqp* cqp = nullptr;
  sim::DmaBlock sq{};
  sim::DmaBlock query{};
  sim::DmaBlock commit{};
  std::uint64_t query_answer[16] = {};
  std::uint64_t commit_bases[RDMA40G_HMC_OBJECT_COUNT] = {};  // 512-byte units
  std::uint8_t query_mode = 0;
  std::uint8_t commit_mode = 0;
  std::uint32_t seen = 0;
  std::uint32_t first_sd = 0;
  std::uint32_t sd_limit = 0;
  std::set<std::uint32_t> registered;  // segments the engine holds valid
};
FpmEngine* gEngine = nullptr;

std::uint64_t Get8(const sim::DmaBlock& block, std::size_t offset) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value |= std::uint64_t{static_cast<const std::uint8_t*>(block.host)[offset + i]} << (8 * i);
  return value;
}

// The doorbell: each command handed over is answered as the input says.
void EngineDoorbell(std::uint32_t head) {
  FpmEngine& e = *gEngine;
  while (e.seen != head % e.cqp->sq_size) {
    const auto opcode = static_cast<std::uint8_t>(Get8(e.sq, 64 * e.seen + 24) >> 32 & 0x3F);
    e.seen = (e.seen + 1) % e.cqp->sq_size;
    std::uint8_t mode = 0;
    if (opcode == RDMA40G_CQP_OP_QUERY_FPM_VALUES) {
      mode = e.query_mode;
      for (std::size_t i = 0; i < 16; ++i) Put8(e.query, 8 * i, e.query_answer[i]);
    } else if (opcode == RDMA40G_CQP_OP_COMMIT_FPM_VALUES) {
      mode = e.commit_mode;
      for (std::size_t i = 0; i < RDMA40G_HMC_OBJECT_COUNT; ++i) {
        Put8(e.commit, 8 * i, (Get8(e.commit, 8 * i) & 0xFFFFFFFF) | e.commit_bases[i] << 32);
      }
    }
    if (mode == 2) continue;  // never answered
    std::uint32_t& tail = gRegisters->values[RDMA40G_CQPTAIL];
    tail = ((tail + 1) & RDMA40G_CQPTAIL_MASK) | (mode == 1 ? RDMA40G_CQPTAIL_ERROR : 0);
  }
}

// The segment registers as the engine keeps them: a command names a
// segment of the function's range, valid or cleared.
void EngineSegmentCommand(std::uint32_t command) {
  FpmEngine& e = *gEngine;
  const std::uint32_t sd = command & kSdIndexMask;
  Check(sd >= e.first_sd && sd < e.sd_limit, "a segment outside the function's range is written");
  if ((gRegisters->values[kPfSdLow] & 1) != 0) {
    e.registered.insert(sd);
  } else {
    e.registered.erase(sd);
  }
}

// The bring-up's object counts (APBVT one 8 KB object).
std::uint64_t SetUpBytes(std::uint32_t object, std::uint32_t exponent) {
  if (object == RDMA40G_HMC_IW_APBVT) return 8192;
  const std::uint64_t count = object == RDMA40G_HMC_IW_XF ? 50560 : object == RDMA40G_HMC_IW_PBLE ? 0x80000 : 512;
  const std::uint64_t size = object == RDMA40G_HMC_IW_CQ ? 64 : object == RDMA40G_HMC_IW_PBLE ? 8 : 1;
  if (object == RDMA40G_HMC_IW_CQ || object == RDMA40G_HMC_IW_PBLE) return count * size;
  return exponent >= 40 ? std::uint64_t{1} << 40 : count << exponent;  // past any range this mode gives
}

void CheckChunk(fuzz::MachineForRun& run, const rdma40g_device& device, std::uint32_t row, std::uint32_t index) {
  const rdma40g_pble_row& r = device.pble_info->rows[row];
  Check(index < r.chunk_count, "pool: a chunk past the row");
  const rdma40g_pble_chunk& chunk = r.chunks[index];
  Check(chunk.backed == 1 && chunk.in_use == 1, "pool: a chunk handed out without backing");
  Check(std::uint64_t{chunk.fpm_index} + r.chunk_size <= device.hmc_info->hmc_obj[RDMA40G_HMC_IW_PBLE].cnt,
        "pool: entries past object 14");
  const std::uint64_t bytes = std::uint64_t{r.chunk_size} * RDMA40G_PBLE_SIZE;
  Check(run.machine.dma.PhysicalOf(reinterpret_cast<void*>(static_cast<std::uintptr_t>(chunk.va)), bytes).has_value(),
        "pool: a chunk's bytes outside one DMA block");
}

void RunFpmAnswers(fuzz::MachineForRun& run, lan40g_hw* hw, const std::uint8_t* data, std::size_t size) {
  fuzz::Stream in(data + 1, size - 1);
  const std::uint8_t segments = in.Byte();
  const std::uint8_t behaviour = in.Byte();
  const std::uint8_t tag = in.Byte();
  FpmEngine engine;
  gEngine = &engine;
  engine.first_sd = (segments & 0x10) != 0 ? in.Half() & 0x3FFF : segments & 0xF;
  const std::uint32_t sd_count = ((segments >> 5) & 7) % 6;
  engine.sd_limit = engine.first_sd + sd_count;
  engine.query_mode = behaviour & 3;
  engine.commit_mode = (behaviour >> 2) & 3;
  if (engine.query_mode == 3) engine.query_mode = 0;
  if (engine.commit_mode == 3) engine.commit_mode = 0;
  const std::uint32_t sq_size = 4u << (((behaviour >> 4) & 3) % 3);

  engine.query_answer[0] = std::uint64_t{engine.first_sd} | std::uint64_t{sd_count} << 32;
  std::uint32_t exponents[RDMA40G_HMC_OBJECT_COUNT] = {};
  for (const std::uint32_t object : kQueryObjects) {
    exponents[object] = in.Byte() % 72;
    const std::uint32_t max_count = in.Half();
    engine.query_answer[object < 5 ? object + 1 : object] = max_count | std::uint64_t{exponents[object]} << 32;
  }
  engine.query_answer[15] = tag;
  std::uint64_t at = std::uint64_t{engine.first_sd} * kSegmentBytes / 512;
  for (std::uint32_t object = 0; object < RDMA40G_HMC_OBJECT_COUNT; ++object) {
    const std::uint8_t place = in.Byte();
    if (place < 0xC0) {
      at += place;
      engine.commit_bases[object] = at & 0xFFFFFFFF;
      at += (SetUpBytes(object, exponents[object]) + 511) / 512;
    } else {
      engine.commit_bases[object] = in.Word();
    }
  }

  Registers registers;
  gRegisters = &registers;
  registers.values[RDMA40G_DOORBELL_MODE_REGISTER] = kDoorbellMode1;
  registers.values[RDMA40G_CCQPSTATUS] = 1;
  for (const std::uint32_t offset :
       {RDMA40G_CQPADDRHIGH, RDMA40G_CQPADDRLOW, RDMA40G_CQPDB, kPfSdCommand, kPfSdLow, kPfSdHigh, kPfPdInvalidate}) {
    registers.writable.insert(offset);
  }
  registers.on_write = [](std::uint32_t offset, std::uint32_t value) {
    if (offset == RDMA40G_CQPDB) EngineDoorbell(value);
    if (offset == kPfSdCommand) EngineSegmentCommand(value);
  };

  Blocks blocks(run.machine, 4096);
  rdma40g_device device{};
  engine.query = blocks.Take(128);
  engine.commit = blocks.Take(128);
  rdma40g_device_init_info device_info{};
  device_info.fpm_query_buf_pa = engine.query.physical;
  device_info.fpm_commit_buf_pa = engine.commit.physical;
  device_info.fpm_query_buf = Va(engine.query);
  device_info.fpm_commit_buf = Va(engine.commit);
  device_info.hw = hw;
  device_info.bar0 = kBar0;
  device_info.is_pf = 1;
  Check(rdma40g_device_init(&device, &device_info) == RDMA40G_SUCCESS, "the device does not initialise");

  engine.sq = blocks.Take(64 * sq_size);
  const sim::DmaBlock host_context = blocks.Take(64);
  std::vector<std::uint64_t> scratch(sq_size, 0);
  rdma40g_cqp cqp{};
  rdma40g_cqp_init_info cqp_info{};
  cqp_info.host_ctx_pa = host_context.physical;
  cqp_info.sq_pa = engine.sq.physical;
  cqp_info.device = &device;
  cqp_info.sq_base = Va(engine.sq);
  cqp_info.host_ctx = Va(host_context);
  cqp_info.scratch_array = scratch.data();
  cqp_info.sq_size = sq_size;
  Check(rdma40g_cqp_init(&cqp, &cqp_info) == RDMA40G_SUCCESS, "the CQP does not initialise");
  Check(rdma40g_cqp_create(&cqp, nullptr, nullptr) == RDMA40G_SUCCESS, "the CQP does not come up");
  engine.cqp = &cqp;

  // The cache as the shared-code device makes it.
  lan40g_hmc_info cache{};
  Check(lan40g_alloc_virtual_memory(hw, &cache.hmc_obj_mem, RDMA40G_HMC_OBJECT_COUNT * sizeof(lan40g_hmc_obj_info)) ==
                LAN40G_SUCCESS &&
            lan40g_alloc_virtual_memory(hw, &cache.sd_table, 8 * sizeof(lan40g_hmc_sd_entry)) == LAN40G_SUCCESS,
        "no cache records");
  std::memset(cache.hmc_obj_mem.va, 0, cache.hmc_obj_mem.size);
  std::memset(cache.sd_table.va, 0, cache.sd_table.size);
  cache.hmc_obj = static_cast<lan40g_hmc_obj_info*>(cache.hmc_obj_mem.va);
  cache.sd_entry = static_cast<lan40g_hmc_sd_entry*>(cache.sd_table.va);
  cache.sd_cnt = 8;
  cache.signature = LAN40G_HMC_INFO_SIGNATURE;
  device.hmc_info = &cache;

  const HWL_STATUS setup = rdma40g_allocate_pe_hmc(&device);
  Check(setup == HWL_SUCCESS || setup == HwlStatus(kHwlInitializationFailed) || setup == HwlStatus(kHwlNotEnoughSpace),
        "set-up: the status");
  if (setup != HWL_SUCCESS) {
    Check(device.pble_info == nullptr && cache.sd_in_use == 0 && engine.registered.empty(),
          "set-up: a failure left something");
  }
  constexpr std::uint32_t kUnnamed[] = {0, 2, 6, 11, 12, 13};
  while (setup == HWL_SUCCESS && in.more()) {
    switch (in.Byte() % 6) {
      case 0: {
        const std::uint32_t row = in.Byte() & 1;
        std::uint32_t chunk = 0;
        const rdma40g_status status = rdma40g_pf_hmc_allocate_pble(&device, row, &chunk);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_NO_FREE_PBLE, RDMA40G_ERR_NO_PBLE_BACKING,
                                RDMA40G_ERR_INVALID_SD_INDEX, LAN40G_ERR_NO_MEMORY, LAN40G_ERR_PARAM}),
              "allocate: the status");
        if (status == RDMA40G_SUCCESS) CheckChunk(run, device, row, chunk);
        break;
      }
      case 1: {
        const std::uint32_t row = in.Byte() & 1;
        const std::uint32_t index = in.Half();
        const rdma40g_status status = rdma40g_pfvf_hmc_free_pble(&device, row, index);
        const bool inside = index < device.pble_info->rows[row].chunk_count;
        Check(status == (inside ? RDMA40G_SUCCESS : RDMA40G_ERR_INVALID_PBLE_INDEX), "free: the status");
        break;
      }
      case 2: {
        const std::uint32_t row = in.Byte() & 1;
        const std::uint32_t index = in.Half();
        std::uint64_t va = 0;
        std::uint32_t fpm_index = 0;
        const rdma40g_status first = rdma40g_pf_hmc_pble_get_va(&device, row, index, &va);
        const rdma40g_status second = rdma40g_pf_hmc_pble_get_first_fpm_index(&device, row, index, &fpm_index);
        const bool inside = index < device.pble_info->rows[row].chunk_count;
        Check(first == second && first == (inside ? RDMA40G_SUCCESS : RDMA40G_ERR_INVALID_PBLE_INDEX),
              "look-up: the status");
        if (inside && device.pble_info->rows[row].chunks[index].in_use != 0) CheckChunk(run, device, row, index);
        break;
      }
      case 3: {
        const std::uint32_t object = kUnnamed[in.Byte() % 6];
        const std::uint32_t first = in.Half();
        const std::uint32_t count = in.Half();
        const std::uint32_t type = (in.Byte() & 1) != 0 ? RDMA40G_SD_TYPE_DIRECT : RDMA40G_SD_TYPE_PAGED;
        const std::uint32_t in_use = cache.sd_in_use;
        lan40g_iw_hmc_create_info create{};
        create.hmc_info = &cache;
        create.rsrc_type = object;
        create.start_idx = first;
        create.count = count;
        create.entry_type = type;
        create.is_pf = 1;
        const rdma40g_status made = lan40g_create_iw_hmc_obj(hw, &create);
        Check(IsStatus(made, {RDMA40G_SUCCESS, LAN40G_ERR_HMC_OBJECT_INDEX, LAN40G_ERR_HMC_OBJECT_COUNT,
                              RDMA40G_ERR_INVALID_SD_INDEX, LAN40G_ERR_NO_MEMORY, LAN40G_ERR_PARAM}),
              "create: the status");
        if (made != RDMA40G_SUCCESS) {
          Check(create.add_sd_list.va == nullptr && cache.sd_in_use == in_use, "create: a failure left something");
          break;
        }
        Check(lan40g_hmc_iw_finish_add_sd_reg(hw, &create) == RDMA40G_SUCCESS && create.add_sd_list.va == nullptr,
              "create: the finisher");
        lan40g_iw_hmc_delete_info remove{};
        remove.hmc_info = &cache;
        remove.rsrc_type = object;
        remove.start_idx = first;
        remove.count = count;
        remove.is_pf = 1;
        Check(lan40g_del_iw_hmc_obj(hw, &remove) == RDMA40G_SUCCESS, "delete: the status");
        Check(lan40g_iw_finish_del_sd_reg(hw, &remove) == RDMA40G_SUCCESS && remove.del_sd_list.va == nullptr,
              "delete: the finisher");
        Check(cache.sd_in_use == in_use, "create and delete: the segments in use changed");
        break;
      }
      case 4:
        run.machine.dma.fail_nth = in.Byte() % 5;
        break;
      default:
        if ((in.Byte() & 1) != 0) {
          run.machine.dma.fail_above = 4096;
        } else {
          run.machine.dma.fail_above.reset();
        }
        break;
    }
  }
  run.machine.dma.fail_nth = 0;
  run.machine.dma.fail_above.reset();

  Check(rdma40g_free_pe_hmc(&device) == HWL_SUCCESS, "teardown: the status");
  Check(device.pble_info == nullptr, "teardown: the pool is left");
  Check(cache.sd_in_use == 0, "teardown: a segment is left in use");
  Check(engine.registered.empty(), "teardown: the engine still holds a segment");
  (void)lan40g_free_virtual_memory(hw, &cache.sd_table);
  (void)lan40g_free_virtual_memory(hw, &cache.hmc_obj_mem);
  gEngine = nullptr;
  gRegisters = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan40gContext* const context = [] {
    // Device-visible memory is reached in place, as with the driver's
    // mapping; the cache's pages come from the library through the driver.
    new fuzz::HwlConnection(run->machine);
    auto* made = new fuzz::Lan40gContext(ReadRegister, WriteRegister);
    run->Keep();
    return made;
  }();
  run->BeginInput();
  context->Reset();
  if ((data[0] & 1) == 0) {
    RunQueues(*run, context->hw(), data, size);
  } else {
    RunFpmAnswers(*run, context->hw(), data, size);
  }
  run->CheckNothingLeftOnRun();
  Check(run->machine.dma.live() == 0, "a DMA block is left");
  return 0;
}
