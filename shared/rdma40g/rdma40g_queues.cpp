#include "rdma40g_queues.h"

namespace {

// Control CQ entry, by byte offset.
constexpr std::uint32_t kCqeCqp = 8;
constexpr std::uint32_t kCqeReturnValue = 16;
constexpr std::uint32_t kCqeHeader = 24;
constexpr unsigned kCqeErrorBit = 55;
constexpr unsigned kValidBit = 63;

// Event queue commands, by byte offset.
constexpr std::uint32_t kQueueCount = 16;
constexpr std::uint32_t kQueueRing = 32;
constexpr std::uint32_t kQueuePbl = 48;
constexpr std::uint32_t kQueueByte56 = 56;

// Shadow area, by byte offset.
constexpr std::uint32_t kShadowHead = 0;
constexpr std::uint32_t kShadowArm = 32;

// AEQ entry sources that fill the caller's flags.
constexpr std::uint32_t kSourceQp = 1;
constexpr std::uint32_t kSourceCq = 2;
constexpr std::uint32_t kSourceSq = 5;
constexpr std::uint32_t kSourceInReadResponse = 9;
constexpr std::uint32_t kSourceOutReadResponse = 12;

std::uint8_t Flip(std::uint8_t polarity) { return polarity != 0 ? 0 : 1; }

bool CqRecordValid(const rdma40g_cq* cq) {
  return cq != nullptr && cq->cq_uk.signature == RDMA40G_CQ_SIGNATURE && cq->cq_uk.cq_base != 0;
}
// A CQ fit for a command: its signature and ring, a device with the
// signature and the device's control QP fit to take commands.
rdma40g_cqp* CqCqp(const rdma40g_cq* cq) { return CqRecordValid(cq) ? rdma40g_device_cqp(cq->device) : nullptr; }
rdma40g_cqp* CeqCqp(const rdma40g_ceq* ceq) {
  const bool valid = ceq != nullptr && ceq->signature == RDMA40G_CEQ_SIGNATURE && ceq->ceqe_base != 0;
  return valid ? rdma40g_device_cqp(ceq->device) : nullptr;
}
rdma40g_cqp* AeqCqp(const rdma40g_aeq* aeq) {
  const bool valid = aeq != nullptr && aeq->signature == RDMA40G_AEQ_SIGNATURE && aeq->aeqe_base != 0;
  return valid ? rdma40g_device_cqp(aeq->device) : nullptr;
}

// A first page-list index with virtual map must lie in the page-list object.
bool PblIndexFits(const rdma40g_device* device, std::uint8_t virtual_map, std::uint32_t index) {
  return virtual_map == 0 || index < rdma40g_pble_count(device);
}

// The event queues' commands: count, ring, page list, byte 56 and the
// header's page-list bits, as the table of each gives them.
struct QueueCommand {
  std::uint32_t elem_cnt;
  std::uint64_t ring_pa;
  std::uint8_t virtual_map;
  std::uint8_t pbl_chunk_size;
  std::uint32_t first_pm_pbl_idx;
  std::uint8_t byte56;
  std::uint8_t flag60;
  std::uint32_t id;
  bool create;
};

rdma40g_status PostQueueCommand(rdma40g_cqp* cqp, const rdma40g_cqp_wqe& wqe, std::uint8_t opcode,
                                const QueueCommand& command, std::uint8_t post) {
  rdma40g_write_qword(wqe.address, kQueueCount, command.elem_cnt);
  if (command.create) {
    rdma40g_write_qword(wqe.address, kQueueRing, command.virtual_map != 0 ? 0 : command.ring_pa);
    rdma40g_write_qword(wqe.address, kQueuePbl, command.virtual_map != 0 ? command.first_pm_pbl_idx : 0);
    rdma40g_write_qword(wqe.address, kQueueByte56, command.byte56);
  } else {
    rdma40g_write_qword(wqe.address, kQueuePbl, command.first_pm_pbl_idx);
  }
  const std::uint64_t header = rdma40g_field(command.id, 0, 32) | rdma40g_field(command.pbl_chunk_size, 44, 2) |
                               rdma40g_field(command.virtual_map, 47, 1) | rdma40g_field(command.flag60, 60, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, opcode, header, post);
}

QueueCommand CeqCommand(const rdma40g_ceq* ceq, bool create) {
  return {.elem_cnt = ceq->elem_cnt,
          .ring_pa = ceq->ceq_elem_pa,
          .virtual_map = ceq->virtual_map,
          .pbl_chunk_size = ceq->pbl_chunk_size,
          .first_pm_pbl_idx = ceq->first_pm_pbl_idx,
          .byte56 = ceq->byte56,
          .flag60 = ceq->flag60,
          .id = ceq->ceq_id,
          .create = create};
}

QueueCommand AeqCommand(const rdma40g_aeq* aeq, bool create) {
  return {.elem_cnt = aeq->elem_cnt,
          .ring_pa = aeq->aeq_elem_pa,
          .virtual_map = aeq->virtual_map,
          .pbl_chunk_size = aeq->pbl_chunk_size,
          .first_pm_pbl_idx = aeq->first_pm_pbl_idx,
          .byte56 = 0,
          .flag60 = 0,
          .id = 0,
          .create = create};
}

}  // namespace

// ---- CQ commands' WQE ----

rdma40g_cq_wqe_fields rdma40g_cq_fields(const rdma40g_cq* cq, std::uint8_t check_overflow) {
  return {.cq_size = cq->cq_uk.cq_size,
          .cq_id = cq->cq_uk.cq_id,
          .ceq_id = cq->ceq_id,
          .shadow_read_threshold = cq->shadow_read_threshold,
          .cq_pa = cq->cq_pa,
          .shadow_area_pa = cq->shadow_area_pa,
          .first_pm_pbl_idx = cq->first_pm_pbl_idx,
          .byte56 = cq->byte56,
          .ceq_id_valid = cq->ceq_id_valid,
          .ceqe_mask = cq->ceqe_mask,
          .virtual_map = cq->virtual_map,
          .pbl_chunk_size = cq->pbl_chunk_size,
          .check_overflow = check_overflow,
          .resize = 0,
          .flag60 = cq->flag60,
          .avoid_mem_cflct = cq->cq_uk.avoid_mem_cflct};
}

rdma40g_status rdma40g_cq_command(rdma40g_cqp* cqp, const rdma40g_cqp_wqe& wqe, const rdma40g_cq* cq,
                                  std::uint8_t opcode, const rdma40g_cq_wqe_fields& fields,
                                  const rdma40g_cq_wqe_layout& layout, std::uint8_t post) {
  rdma40g_write_qword(wqe.address, 0, fields.cq_size);
  rdma40g_write_qword(wqe.address, 8, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cq)) >> 1);
  if (layout.threshold_ring_byte56) {
    rdma40g_write_qword(wqe.address, 16, rdma40g_field(fields.shadow_read_threshold, 0, 18));
    rdma40g_write_qword(wqe.address, 32, fields.virtual_map != 0 ? 0 : fields.cq_pa);
    rdma40g_write_qword(wqe.address, 56, fields.byte56);
  }
  rdma40g_write_qword(wqe.address, 40, fields.shadow_area_pa);
  if (layout.first_pm_pbl_idx) {
    rdma40g_write_qword(wqe.address, 48, fields.virtual_map != 0 ? fields.first_pm_pbl_idx : 0);
  }
  std::uint64_t header = rdma40g_field(fields.cq_id, 0, 32);
  if (fields.ceq_id_valid != 0) header |= rdma40g_field(fields.ceq_id, 24, 7);
  if (layout.resize) header |= rdma40g_field(fields.resize, 43, 1);
  if (layout.virtual_map_bits) {
    header |= rdma40g_field(fields.pbl_chunk_size, 44, 2) | rdma40g_field(fields.virtual_map, 47, 1);
  }
  if (layout.check_overflow) header |= rdma40g_field(fields.check_overflow, 46, 1);
  header |= rdma40g_field(fields.ceqe_mask, 48, 1) | rdma40g_field(fields.ceq_id_valid, 49, 1) |
            rdma40g_field(fields.flag60, 60, 1) | rdma40g_field(fields.avoid_mem_cflct, 61, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, opcode, header, post);
}

bool rdma40g_device_knows_cq(const rdma40g_device* device, const void* cq) {
  if (!rdma40g_device_valid(device) || cq == nullptr) return false;
  if (cq == device->ccq) return true;
  for (const rdma40g_cq* known = device->created_cqs; known != nullptr; known = known->next_created) {
    if (known == cq) return true;
  }
  return false;
}

void rdma40g_device_add_cq(rdma40g_device* device, rdma40g_cq* cq) {
  if (device == nullptr || cq == nullptr || rdma40g_device_knows_cq(device, cq)) return;
  cq->next_created = device->created_cqs;
  device->created_cqs = cq;
}

void rdma40g_device_remove_cq(rdma40g_device* device, rdma40g_cq* cq) {
  if (device == nullptr || cq == nullptr) return;
  for (rdma40g_cq** link = &device->created_cqs; *link != nullptr; link = &(*link)->next_created) {
    if (*link == cq) {
      *link = cq->next_created;
      cq->next_created = nullptr;
      return;
    }
  }
}

// ---- the control CQ ----

rdma40g_status rdma40g_ccq_init(rdma40g_cq* cq, rdma40g_ccq_init_info* info) {
  if (cq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: bad cq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->cq_base == 0) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: bad info->cq_base ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_device_valid(info->device)) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: bad info->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->num_elem == 0 || info->num_elem > RDMA40G_MAX_CQ_SIZE) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: invalid num_elem 0x%x\n", info->num_elem);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  if (info->ceq_id > RDMA40G_MAX_CEQ_ID) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: invalid ceq_id 0x%x\n", info->ceq_id);
    return RDMA40G_ERR_INVALID_CEQ_ID;
  }
  if (!PblIndexFits(info->device, info->virtual_map, info->first_pm_pbl_idx)) {
    RDMA40G_DIAG("%s: rdma40g_ccq_init: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  rdma40g_cq_uk& uk = cq->cq_uk;
  uk.signature = RDMA40G_CQ_SIGNATURE;
  uk.cq_base = info->cq_base;
  uk.cqe_alloc_reg = 0;
  uk.shadow_area = info->shadow_area;
  uk.cq_id = 0;
  uk.cq_size = info->num_elem;
  uk.head = 0;
  uk.tail = 0;
  uk.size = info->num_elem;
  uk.polarity = 1;
  uk.avoid_mem_cflct = info->avoid_mem_cflct;
  cq->cq_pa = info->cq_pa;
  cq->shadow_area_pa = info->shadow_area_pa;
  cq->device = info->device;
  cq->ceq_id = info->ceq_id;
  cq->shadow_read_threshold = info->shadow_read_threshold;
  cq->ceqe_mask = info->ceqe_mask;
  cq->virtual_map = info->virtual_map;
  cq->pbl_chunk_size = info->pbl_chunk_size;
  cq->cq_type = RDMA40G_CQ_TYPE_CCQ;
  cq->ceq_id_valid = info->ceq_id_valid;
  cq->flag60 = info->flag60;
  cq->byte56 = info->byte56;
  cq->first_pm_pbl_idx = info->first_pm_pbl_idx;
  info->device->ccq = cq;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_ccq_create(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t check_overflow,
                                  std::uint8_t post) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ccq_create: bad ccq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_ccq_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const rdma40g_cq_wqe_layout layout{.threshold_ring_byte56 = true,
                                     .first_pm_pbl_idx = true,
                                     .virtual_map_bits = true,
                                     .check_overflow = true,
                                     .resize = false};
  const rdma40g_status status =
      rdma40g_cq_command(cqp, wqe, cq, RDMA40G_CQP_OP_CREATE_CQ, rdma40g_cq_fields(cq, check_overflow), layout, post);
  if (status != RDMA40G_SUCCESS || post == 0) return status;
  return rdma40g_ccq_create_done(cq);
}

rdma40g_status rdma40g_ccq_destroy(rdma40g_cq* cq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ccq_destroy: bad ccq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_ccq_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const rdma40g_cq_wqe_layout layout{.threshold_ring_byte56 = false,
                                     .first_pm_pbl_idx = false,
                                     .virtual_map_bits = false,
                                     .check_overflow = false,
                                     .resize = false};
  return rdma40g_cq_command(cqp, wqe, cq, RDMA40G_CQP_OP_DESTROY_CQ, rdma40g_cq_fields(cq, 0), layout, post);
}

rdma40g_status rdma40g_ccq_create_done(rdma40g_cq* cq) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ccq_create_done: bad ccq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_CREATE_CQ, nullptr);
}

rdma40g_status rdma40g_ccq_noop(void*) { return RDMA40G_SUCCESS; }

rdma40g_status rdma40g_ccq_get_cqe_info(rdma40g_cq* cq, rdma40g_ccq_cqe_info* info) {
  rdma40g_cqp* cqp = CqCqp(cq);
  if (cqp == nullptr || info == nullptr || cq->cq_uk.size == 0 || cq->cq_uk.head >= cq->cq_uk.size) {
    RDMA40G_DIAG("%s: rdma40g_ccq_get_cqe_info: bad ccq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_cq_uk& uk = cq->cq_uk;
  const std::uint32_t stride = uk.avoid_mem_cflct != 0 ? RDMA40G_LARGE_CQE_SIZE : RDMA40G_CQE_SIZE;
  const HWL_DEVICE_ADDRESS entry = uk.cq_base + uk.head * stride;
  std::uint64_t header = 0;
  rdma40g_read_qword(entry, kCqeHeader, &header);
  if (rdma40g_get_field(header, kValidBit, 1) != uk.polarity) return RDMA40G_ERR_QUEUE_EMPTY;

  // The entry names the CQP and one of its slots; only the device's own CQP
  // and a slot of its ring are taken (an address is never followed).
  std::uint64_t named = 0;
  rdma40g_read_qword(entry, kCqeCqp, &named);
  const auto index = static_cast<std::uint32_t>(rdma40g_get_field(header, 32, 14));
  if (named != reinterpret_cast<std::uintptr_t>(cqp) || index >= cqp->sq_size) {
    RDMA40G_DIAG("%s: rdma40g_ccq_get_cqe_info: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_ccq_cqe_info taken{};
  taken.error = static_cast<std::uint8_t>(rdma40g_get_field(header, kCqeErrorBit, 1));
  if (taken.error != 0) {
    taken.maj_err_code = static_cast<std::uint16_t>(rdma40g_get_field(header, 16, 16));
    taken.min_err_code = static_cast<std::uint16_t>(rdma40g_get_field(header, 0, 16));
  }
  taken.scratch = cqp->scratch_array != nullptr ? cqp->scratch_array[index] : 0;
  std::uint64_t value = 0;
  rdma40g_read_qword(entry, kCqeReturnValue, &value);
  taken.op_ret_val = static_cast<std::uint32_t>(value);
  std::uint64_t wqe_header = 0;
  rdma40g_read_qword(cqp->sq_base + index * RDMA40G_CQP_WQE_SIZE, RDMA40G_CQP_WQE_HEADER, &wqe_header);
  taken.op_code =
      static_cast<std::uint8_t>(rdma40g_get_field(wqe_header, RDMA40G_CQP_OPCODE_SHIFT, RDMA40G_CQP_OPCODE_WIDTH));
  taken.cqp = cqp;
  *info = taken;

  rdma40g_status status = RDMA40G_SUCCESS;
  if ((uk.head + uk.size - uk.tail) % uk.size + 1 == uk.size) {
    status = RDMA40G_ERR_RING_FULL;
  } else {
    uk.head = (uk.head + 1) % uk.size;
  }
  if (uk.head == 0) uk.polarity = Flip(uk.polarity);
  uk.tail = (uk.tail + 1) % uk.size;
  if (uk.shadow_area != 0) rdma40g_write_qword(uk.shadow_area, kShadowHead, uk.head);
  cqp->tail = (cqp->tail + 1) % cqp->ring_size;
  return status;
}

void rdma40g_ccq_arm(rdma40g_cq* cq) {
  if (!CqRecordValid(cq) || !rdma40g_device_valid(cq->device) || cq->cq_uk.shadow_area == 0) return;
  std::uint64_t word = 0;
  rdma40g_read_qword(cq->cq_uk.shadow_area, kShadowArm, &word);
  const std::uint64_t sequence = (rdma40g_get_field(word, 16, 2) + 1) & 0x3;
  word = (word & 0xBFFF) | 0x4000 | sequence << 16;
  rdma40g_write_qword(cq->cq_uk.shadow_area, kShadowArm, word);
  rdma40g_wr32(cq->device, rdma40g_register(cq->device, RDMA40G_CQARM, RDMA40G_VF_CQARM), cq->cq_uk.cq_id);
}

// ---- completion event queues ----

rdma40g_status rdma40g_ceq_init(rdma40g_ceq* ceq, rdma40g_ceq_init_info* info) {
  if (ceq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_device_valid(info->device)) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: bad info->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->ceqe_base == 0) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: bad info->ceqe_base ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->elem_cnt == 0 || info->elem_cnt > RDMA40G_MAX_CEQ_ENTRIES) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: invalid elem_cnt 0x%x\n", info->elem_cnt);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  if (info->ceq_id >= RDMA40G_MAX_CEQS) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: invalid ceq id 0x%x\n", info->ceq_id);
    return RDMA40G_ERR_INVALID_CEQ_ID;
  }
  if (!PblIndexFits(info->device, info->virtual_map, info->first_pm_pbl_idx)) {
    RDMA40G_DIAG("%s: rdma40g_ceq_init: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  const bool paged = info->virtual_map != 0;
  ceq->signature = RDMA40G_CEQ_SIGNATURE;
  ceq->size = sizeof(rdma40g_ceq);
  ceq->ceq_elem_pa = info->ceqe_pa;
  ceq->device = info->device;
  ceq->ceqe_base = info->ceqe_base;
  ceq->pbl_list = paged ? info->pbl_list : 0;
  ceq->ceq_id = info->ceq_id;
  ceq->elem_cnt = info->elem_cnt;
  ceq->tail = 0;
  ceq->head = 0;
  ceq->ring_size = info->elem_cnt;
  ceq->virtual_map = info->virtual_map;
  ceq->pbl_chunk_size = paged ? info->pbl_chunk_size : 0;
  ceq->flag60 = info->flag60;
  ceq->byte56 = info->byte56;
  ceq->first_pm_pbl_idx = paged ? info->first_pm_pbl_idx : 0;
  ceq->polarity = 1;
  info->device->ceq[info->ceq_id] = ceq;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_ceq_create(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = CeqCqp(ceq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ceq_create: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_ceq_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return PostQueueCommand(cqp, wqe, RDMA40G_CQP_OP_CREATE_CEQ, CeqCommand(ceq, true), post);
}

rdma40g_status rdma40g_ceq_destroy(rdma40g_ceq* ceq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = CeqCqp(ceq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_ceq_destroy: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_ceq_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return PostQueueCommand(cqp, wqe, RDMA40G_CQP_OP_DESTROY_CEQ, CeqCommand(ceq, false), post);
}

rdma40g_status rdma40g_cceq_create(rdma40g_ceq* ceq, std::uint64_t scratch) {
  if (CeqCqp(ceq) == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cceq_create: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_status status = rdma40g_ceq_create(ceq, scratch, 1);
  if (status != RDMA40G_SUCCESS) return status;
  return rdma40g_cceq_create_done(ceq);
}

rdma40g_status rdma40g_cceq_create_done(rdma40g_ceq* ceq) {
  rdma40g_cqp* cqp = CeqCqp(ceq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cceq_create_done: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_CREATE_CEQ, nullptr);
}

rdma40g_status rdma40g_cceq_destroy_done(rdma40g_ceq* ceq) {
  rdma40g_cqp* cqp = CeqCqp(ceq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cceq_destroy_done: bad ceq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_DESTROY_CEQ, nullptr);
}

rdma40g_cq* rdma40g_process_ceq(rdma40g_device* device, rdma40g_ceq* ceq) {
  if (CeqCqp(ceq) == nullptr || !rdma40g_device_valid(device) || ceq->head >= ceq->ring_size) return nullptr;
  std::uint64_t entry = 0;
  rdma40g_read_qword(ceq->ceqe_base, RDMA40G_CEQE_SIZE * ceq->head, &entry);
  if (rdma40g_get_field(entry, kValidBit, 1) != ceq->polarity) return nullptr;

  // Only a CQ the device made is followed; any other address is not read.
  const std::uint64_t named = rdma40g_get_field(entry, 0, 63) << 1;
  const bool known = named <= UINTPTR_MAX &&
                     rdma40g_device_knows_cq(ceq->device, reinterpret_cast<void*>(static_cast<std::uintptr_t>(named)));
  rdma40g_cq* cq = known ? reinterpret_cast<rdma40g_cq*>(static_cast<std::uintptr_t>(named)) : nullptr;
  if (cq == nullptr || cq->cq_uk.signature != RDMA40G_CQ_SIGNATURE || rdma40g_device_cqp(cq->device) == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_process_ceq: bad cq ptr\n");
    return nullptr;
  }
  ceq->head = (ceq->head + 1) % ceq->ring_size;
  if (ceq->head == 0) ceq->polarity = Flip(ceq->polarity);
  rdma40g_wr32(device, rdma40g_register(device, RDMA40G_CQACK, RDMA40G_VF_CQACK), cq->cq_uk.cq_id);
  return cq;
}

// ---- the asynchronous event queue ----

rdma40g_status rdma40g_aeq_init(rdma40g_aeq* aeq, rdma40g_aeq_init_info* info) {
  if (aeq == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_device_valid(info->device)) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: bad info->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->aeqe_base == 0) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: bad info->aeqe_base ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->elem_cnt == 0 || info->elem_cnt > RDMA40G_MAX_AEQ_ENTRIES) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: invalid elem_cnt 0x%x\n", info->elem_cnt);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  if (!PblIndexFits(info->device, info->virtual_map, info->first_pm_pbl_idx)) {
    RDMA40G_DIAG("%s: rdma40g_aeq_init: Invalid first_pm_pbl_idx 0x%x\n", info->first_pm_pbl_idx);
    return RDMA40G_ERR_INVALID_PBLE_INDEX;
  }
  const bool paged = info->virtual_map != 0;
  aeq->signature = RDMA40G_AEQ_SIGNATURE;
  aeq->size = sizeof(rdma40g_aeq);
  aeq->aeq_elem_pa = info->aeq_elem_pa;
  aeq->device = info->device;
  aeq->aeqe_base = info->aeqe_base;
  aeq->pbl_list = paged ? info->pbl_list : 0;
  aeq->elem_cnt = info->elem_cnt;
  aeq->tail = 0;
  aeq->head = 0;
  aeq->ring_size = info->elem_cnt;
  aeq->virtual_map = info->virtual_map;
  aeq->pbl_chunk_size = paged ? info->pbl_chunk_size : 0;
  aeq->first_pm_pbl_idx = paged ? info->first_pm_pbl_idx : 0;
  aeq->polarity = 1;
  info->device->aeq = aeq;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_aeq_create(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = AeqCqp(aeq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_create: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_aeq_create: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return PostQueueCommand(cqp, wqe, RDMA40G_CQP_OP_CREATE_AEQ, AeqCommand(aeq, true), post);
}

rdma40g_status rdma40g_aeq_destroy(rdma40g_aeq* aeq, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_cqp* cqp = AeqCqp(aeq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_destroy: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_aeq_destroy: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return PostQueueCommand(cqp, wqe, RDMA40G_CQP_OP_DESTROY_AEQ, AeqCommand(aeq, false), post);
}

rdma40g_status rdma40g_aeq_create_done(rdma40g_aeq* aeq) {
  rdma40g_cqp* cqp = AeqCqp(aeq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_create_done: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_CREATE_AEQ, nullptr);
}

rdma40g_status rdma40g_aeq_destroy_done(rdma40g_aeq* aeq) {
  rdma40g_cqp* cqp = AeqCqp(aeq);
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_aeq_destroy_done: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  return rdma40g_poll_for_cqp_op_done(cqp, RDMA40G_CQP_OP_DESTROY_AEQ, nullptr);
}

rdma40g_status rdma40g_get_next_aeqe(rdma40g_aeq* aeq, rdma40g_aeqe_info* info) {
  if (AeqCqp(aeq) == nullptr || info == nullptr || aeq->head >= aeq->ring_size) {
    RDMA40G_DIAG("%s: rdma40g_get_next_aeqe: bad aeq ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const HWL_DEVICE_ADDRESS entry = aeq->aeqe_base + RDMA40G_AEQE_SIZE * aeq->head;
  std::uint64_t word = 0;
  rdma40g_read_qword(entry, 8, &word);
  if (rdma40g_get_field(word, kValidBit, 1) != aeq->polarity) return RDMA40G_ERR_QUEUE_EMPTY;
  std::uint64_t context = 0;
  rdma40g_read_qword(entry, 0, &context);

  info->qp_cq_id = static_cast<std::uint32_t>(rdma40g_get_field(word, 0, 18));
  info->ae_id = static_cast<std::uint16_t>(rdma40g_get_field(word, 34, 16));
  info->tcp_state = static_cast<std::uint8_t>(rdma40g_get_field(word, 57, 4));
  info->iwarp_state = static_cast<std::uint8_t>(rdma40g_get_field(word, 54, 3));
  info->field61 = static_cast<std::uint8_t>(rdma40g_get_field(word, 61, 2));
  info->flag33 = static_cast<std::uint8_t>(rdma40g_get_field(word, 33, 1));
  const auto index = static_cast<std::uint16_t>(rdma40g_get_field(word, 18, 14));
  // The flags, entry index and context each source fills; other sources
  // leave the caller's record as it was.
  struct SourceRow {
    std::uint32_t source;
    std::uint8_t qp, cq, sq, in_rdrsp_wr, out_rdrsp;
    bool index_from_entry, index_zero;
  };
  // clang-format off
  static constexpr SourceRow kSources[] = {
      {.source = kSourceQp,              .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 0, .index_from_entry = true,  .index_zero = false},
      {.source = kSourceCq,              .qp = 0, .cq = 1, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 0, .index_from_entry = false, .index_zero = false},
      {.source = kSourceSq,              .qp = 1, .cq = 0, .sq = 1, .in_rdrsp_wr = 0, .out_rdrsp = 0, .index_from_entry = true,  .index_zero = false},
      {.source = kSourceInReadResponse,  .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 1, .out_rdrsp = 0, .index_from_entry = false, .index_zero = true},
      {.source = kSourceOutReadResponse, .qp = 1, .cq = 0, .sq = 0, .in_rdrsp_wr = 0, .out_rdrsp = 1, .index_from_entry = false, .index_zero = true},
  };
  // clang-format on
  const auto source = static_cast<std::uint32_t>(rdma40g_get_field(word, 50, 4));
  for (const SourceRow& row : kSources) {
    if (row.source != source) continue;
    info->qp = row.qp;
    info->cq = row.cq;
    info->sq = row.sq;
    info->in_rdrsp_wr = row.in_rdrsp_wr;
    info->out_rdrsp = row.out_rdrsp;
    if (row.index_from_entry) info->wqe_idx = index;
    if (row.index_zero) info->wqe_idx = 0;
    info->compl_ctx = context;
  }
  aeq->head = (aeq->head + 1) % aeq->ring_size;
  if (aeq->head == 0) aeq->polarity = Flip(aeq->polarity);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_repost_aeq_entries(rdma40g_device* device, std::uint32_t count) {
  if (!rdma40g_device_valid(device)) {
    RDMA40G_DIAG("%s: rdma40g_repost_aeq_entries: bad dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (count > RDMA40G_MAX_AEQ_REPOST) {
    RDMA40G_DIAG("%s: rdma40g_repost_aeq_entries:count 0x%x is > MAX\n", count);
    return RDMA40G_ERR_INVALID_SIZE;
  }
  rdma40g_wr32(device, rdma40g_register(device, RDMA40G_AEQALLOC, RDMA40G_VF_AEQALLOC), count);
  return RDMA40G_SUCCESS;
}
