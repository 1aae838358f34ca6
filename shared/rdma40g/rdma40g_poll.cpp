#include "rdma40g_poll.h"

#include "rdma40g_post.h"

namespace {

// Quadwords of a completion entry and of a WQE.
constexpr std::uint32_t kQuadword0 = 0;
constexpr std::uint32_t kQuadword1 = 8;
constexpr std::uint32_t kQuadword2 = 16;
constexpr std::uint32_t kQuadword3 = 24;

constexpr std::uint32_t kQuadwordsPerQuantum = 4;
constexpr std::uint8_t kMaxWqeShift = 2;

// Completion entry fields.
constexpr unsigned kOpTypeShift = 56;
constexpr unsigned kOpTypeBits = 6;
constexpr unsigned kMajorShift = 16;
constexpr unsigned kCodeBits = 8;
constexpr unsigned kByteBShift = 32;

// Arm word bits.
constexpr unsigned kArmIndexBits = 14;
constexpr unsigned kArmBit = 14;
constexpr unsigned kArmSolicitedBit = 15;
constexpr unsigned kArmSequenceShift = 16;
constexpr unsigned kArmSequenceBits = 2;

bool CqUsable(const rdma40g_cq_uk* cq) {
  return cq != nullptr && cq->signature == RDMA40G_CQ_SIGNATURE && cq->cq_base != 0 && cq->size != 0 &&
         cq->head < cq->size;
}

std::uint32_t CqeBytes(const rdma40g_cq_uk* cq) {
  return cq->avoid_mem_cflct != 0 ? RDMA40G_LARGE_CQE_SIZE : RDMA40G_CQE_SIZE;
}

HWL_DEVICE_ADDRESS Cqe(const rdma40g_cq_uk* cq, std::uint32_t index) {
  return cq->cq_base + static_cast<HWL_DEVICE_ADDRESS>(index) * CqeBytes(cq);
}

// Entries consumed and not yet handed back.
std::uint32_t Used(std::uint32_t head, std::uint32_t tail, std::uint32_t size) { return (head + size - tail) % size; }

std::uint64_t Bit(std::uint64_t quadword, unsigned bit) { return rdma40g_get_field(quadword, bit, 1); }

std::uint64_t SendHeader(const rdma40g_qp_uk* qp, std::uint32_t position) {
  std::uint64_t header = 0;
  rdma40g_read_qword(qp->sq_base + static_cast<HWL_DEVICE_ADDRESS>(position) * RDMA40G_QUANTUM_BYTES,
                     RDMA40G_WQE_HEADER, &header);
  return header;
}

// A quantum skipped to align a larger WQE: an unsignaled NOP of ID 0. No
// caller posted it, so no flush reports it.
bool PaddingNop(const rdma40g_qp_uk* qp, std::uint32_t position) {
  const std::uint64_t header = SendHeader(qp, position);
  return rdma40g_get_field(header, RDMA40G_WQE_OPCODE.shift, RDMA40G_WQE_OPCODE.width) == RDMA40G_OP_NOP &&
         Bit(header, RDMA40G_WQE_SIGNALED) == 0 && qp->sq_wrtrk_array[position] == 0;
}

// What a completion retires from its work queue once it is taken.
struct Retirement {
  rdma40g_ring* ring = nullptr;
  std::uint32_t tail = 0;
  std::uint64_t* slot_use = nullptr;  // an SRQ slot to free
};

void Retire(const Retirement& retirement) {
  retirement.ring->tail = retirement.tail;
  if (retirement.slot_use != nullptr) *retirement.slot_use = 0;
}

// Takes the entry at the head: false, with nothing moved, when the head
// cannot move (size - 1 entries taken and not handed back).
bool TakeEntry(rdma40g_cq_uk* cq, std::uint8_t post) {
  if (Used(cq->head, cq->tail, cq->size) == cq->size - 1) return false;
  cq->head = (cq->head + 1) % cq->size;
  if (cq->head == 0) cq->polarity ^= 1;
  if (post != 0) {
    cq->tail = (cq->tail + 1) % cq->size;
    if (cq->shadow_area != 0) rdma40g_write_qword(cq->shadow_area, RDMA40G_CQ_SHADOW_HEAD, cq->head);
  }
  return true;
}

// An entry's first 32 bytes, the only ones read.
struct Entry {
  std::uint64_t q0 = 0;
  std::uint64_t q1 = 0;
  std::uint64_t q2 = 0;
  std::uint64_t q3 = 0;
};

// The slot `step` entries after the head, and the valid bit of its pass.
std::uint32_t SlotAfterHead(const rdma40g_cq_uk* cq, std::uint32_t step) { return (cq->head + step) % cq->size; }
std::uint64_t PassAfterHead(const rdma40g_cq_uk* cq, std::uint32_t step) {
  return cq->head + step >= cq->size ? cq->polarity ^ 1U : cq->polarity;
}

Entry ReadEntry(const rdma40g_cq_uk* cq, std::uint32_t step) {
  const HWL_DEVICE_ADDRESS cqe = Cqe(cq, SlotAfterHead(cq, step));
  Entry entry;
  rdma40g_read_qword(cqe, kQuadword0, &entry.q0);
  rdma40g_read_qword(cqe, kQuadword1, &entry.q1);
  rdma40g_read_qword(cqe, kQuadword2, &entry.q2);
  rdma40g_read_qword(cqe, kQuadword3, &entry.q3);
  return entry;
}

// Writes `entry` `step` entries after the head, new on that slot's pass.
void WriteEntry(const rdma40g_cq_uk* cq, std::uint32_t step, const Entry& entry) {
  const HWL_DEVICE_ADDRESS cqe = Cqe(cq, SlotAfterHead(cq, step));
  const std::uint64_t valid = std::uint64_t{1} << RDMA40G_CQE_VALID_BIT;
  rdma40g_write_qword(cqe, kQuadword0, entry.q0);
  rdma40g_write_qword(cqe, kQuadword1, entry.q1);
  rdma40g_write_qword(cqe, kQuadword2, entry.q2);
  rdma40g_write_qword(cqe, kQuadword3, (entry.q3 & ~valid) | PassAfterHead(cq, step) << RDMA40G_CQE_VALID_BIT);
}

// The engine writes an entry of its own for each WQE an error's run
// reports. Where the one of the run's next WQE (its context, queue and
// index as `run` names them) is already among the new entries, the run
// takes its place, the entries before it each moving one place along, and
// the head moves: so each completion the run reports takes an entry off
// the ring, and the caller gets its room back. False, nothing changed,
// when that entry is not there yet or the head cannot move.
bool MoveRun(rdma40g_cq_uk* cq, const Entry& run, std::uint8_t post) {
  if (Used(cq->head, cq->tail, cq->size) == cq->size - 1) return false;
  // What names a WQE: the index, the queue, and an SRQ's bit (clear in a run).
  const std::uint64_t named =
      rdma40g_field(~std::uint64_t{0}, RDMA40G_CQE_WQE_INDEX_SHIFT, RDMA40G_CQE_WQE_INDEX_BITS) |
      std::uint64_t{1} << RDMA40G_CQE_SQ_BIT | std::uint64_t{1} << RDMA40G_CQE_SRQ_BIT;
  const std::uint64_t context = rdma40g_get_field(run.q1, 0, 32);
  std::uint32_t found = 0;
  for (std::uint32_t step = 1; step < cq->size && found == 0; ++step) {
    const Entry entry = ReadEntry(cq, step);
    if (Bit(entry.q3, RDMA40G_CQE_VALID_BIT) != PassAfterHead(cq, step)) return false;
    if (rdma40g_get_field(entry.q1, 0, 32) == context && (entry.q3 & named) == (run.q3 & named)) found = step;
  }
  if (found == 0) return false;
  for (std::uint32_t step = found; step > 1; --step) WriteEntry(cq, step, ReadEntry(cq, step - 1));
  WriteEntry(cq, 1, run);
  return TakeEntry(cq, post);
}

// An entry naming nothing of the device's (among them those cleaning
// emptied) can never be reported: it is dropped, so that it does not stand
// before every later completion of the CQ. Nothing is read through it.
rdma40g_status Refuse(rdma40g_cq_uk* cq, std::uint8_t post) {
  (void)TakeEntry(cq, post);
  return RDMA40G_ERR_INVALID_COMPLETION_CONTEXT;
}

// Whether `position` lies among the ring's outstanding positions.
bool Outstanding(const rdma40g_ring& ring, std::uint32_t position) {
  return (position + ring.size - ring.tail) % ring.size < Used(ring.head, ring.tail, ring.size);
}

// The SRQ on the device's list whose copy array holds `copy`, and the slot.
rdma40g_srq* SrqOfCopy(const rdma40g_device* device, HWL_DEVICE_ADDRESS copy, std::uint32_t* slot) {
  if (!rdma40g_device_valid(device)) return nullptr;
  for (rdma40g_srq* srq = device->created_srqs; srq != nullptr; srq = srq->next_created) {
    if (srq->srq_uk.signature == RDMA40G_SRQ_SIGNATURE && rdma40g_srq_copy_slot(&srq->srq_uk, copy, slot)) return srq;
  }
  return nullptr;
}

}  // namespace

const rdma40g_cq_uk_ops rdma40g_cq_uk_ops_table = {
    .cq_arm = rdma40g_cq_arm,
    .cq_poll_completion = rdma40g_cq_poll_completion,
    .cq_post_entries = rdma40g_cq_post_entries,
    .cq_clean_qp_entries = rdma40g_cq_clean_qp_entries,
};

bool rdma40g_srq_copy_slot(const rdma40g_srq_uk* srq, HWL_DEVICE_ADDRESS copy, std::uint32_t* slot) {
  if (srq->sw_wqe == 0 || copy < srq->sw_wqe || srq->wqe_shift > kMaxWqeShift) return false;
  const std::uint64_t entry = rdma40g_srq_copy_bytes(srq);
  const std::uint64_t offset = copy - srq->sw_wqe;
  if (offset % entry != 0 || offset / entry >= srq->slot_count) return false;
  *slot = static_cast<std::uint32_t>(offset / entry);
  return true;
}

rdma40g_status rdma40g_cq_poll_completion(rdma40g_cq_uk* cq, rdma40g_cq_poll_info* info, std::uint8_t post) {
  if (!CqUsable(cq)) return RDMA40G_ERR_BAD_PTR;
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const HWL_DEVICE_ADDRESS cqe = Cqe(cq, cq->head);
  std::uint64_t q3 = 0;
  rdma40g_read_qword(cqe, kQuadword3, &q3);
  if (Bit(q3, RDMA40G_CQE_VALID_BIT) != cq->polarity) return RDMA40G_ERR_QUEUE_EMPTY;
  std::uint64_t q0 = 0;
  std::uint64_t q1 = 0;
  std::uint64_t q2 = 0;
  rdma40g_read_qword(cqe, kQuadword0, &q0);
  rdma40g_read_qword(cqe, kQuadword1, &q1);
  rdma40g_read_qword(cqe, kQuadword2, &q2);

  *info = {};
  info->error_flag = static_cast<std::uint8_t>(Bit(q3, RDMA40G_CQE_ERROR_BIT));
  if (info->error_flag != 0) {
    info->error = 1;
    info->major_err = static_cast<std::uint16_t>(rdma40g_get_field(q3, kMajorShift, kCodeBits));
    info->minor_err = static_cast<std::uint16_t>(rdma40g_get_field(q3, 0, kCodeBits));
  }
  info->flag_f = static_cast<std::uint8_t>(Bit(q3, RDMA40G_CQE_FLAG_F_BIT));
  info->byte_b = static_cast<std::uint32_t>(rdma40g_get_field(q0, kByteBShift, 8));
  info->is_srq = static_cast<std::uint8_t>(Bit(q3, RDMA40G_CQE_SRQ_BIT));

  // The context is the engine's word: only a record the CQ's device made
  // is followed, and nothing is read through any other.
  const rdma40g_device* device = reinterpret_cast<const rdma40g_cq*>(cq)->device;
  const auto context = static_cast<HWL_DEVICE_ADDRESS>(rdma40g_get_field(q1, 0, 32));
  const auto receive = [&](std::uint64_t wr_id) {
    info->wr_id = wr_id;
    info->op_type = RDMA40G_OP_TYPE_RECEIVE;
    info->bytes_xfered = static_cast<std::uint32_t>(q0);
    info->stag_invalid_set = static_cast<std::uint8_t>(Bit(q3, RDMA40G_CQE_STAG_INVALIDATED_BIT));
    if (info->stag_invalid_set != 0) info->inv_stag = static_cast<std::uint32_t>(q2);
  };
  Retirement retirement;
  if (info->is_srq != 0) {
    std::uint32_t slot = 0;
    rdma40g_srq* srq = context != 0 ? SrqOfCopy(device, context, &slot) : nullptr;
    if (srq == nullptr) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad sw_wqe ptr\n");
      return Refuse(cq, post);
    }
    std::uint64_t named = 0;
    rdma40g_read_qword(context, kQuadword2, &named);
    rdma40g_srq_uk* srq_uk = &srq->srq_uk;
    if (named != reinterpret_cast<std::uintptr_t>(srq_uk) || srq_uk->rq_wrid_array == nullptr ||
        srq_uk->slot_use == nullptr || srq_uk->srq_ring.size == 0) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad srq ptr\n");
      return Refuse(cq, post);
    }
    // A free slot holds no receive to complete.
    if (srq_uk->slot_use[slot] == 0) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad sw_wqe ptr\n");
      return Refuse(cq, post);
    }
    receive(srq_uk->rq_wrid_array[slot]);
    retirement = {.ring = &srq_uk->srq_ring,
                  .tail = (srq_uk->srq_ring.tail + 1) % srq_uk->srq_ring.size,
                  .slot_use = &srq_uk->slot_use[slot]};
    // An SRQ's error completes its own WQE only: the WQEs behind it belong
    // to other QPs as well, and its slots are not in ring order.
  } else {
    if (!rdma40g_device_knows_qp(device, reinterpret_cast<void*>(context))) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad qp ptr\n");
      return Refuse(cq, post);
    }
    rdma40g_qp_uk* qp = &reinterpret_cast<rdma40g_qp*>(context)->qp_uk;
    const auto index =
        static_cast<std::uint32_t>(rdma40g_get_field(q3, RDMA40G_CQE_WQE_INDEX_SHIFT, RDMA40G_CQE_WQE_INDEX_BITS));
    const bool send = Bit(q3, RDMA40G_CQE_SQ_BIT) != 0;
    // The entry must name an outstanding WQE of the QP's own rings.
    const rdma40g_ring& ring = send ? qp->sq_ring : qp->rq_ring;
    const bool rings = qp->signature == RDMA40G_QP_SIGNATURE && ring.size != 0 &&
                       (send ? qp->sq_base != 0 && qp->sq_wrtrk_array != nullptr
                             : qp->use_srq == 0 && qp->rq_wqe_size_multiplier != 0 && qp->rq_wrid_array != nullptr);
    const std::uint32_t position = !rings ? 0
                                   : send ? index
                                          : index * kQuadwordsPerQuantum / qp->rq_wqe_size_multiplier;
    if (!rings || position >= ring.size || !Outstanding(ring, position)) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad qp ptr\n");
      return Refuse(cq, post);
    }
    // A send retires every quantum of its WQE, all of them outstanding.
    const std::uint32_t quanta = send ? rdma40g_sq_wqe_quanta(qp, position) : 1;
    if ((position + ring.size - ring.tail) % ring.size + quanta > Used(ring.head, ring.tail, ring.size)) {
      RDMA40G_DIAG("%s: rdma40g_cq_poll_completion: bad qp ptr\n");
      return Refuse(cq, post);
    }
    info->qp_handle = qp;
    std::uint32_t tail = 0;
    if (send) {
      info->wr_id = qp->sq_wrtrk_array[position];
      info->op_type = static_cast<std::uint8_t>(rdma40g_get_field(q3, kOpTypeShift, kOpTypeBits));
      tail = (position + quanta) % ring.size;
    } else {
      receive(qp->rq_wrid_array[position]);
      tail = (position + 1) % ring.size;
    }
    bool flush = false;
    if (info->error_flag != 0) {
      if (send) {
        while (Used(ring.head, tail, ring.size) != 0 && PaddingNop(qp, tail)) tail = (tail + 1) % ring.size;
      }
      flush = Used(ring.head, tail, ring.size) != 0;
    }
    retirement = {.ring = send ? &qp->sq_ring : &qp->rq_ring, .tail = tail, .slot_use = nullptr};
    if (flush) {
      // The run goes on with the next outstanding WQE: receive positions go
      // back in 32-byte quanta. The entry stays and names it, unless the
      // run can take the place of that WQE's own entry.
      const std::uint32_t next = send ? tail : tail * qp->rq_wqe_size_multiplier / kQuadwordsPerQuantum;
      const std::uint64_t index_mask =
          rdma40g_field(~std::uint64_t{0}, RDMA40G_CQE_WQE_INDEX_SHIFT, RDMA40G_CQE_WQE_INDEX_BITS);
      const Entry run = {.q0 = q0,
                         .q1 = q1,
                         .q2 = q2,
                         .q3 = (q3 & ~index_mask) |
                               rdma40g_field(next, RDMA40G_CQE_WQE_INDEX_SHIFT, RDMA40G_CQE_WQE_INDEX_BITS)};
      if (!MoveRun(cq, run, post)) rdma40g_write_qword(cqe, kQuadword3, run.q3);
      Retire(retirement);
      return RDMA40G_SUCCESS;
    }
  }
  // A head that cannot move leaves the entry to be taken again: nothing is
  // retired until it is.
  if (!TakeEntry(cq, post)) return RDMA40G_ERR_RING_FULL;
  Retire(retirement);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cq_post_entries(rdma40g_cq_uk* cq, std::uint8_t count) {
  if (!CqUsable(cq)) return RDMA40G_ERR_BAD_PTR;
  cq->tail = (cq->tail + count) % cq->size;
  if (cq->shadow_area != 0) rdma40g_write_qword(cq->shadow_area, RDMA40G_CQ_SHADOW_HEAD, cq->head);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cq_arm(rdma40g_cq_uk* cq, std::uint32_t notify) {
  if (!CqUsable(cq) || cq->shadow_area == 0) return RDMA40G_ERR_BAD_PTR;
  std::uint64_t word = 0;
  rdma40g_read_qword(cq->shadow_area, RDMA40G_CQ_SHADOW_ARM, &word);
  const std::uint64_t sequence = rdma40g_get_field(word, kArmSequenceShift, kArmSequenceBits) + 1;
  std::uint64_t solicited = Bit(word, kArmSolicitedBit);
  if (notify == RDMA40G_CQ_NOTIFY_SOLICITED) solicited = 1;
  word = rdma40g_field(sequence, kArmSequenceShift, kArmSequenceBits) | rdma40g_get_field(word, 0, kArmIndexBits) |
         solicited << kArmSolicitedBit | std::uint64_t{1} << kArmBit;
  rdma40g_write_qword(cq->shadow_area, RDMA40G_CQ_SHADOW_ARM, word);
  if (cq->cqe_alloc_reg != 0) rdma40g_write_dword(cq->cqe_alloc_reg, 0, cq->cq_id);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cq_clean_qp_entries(void* qp, rdma40g_cq_uk* cq) {
  if (!CqUsable(cq)) return RDMA40G_ERR_BAD_PTR;
  const std::uint64_t context = reinterpret_cast<std::uintptr_t>(qp);
  std::uint32_t index = cq->head;
  std::uint8_t polarity = cq->polarity;
  // At most one pass: past it the polarity no longer matches.
  for (std::uint32_t step = 0; step < cq->size; ++step) {
    const HWL_DEVICE_ADDRESS cqe = Cqe(cq, index);
    std::uint64_t q3 = 0;
    rdma40g_read_qword(cqe, kQuadword3, &q3);
    if (Bit(q3, RDMA40G_CQE_VALID_BIT) != polarity) break;
    std::uint64_t q1 = 0;
    rdma40g_read_qword(cqe, kQuadword1, &q1);
    if (q1 == context) rdma40g_write_qword(cqe, kQuadword1, 0);
    index = (index + 1) % cq->size;
    if (index == 0) polarity ^= 1;
  }
  return RDMA40G_SUCCESS;
}
