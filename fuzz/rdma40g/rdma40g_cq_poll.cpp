// The completion side of the RDMA engine's verbs layer against an engine
// that writes anything into the CQ's ring and the QPs' shadow areas.
//
// A PF device with a CQ, a QP with its own receive ring, a QP that
// receives from an SRQ and the SRQ, the QPs and the SRQ on the device's
// lists (as their create commands leave them); every ring, shadow area,
// doorbell and the SRQ's WQE copies alone in a DMA block of its exact size.
// Input: the CQ byte (bits 0-2 its entries, 1 << value; bit 3 64-byte
// entries); the send byte (bits 0-1 both QPs' send queue size, 4 << value;
// bits 2-4 their maximum fragments); the receive byte (likewise for the
// QP's receive queue); the SRQ byte (likewise for the SRQ); then steps of
// an operation byte (modulo 10) and its operands:
//   0 the engine writes a completion entry: slot byte, flags byte (bit 0
//     valid, bit 1 error, bit 2 send queue, bit 3 SRQ, bit 4 STag
//     invalidated, bit 5 flag F), context byte (modulo 8: the QP, the SRQ's
//     QP, a copy of the QP that carries every signature, the WQE copy of
//     the slot in the next byte (two slots past the array too), a copy
//     address plus the next byte, an address from the next 4 bytes, 0, the
//     copy of the forged SRQ's slot 0), WQE index (2), bytes (4),
//     invalidated STag (4), error codes (2), operation type byte;
//   1 a send posted: QP byte (bit 0 the SRQ's QP, bits 1-2 what: fragments,
//     inline data, NOP; bit 3 signaled; bit 4 post), count byte (fragments,
//     modulo 9; inline bytes, modulo 128);
//   2 a receive posted: QP byte (bit 0 the SRQ's QP), fragments (modulo 9);
//   3 a receive posted to the SRQ: fragments (modulo 9);
//   4 a completion polled: post byte (bit 0);
//   5 entries handed back: count byte;
//   6 the CQ armed: the arm word from the next 8 bytes, notify (4);
//   7 the CQ cleaned of: byte (modulo 4: the QP, the SRQ's QP, the forged
//     QP, an address from the next 4 bytes);
//   8 the engine writes a QP's shadow area: QP byte (bit 0), 8 bytes;
//   9 the SRQ's QP leaves the device's list, or comes back.
// Every status is its routine's; heads, tails and polarities stay inside
// their rings; a completion names a listed QP or none; a refused or empty
// poll changes no ring; cleaning moves nothing; an arm keeps the index and
// rings the CQ's id; no record the device did not make is read or written
// (the forged copies keep their bytes; an address an entry names is never
// followed: the machine ends the run on an access outside every DMA
// block); nothing is left after the input. One machine serves the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_driver_connection.h"
#include "lan40g/lan40g_context.h"
#include "hwl_status.h"
#include "shared/rdma40g/rdma40g.h"
#include "sim/hardware/dma.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 4;
constexpr std::uint32_t kQpId = 5;
constexpr std::uint32_t kSrqQpId = 6;
constexpr std::uint32_t kCqId = 0x21;
constexpr std::uint32_t kDoorbellMode1 = 0x10;
constexpr std::uint32_t kBar0 = 0xF0000000;  // the doorbells are DMA blocks of the target's

// The one register read: doorbell mode 1.
HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = offset == RDMA40G_DOORBELL_MODE_REGISTER ? kDoorbellMode1 : 0;
  return HWL_SUCCESS;
}
HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t, std::uint32_t) {
  Check(false, "a register is written");
  return HWL_SUCCESS;
}

using Blocks = fuzz::DmaBlocks;

HWL_DEVICE_ADDRESS Va(const sim::DmaBlock& block) { return reinterpret_cast<std::uintptr_t>(block.host); }
std::uint64_t Address(const void* record) { return reinterpret_cast<std::uintptr_t>(record); }

std::uint64_t Bytes8(fuzz::Stream& in) {
  const std::uint64_t low = in.Word();
  return low | std::uint64_t{in.Word()} << 32;
}

void Put8(const sim::DmaBlock& block, std::size_t offset, std::uint64_t value) {
  Check(offset + 8 <= block.size, "the target writes past a block");
  for (int i = 0; i < 8; ++i)
    static_cast<std::uint8_t*>(block.host)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t Get8(const sim::DmaBlock& block, std::size_t offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<const std::uint8_t*>(block.host)[offset + i];
  return value;
}

bool IsStatus(rdma40g_status status, std::initializer_list<rdma40g_status> allowed) {
  for (const rdma40g_status one : allowed) {
    if (status == one) return true;
  }
  return false;
}

struct QueueSize {
  std::uint32_t size;
  std::uint8_t fragments;
};
QueueSize SizeOf(std::uint8_t byte) {
  return {.size = 4u << (byte & 3), .fragments = static_cast<std::uint8_t>((byte >> 2) & 7)};
}
std::uint32_t WqeBytes(std::uint8_t fragments) { return fragments < 2 ? 32 : fragments < 4 ? 64 : 128; }

// Everything one input stands on.
struct Bench {
  rdma40g_device device{};
  rdma40g_pd pd{};
  rdma40g_cq cq{};
  rdma40g_qp qp{};
  rdma40g_qp srq_qp{};
  rdma40g_srq srq{};
  rdma40g_qp forged_qp{};
  rdma40g_srq forged_srq{};
  std::vector<std::uint64_t> sq_ids;
  std::vector<std::uint64_t> srq_qp_sq_ids;
  std::vector<std::uint64_t> rq_ids;
  std::vector<std::uint64_t> srq_ids;
  std::vector<std::uint64_t> slot_use;
  std::uint64_t next_id = 1;
};

// What a poll that takes nothing must leave as it was.
struct Rings {
  rdma40g_cq_uk cq;
  rdma40g_ring sq;
  rdma40g_ring rq;
  rdma40g_ring srq_qp_sq;
  rdma40g_ring srq;
  std::vector<std::uint64_t> slot_use;
};
Rings Snapshot(const Bench& b) {
  return {b.cq.cq_uk, b.qp.qp_uk.sq_ring, b.qp.qp_uk.rq_ring, b.srq_qp.qp_uk.sq_ring, b.srq.srq_uk.srq_ring,
          b.slot_use};
}
bool Same(const rdma40g_ring& a, const rdma40g_ring& b) {
  return a.head == b.head && a.tail == b.tail && a.size == b.size;
}
// The QPs' and the SRQ's rings and slots as they were.
bool QueuesUnchanged(const Bench& b, const Rings& r) {
  return Same(b.qp.qp_uk.sq_ring, r.sq) && Same(b.qp.qp_uk.rq_ring, r.rq) &&
         Same(b.srq_qp.qp_uk.sq_ring, r.srq_qp_sq) && Same(b.srq.srq_uk.srq_ring, r.srq) && b.slot_use == r.slot_use;
}
bool Unchanged(const Bench& b, const Rings& r) {
  const rdma40g_cq_uk& cq = b.cq.cq_uk;
  return cq.head == r.cq.head && cq.tail == r.cq.tail && cq.polarity == r.cq.polarity && QueuesUnchanged(b, r);
}

void CheckRings(const Bench& b) {
  const rdma40g_cq_uk& cq = b.cq.cq_uk;
  Check(cq.head < cq.size && cq.tail < cq.size && cq.polarity <= 1, "the CQ's ring");
  for (const rdma40g_qp_uk* qp : {&b.qp.qp_uk, &b.srq_qp.qp_uk}) {
    Check(qp->sq_ring.head < qp->sq_ring.size && qp->sq_ring.tail < qp->sq_ring.size && qp->swqe_polarity <= 1,
          "a send ring");
  }
  const rdma40g_ring& rq = b.qp.qp_uk.rq_ring;
  Check(rq.head < rq.size && rq.tail < rq.size && b.qp.qp_uk.rwqe_polarity <= 1, "the receive ring");
  const rdma40g_ring& srq = b.srq.srq_uk.srq_ring;
  Check(srq.head < srq.size && srq.tail < srq.size && b.srq.srq_uk.polarity <= 1, "the SRQ's ring");
  for (const std::uint64_t use : b.slot_use) Check(use <= 1, "an SRQ slot's use");
}

void MakeQp(Bench& b, Blocks& blocks, rdma40g_qp* qp, std::uint32_t qp_id, const QueueSize& send,
            const QueueSize& receive, bool use_srq, std::vector<std::uint64_t>& send_ids, sim::DmaBlock* shadow,
            sim::DmaBlock* doorbell) {
  const std::uint32_t quanta = send.size * WqeBytes(send.fragments) / 32;
  const sim::DmaBlock sq = blocks.Take(32 * quanta);
  *shadow = blocks.Take(8);
  *doorbell = blocks.Take(4);
  send_ids.assign(quanta, 0);
  rdma40g_qp_init_info info{};
  info.qp_uk_init_info.sq_base = Va(sq);
  info.qp_uk_init_info.shadow_area = Va(*shadow);
  info.qp_uk_init_info.sq_wrtrk_array = send_ids.data();
  info.qp_uk_init_info.qp_id = qp_id;
  info.qp_uk_init_info.sq_size = send.size;
  info.qp_uk_init_info.rq_size = receive.size;
  info.qp_uk_init_info.max_sq_frag_cnt = send.fragments;
  info.qp_uk_init_info.max_rq_frag_cnt = receive.fragments;
  if (!use_srq) {
    const sim::DmaBlock rq = blocks.Take(std::size_t{receive.size} * WqeBytes(receive.fragments));
    b.rq_ids.assign(receive.size, 0);
    info.qp_uk_init_info.rq_base = Va(rq);
    info.qp_uk_init_info.rq_wrid_array = b.rq_ids.data();
  }
  info.pd = &b.pd;
  info.sq_pa = sq.physical;
  info.use_srq = use_srq ? 1 : 0;
  info.srq = use_srq ? &b.srq : nullptr;
  Check(rdma40g_qp_init(qp, &info) == RDMA40G_SUCCESS, "a QP does not initialise");
  qp->qp_uk.wqe_alloc_reg = Va(*doorbell);
  rdma40g_device_add_qp(&b.device, qp);
}

void Run(fuzz::MachineForRun& run, lan40g_hw* hw, const std::uint8_t* data, std::size_t size) {
  const std::uint32_t cq_entries = 1u << (data[0] & 7);
  const bool large_cqe = (data[0] & 8) != 0;
  const std::uint32_t stride = large_cqe ? RDMA40G_LARGE_CQE_SIZE : RDMA40G_CQE_SIZE;
  const QueueSize send = SizeOf(data[1]);
  const QueueSize receive = SizeOf(data[2]);
  const QueueSize shared = SizeOf(data[3]);

  Blocks blocks(run.machine, 64);
  auto bench = std::make_unique<Bench>();
  Bench& b = *bench;
  rdma40g_device_init_info device_info{};
  device_info.hw = hw;
  device_info.bar0 = kBar0;
  device_info.is_pf = 1;
  Check(rdma40g_device_init(&b.device, &device_info) == RDMA40G_SUCCESS, "the device does not initialise");
  Check(rdma40g_pd_init(&b.device, &b.pd, 1) == RDMA40G_SUCCESS, "the PD does not initialise");

  const sim::DmaBlock ring = blocks.Take(std::size_t{stride} * cq_entries);
  const sim::DmaBlock cq_shadow = blocks.Take(40);  // the head, then the arm word at quadword 4
  const sim::DmaBlock arm_doorbell = blocks.Take(4);
  rdma40g_cq_init_info cq_info{};
  cq_info.device = &b.device;
  cq_info.cq_pa = ring.physical;
  cq_info.shadow_area_pa = cq_shadow.physical;
  cq_info.cq_uk_init_info.cq_base = Va(ring);
  cq_info.cq_uk_init_info.shadow_area = Va(cq_shadow);
  cq_info.cq_uk_init_info.cq_size = cq_entries;
  cq_info.cq_uk_init_info.cq_id = kCqId;
  cq_info.cq_uk_init_info.avoid_mem_cflct = large_cqe ? 1 : 0;
  Check(rdma40g_cq_init(&b.cq, &cq_info) == RDMA40G_SUCCESS, "the CQ does not initialise");
  b.cq.cq_uk.cqe_alloc_reg = Va(arm_doorbell);
  rdma40g_device_add_cq(&b.device, &b.cq);

  const std::uint32_t copy_bytes = WqeBytes(shared.fragments);
  const sim::DmaBlock srq_ring = blocks.Take(std::size_t{shared.size} * copy_bytes);
  const sim::DmaBlock copies = blocks.Take(std::size_t{shared.size} * copy_bytes);
  b.srq_ids.assign(shared.size, 0);
  b.slot_use.assign(shared.size, 0);
  rdma40g_srq_init_info srq_info{};
  srq_info.pd = &b.pd;
  srq_info.srq_id = 3;
  srq_info.srq_pa = srq_ring.physical;
  srq_info.srq_uk_init_info.srq_base = Va(srq_ring);
  srq_info.srq_uk_init_info.rq_wrid_array = b.srq_ids.data();
  srq_info.srq_uk_init_info.sw_wqe = Va(copies);
  srq_info.srq_uk_init_info.slot_use = b.slot_use.data();
  srq_info.srq_uk_init_info.srq_size = shared.size;
  srq_info.srq_uk_init_info.max_frag_cnt = shared.fragments;
  Check(rdma40g_srq_init(&b.srq, &srq_info) == RDMA40G_SUCCESS, "the SRQ does not initialise");
  rdma40g_device_add_srq(&b.device, &b.srq);

  sim::DmaBlock shadows[2];
  sim::DmaBlock doorbells[2];
  MakeQp(b, blocks, &b.qp, kQpId, send, receive, false, b.sq_ids, &shadows[0], &doorbells[0]);
  MakeQp(b, blocks, &b.srq_qp, kSrqQpId, send, receive, true, b.srq_qp_sq_ids, &shadows[1], &doorbells[1]);
  rdma40g_qp* qps[2] = {&b.qp, &b.srq_qp};
  bool srq_qp_listed = true;

  // Copies that carry every signature but that the device never made.
  b.forged_qp = b.qp;
  b.forged_qp.next_created = nullptr;
  b.forged_srq = b.srq;
  b.forged_srq.next_created = nullptr;
  const rdma40g_qp kept_qp = b.forged_qp;
  const rdma40g_srq kept_srq = b.forged_srq;

  rdma40g_sge fragments[8] = {};
  std::uint8_t inline_data[128] = {};
  fuzz::Stream in(data + kHeader, size - kHeader);
  while (in.more()) {
    switch (in.Byte() % 10) {
      case 0: {
        const std::uint32_t slot = in.Byte() % cq_entries;
        const std::uint8_t flags = in.Byte();
        std::uint64_t context = 0;
        switch (in.Byte() % 8) {
          case 0:
            context = Address(&b.qp);
            break;
          case 1:
            context = Address(&b.srq_qp);
            break;
          case 2:
            context = Address(&b.forged_qp);
            break;
          case 3:
            context = Va(copies) + std::uint64_t{copy_bytes} * (in.Byte() % (shared.size + 2));
            break;
          case 4:
            context = Va(copies) + in.Byte();
            break;
          case 5:
            context = in.Word();
            break;
          case 6:
            break;
          default:
            context = b.forged_srq.srq_uk.sw_wqe;  // the same array: the SRQ it names decides
            break;
        }
        const std::uint64_t index = in.Half() & 0x3FFF;
        const std::uint64_t bytes = in.Word();
        const std::uint64_t stag = in.Word();
        const std::uint16_t codes = in.Half();
        const std::uint8_t op_type = in.Byte() & 0x3F;
        const std::size_t at = std::size_t{slot} * stride;
        Put8(ring, at, bytes | std::uint64_t{codes & 0xFFu} << 32);
        Put8(ring, at + 8, context);
        Put8(ring, at + 16, stag);
        Put8(ring, at + 24,
             std::uint64_t{codes & 0xFFu} | std::uint64_t{codes} >> 8 << 16 | index << 32 |
                 std::uint64_t{(flags >> 5) & 1u} << 51 | std::uint64_t{(flags >> 3) & 1u} << 52 |
                 std::uint64_t{(flags >> 4) & 1u} << 53 | std::uint64_t{(flags >> 1) & 1u} << 55 |
                 std::uint64_t{op_type} << 56 | std::uint64_t{(flags >> 2) & 1u} << 62 |
                 std::uint64_t{flags & 1u} << 63);
        break;
      }
      case 1: {
        const std::uint8_t how = in.Byte();
        const std::uint8_t count = in.Byte();
        rdma40g_qp_uk* qp = &qps[how & 1]->qp_uk;
        rdma40g_post_sq_info info{};
        info.wr_id = b.next_id++;
        info.op_type = RDMA40G_OP_SEND;
        info.signaled = (how >> 3) & 1;
        const std::uint8_t post = (how >> 4) & 1;
        rdma40g_status status = RDMA40G_SUCCESS;
        switch ((how >> 1) & 3) {
          case 0:
            info.op.send = {.sg_list = fragments, .num_sges = static_cast<std::uint8_t>(count % 9)};
            status = qp->ops->send(qp, &info, 0, post);
            break;
          case 1:
            info.op.inline_send = {.data = inline_data, .len = count % 128u};
            status = qp->ops->imm_send(qp, &info, 0, 0, post);
            break;
          default:
            status = qp->ops->nop(qp, info.wr_id, info.signaled, post);
            break;
        }
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_QP_RING_FULL, RDMA40G_ERR_INVALID_FRAG_COUNT,
                                RDMA40G_ERR_INVALID_IMM_DATA_SIZE}),
              "send: the status");
        break;
      }
      case 2: {
        const std::uint8_t which = in.Byte() & 1;
        rdma40g_post_rq_info info{.wr_id = b.next_id++, .sg_list = fragments, .num_sges = in.Byte() % 9u};
        rdma40g_qp_uk* qp = &qps[which]->qp_uk;
        const rdma40g_status status = qp->ops->post_receive(qp, &info);
        if (which == 1) {
          Check(status == RDMA40G_ERR_SRQ_ASSOC, "receive on the SRQ's QP: the status");
        } else {
          Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_QP_RING_FULL, RDMA40G_ERR_INVALID_FRAG_COUNT}),
                "receive: the status");
        }
        break;
      }
      case 3: {
        rdma40g_post_rq_info info{.wr_id = b.next_id++, .sg_list = fragments, .num_sges = in.Byte() % 9u};
        const rdma40g_status status = b.qp.qp_uk.ops->post_receive_srq(&b.srq.srq_uk, &info);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_QP_RING_FULL, RDMA40G_ERR_INVALID_FRAG_COUNT}),
              "SRQ receive: the status");
        break;
      }
      case 4: {
        const std::uint8_t post = in.Byte() & 1;
        const Rings before = Snapshot(b);
        rdma40g_cq_poll_info info{};
        const rdma40g_status status = b.cq.cq_uk.ops->cq_poll_completion(&b.cq.cq_uk, &info, post);
        Check(IsStatus(status, {RDMA40G_SUCCESS, RDMA40G_ERR_RING_FULL, RDMA40G_ERR_QUEUE_EMPTY,
                                RDMA40G_ERR_INVALID_COMPLETION_CONTEXT}),
              "poll: the status");
        if (status == RDMA40G_SUCCESS || status == RDMA40G_ERR_RING_FULL) {
          Check(info.qp_handle == nullptr || info.qp_handle == &b.qp.qp_uk ||
                    (srq_qp_listed && info.qp_handle == &b.srq_qp.qp_uk),
                "poll: a QP the device does not have");
          Check(info.is_srq == 0 || info.qp_handle == nullptr, "poll: an SRQ completion names a QP");
          Check(info.error <= 1 && info.major_err <= 0xFF && info.minor_err <= 0xFF && info.byte_b <= 0xFF &&
                    info.op_type <= 0x3F,
                "poll: fields past their widths");
          Check(info.wr_id < b.next_id, "poll: a work request never posted");
        }
        if (status == RDMA40G_ERR_INVALID_COMPLETION_CONTEXT) {
          // The entry is dropped; nothing of a QP or the SRQ moves.
          Check(b.cq.cq_uk.head == before.cq.head || b.cq.cq_uk.head == (before.cq.head + 1) % cq_entries,
                "poll: a refused entry moved the head further");
          Check(QueuesUnchanged(b, before), "poll: a refused entry retired work");
        } else if (status != RDMA40G_SUCCESS) {
          Check(Unchanged(b, before), "poll: an empty or blocked poll moved a ring");
        }
        break;
      }
      case 5: {
        const Rings before = Snapshot(b);
        Check(b.cq.cq_uk.ops->cq_post_entries(&b.cq.cq_uk, in.Byte()) == RDMA40G_SUCCESS, "post entries: the status");
        Check(b.cq.cq_uk.head == before.cq.head && b.cq.cq_uk.polarity == before.cq.polarity,
              "post entries: the head moved");
        Check(Get8(cq_shadow, 0) == b.cq.cq_uk.head, "post entries: the shadow head");
        break;
      }
      case 6: {
        const std::uint64_t word = Bytes8(in);
        const std::uint32_t notify = in.Word();
        Put8(cq_shadow, 32, word);
        std::memset(arm_doorbell.host, 0, arm_doorbell.size);
        Check(b.cq.cq_uk.ops->cq_arm(&b.cq.cq_uk, notify) == RDMA40G_SUCCESS, "arm: the status");
        const std::uint64_t armed = Get8(cq_shadow, 32);
        const std::uint64_t solicited = notify == 1 ? 1 : (word >> 15) & 1;
        const std::uint64_t expected =
            (((word >> 16) + 1) & 3) << 16 | solicited << 15 | std::uint64_t{1} << 14 | (word & 0x3FFF);
        Check(armed == expected, "arm: the arm word");
        std::uint32_t rung = 0;
        std::memcpy(&rung, arm_doorbell.host, sizeof rung);
        Check(rung == kCqId, "arm: the doorbell");
        break;
      }
      case 7: {
        std::uint64_t named = 0;
        switch (in.Byte() % 4) {
          case 0:
            named = Address(&b.qp);
            break;
          case 1:
            named = Address(&b.srq_qp);
            break;
          case 2:
            named = Address(&b.forged_qp);
            break;
          default:
            named = in.Word();
            break;
        }
        const Rings before = Snapshot(b);
        Check(b.cq.cq_uk.ops->cq_clean_qp_entries(reinterpret_cast<void*>(static_cast<std::uintptr_t>(named)),
                                                  &b.cq.cq_uk) == RDMA40G_SUCCESS,
              "clean: the status");
        Check(Unchanged(b, before), "clean: a ring moved");
        break;
      }
      case 8: {
        const std::uint8_t which = in.Byte() & 1;
        Put8(shadows[which], 0, Bytes8(in));
        break;
      }
      default:
        if (srq_qp_listed) {
          rdma40g_device_remove_qp(&b.device, &b.srq_qp);
        } else {
          rdma40g_device_add_qp(&b.device, &b.srq_qp);
        }
        srq_qp_listed = !srq_qp_listed;
        break;
    }
    CheckRings(b);
  }
  Check(std::memcmp(&b.forged_qp, &kept_qp, sizeof kept_qp) == 0, "the QP's copy changed");
  Check(std::memcmp(&b.forged_srq, &kept_srq, sizeof kept_srq) == 0, "the SRQ's copy changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan40gContext* const context = [] {
    // Device-visible memory is reached in place, as with the driver's mapping.
    new fuzz::HwlConnection(run->machine);
    auto* made = new fuzz::Lan40gContext(ReadRegister, WriteRegister);
    run->Keep();
    return made;
  }();
  run->BeginInput();
  context->Reset();
  Run(*run, context->hw(), data, size);
  run->CheckNothingLeftOnRun();
  Check(run->machine.dma.live() == 0, "a DMA block is left");
  return 0;
}
