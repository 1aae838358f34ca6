#include "rdma40g_cqp.h"

#include "rdma40g_queues.h"

namespace {

// Host context, by byte offset.
constexpr std::uint32_t kHostContextBytes = 64;
constexpr std::uint32_t kHostContextSq = 8;
constexpr std::uint32_t kHostContextQuery = 16;
constexpr std::uint32_t kHostContextRecord = 24;

std::uint32_t AddressHigh(const rdma40g_device* device) {
  return rdma40g_register(device, RDMA40G_CQPADDRHIGH, RDMA40G_VF_CQPADDRHIGH);
}
std::uint32_t AddressLow(const rdma40g_device* device) {
  return rdma40g_register(device, RDMA40G_CQPADDRLOW, RDMA40G_VF_CQPADDRLOW);
}
std::uint32_t Done(const rdma40g_device* device) {
  return rdma40g_register(device, RDMA40G_CCQPSTATUS, RDMA40G_VF_CCQPSTATUS);
}
std::uint32_t Doorbell(const rdma40g_device* device) {
  return rdma40g_register(device, RDMA40G_CQPDB, RDMA40G_VF_CQPDB);
}
std::uint32_t Tail(const rdma40g_device* device) {
  return rdma40g_register(device, RDMA40G_CQPTAIL, RDMA40G_VF_CQPTAIL);
}

// Reads the done register up to 1001 times, 10 µs apart, until it is
// non-zero (`up`) or zero.
bool WaitForDone(const rdma40g_cqp* cqp, bool up) {
  for (std::uint32_t read = 0; read < RDMA40G_CQP_DONE_READS; ++read) {
    HwlDelayMicroseconds(RDMA40G_CQP_POLL_US);
    const bool set = rdma40g_rd32(cqp->device, Done(cqp->device)) != 0;
    if (set == up) return true;
  }
  return false;
}

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

std::uint8_t rdma40g_size_encoding(std::uint32_t size, std::uint8_t flag) {
  std::uint32_t quarters = size / 4;
  std::uint8_t encoding = flag;
  while (quarters > 1) {
    quarters >>= 1;
    ++encoding;
  }
  return encoding;
}

bool rdma40g_cqp_valid(const rdma40g_cqp* cqp) {
  // A ring without slots cannot have come from init: taken as no CQP.
  return cqp != nullptr && cqp->signature == RDMA40G_QP_SIGNATURE && cqp->sq_base != 0 && cqp->sq_size != 0 &&
         cqp->ring_size != 0 && rdma40g_device_valid(cqp->device);
}

rdma40g_cqp* rdma40g_device_cqp(const rdma40g_device* device) {
  return rdma40g_device_valid(device) && rdma40g_cqp_valid(device->cqp) ? device->cqp : nullptr;
}

rdma40g_status rdma40g_cqp_init(rdma40g_cqp* cqp, rdma40g_cqp_init_info* info) {
  if (cqp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cqp_init: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_cqp_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_device_valid(info->device)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_init: bad info->dev ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!PowerOfTwo(info->sq_size) || info->sq_size < RDMA40G_CQP_MIN_SIZE || info->sq_size > RDMA40G_CQP_MAX_SIZE) {
    return RDMA40G_ERR_INVALID_SIZE;
  }
  cqp->signature = RDMA40G_QP_SIGNATURE;
  cqp->size = sizeof(rdma40g_cqp);
  cqp->sq_size = info->sq_size;
  cqp->sq_size_encoding = rdma40g_size_encoding(info->sq_size, 1);
  cqp->sq_base = info->sq_base;
  cqp->host_ctx = info->host_ctx;
  cqp->sq_pa = info->sq_pa;
  cqp->host_ctx_pa = info->host_ctx_pa;
  cqp->device = info->device;
  cqp->host_ctx_byte = info->host_ctx_byte;
  cqp->host_ctx_flag = info->host_ctx_flag;
  cqp->scratch_array = info->scratch_array;
  cqp->polarity = 0;
  cqp->head = 0;
  cqp->tail = 0;
  cqp->ring_size = info->sq_size;
  info->device->cqp = cqp;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cqp_create(rdma40g_cqp* cqp, std::uint16_t* major, std::uint16_t* minor) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_create: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_device* device = cqp->device;
  rdma40g_write_qword(cqp->host_ctx, 0,
                      rdma40g_field(cqp->host_ctx_flag, 0, 1) | rdma40g_field(cqp->sq_size_encoding, 8, 4) |
                          rdma40g_field(cqp->host_ctx_byte, 24, 8));
  rdma40g_write_qword(cqp->host_ctx, kHostContextSq, cqp->sq_pa);
  rdma40g_write_qword(cqp->host_ctx, kHostContextQuery, device->fpm_query_buf_pa);
  rdma40g_write_qword(cqp->host_ctx, kHostContextRecord, reinterpret_cast<std::uintptr_t>(cqp));
  for (std::uint32_t offset = kHostContextRecord + 8; offset < kHostContextBytes; offset += 8) {
    rdma40g_write_qword(cqp->host_ctx, offset, 0);
  }
  rdma40g_wr32(device, AddressHigh(device), static_cast<std::uint32_t>(cqp->host_ctx_pa >> 32));
  rdma40g_wr32(device, AddressLow(device), static_cast<std::uint32_t>(cqp->host_ctx_pa));
  if (WaitForDone(cqp, true)) return RDMA40G_SUCCESS;

  const std::uint32_t codes = rdma40g_rd32(device, RDMA40G_CQPERRCODES);
  if (major != nullptr) *major = static_cast<std::uint16_t>(codes >> 16);
  if (minor != nullptr) *minor = static_cast<std::uint16_t>(codes);
  RDMA40G_DIAG("%s: rdma40g_cqp_create: cqp create timeout\n");
  return RDMA40G_ERR_TIMEOUT;
}

rdma40g_status rdma40g_cqp_create_done(rdma40g_cqp* cqp) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_create_done: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (WaitForDone(cqp, true)) return RDMA40G_SUCCESS;
  RDMA40G_DIAG("%s: rdma40g_cqp_create_done: timeout\n");
  return RDMA40G_ERR_TIMEOUT;
}

rdma40g_status rdma40g_cqp_destroy_done(rdma40g_cqp* cqp) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_destroy_done: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (WaitForDone(cqp, false)) return RDMA40G_SUCCESS;
  RDMA40G_DIAG("%s: rdma40g_cqp_destroy_done: timeout\n");
  return RDMA40G_ERR_TIMEOUT;
}

rdma40g_status rdma40g_cqp_destroy(rdma40g_cqp* cqp) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_destroy: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_wr32(cqp->device, AddressHigh(cqp->device), 0);
  rdma40g_wr32(cqp->device, AddressLow(cqp->device), 0);
  return WaitForDone(cqp, false) ? RDMA40G_SUCCESS : RDMA40G_ERR_TIMEOUT;
}

HWL_DEVICE_ADDRESS rdma40g_cqp_get_next_send_wqe(rdma40g_cqp* cqp, std::uint32_t* index) {
  // A ring whose figures no init wrote (or that a caller spoiled) hands out nothing.
  if (!rdma40g_cqp_valid(cqp) || cqp->head >= cqp->sq_size || cqp->tail >= cqp->sq_size) return 0;
  const std::uint32_t size = cqp->sq_size;
  if ((cqp->head + size - cqp->tail) % size + 1 == size) {
    RDMA40G_DIAG("%s: rdma40g_cqp_get_next_send_wqe: ring is full head %x tail %x size %x\n", cqp->head, cqp->tail,
                 size);
    return 0;
  }
  const std::uint32_t taken = cqp->head;
  cqp->head = (cqp->head + 1) % size;
  if (taken == 0) cqp->polarity = cqp->polarity != 0 ? 0 : 1;
  if (index != nullptr) *index = taken;
  return cqp->sq_base + RDMA40G_CQP_WQE_SIZE * taken;
}

rdma40g_status rdma40g_cqp_post_sq(rdma40g_cqp* cqp) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_post_sq: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_wr32(cqp->device, Doorbell(cqp->device), cqp->head);
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_poll_for_cqp_op_done(rdma40g_cqp* cqp, std::uint8_t opcode, rdma40g_ccq_cqe_info* info) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_poll_for_cqp_op_done: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_cq* ccq = cqp->device->ccq;
  rdma40g_ccq_cqe_info completion{};
  for (std::uint32_t attempt = 1;; ++attempt) {
    if (attempt > RDMA40G_CQP_COMPL_ATTEMPTS) {
      RDMA40G_DIAG("%s: rdma40g_poll_for_cqp_op_done: timeout\n");
      return RDMA40G_ERR_TIMEOUT;
    }
    if (rdma40g_ccq_get_cqe_info(ccq, &completion) == RDMA40G_SUCCESS) break;
    HwlDelayMicroseconds(RDMA40G_CQP_POLL_US);
  }
  rdma40g_status status = RDMA40G_SUCCESS;
  if (completion.error != 0) {
    RDMA40G_DIAG("%s: rdma40g_poll_for_cqp_op_done: hw returned cqp error\n");
    status = RDMA40G_ERR_CQP_COMPL_ERROR;
  } else if (completion.op_code != opcode) {
    RDMA40G_DIAG("%s: rdma40g_poll_for_cqp_op_done: opcode mismatch for my op code 0x%x, returned opcode %x\n", opcode,
                 completion.op_code);
  }
  if (info != nullptr) *info = completion;
  return status;
}

rdma40g_cqp_wqe rdma40g_cqp_start_wqe(rdma40g_cqp* cqp, std::uint64_t scratch) {
  rdma40g_cqp_wqe wqe{};
  wqe.address = rdma40g_cqp_get_next_send_wqe(cqp, &wqe.index);
  if (wqe.address == 0) return wqe;
  if (cqp->scratch_array != nullptr) cqp->scratch_array[wqe.index] = scratch;
  for (std::uint32_t offset = 0; offset < RDMA40G_CQP_WQE_SIZE; offset += 8)
    rdma40g_write_qword(wqe.address, offset, 0);
  return wqe;
}

rdma40g_status rdma40g_cqp_finish_wqe(rdma40g_cqp* cqp, const rdma40g_cqp_wqe& wqe, std::uint8_t opcode,
                                      std::uint64_t header_bits, std::uint8_t post) {
  const std::uint64_t header = header_bits | rdma40g_field(opcode, RDMA40G_CQP_OPCODE_SHIFT, RDMA40G_CQP_OPCODE_WIDTH) |
                               rdma40g_field(cqp->polarity, RDMA40G_CQP_VALID_SHIFT, 1);
  rdma40g_write_qword(wqe.address, RDMA40G_CQP_WQE_HEADER, header);
  return post != 0 ? rdma40g_cqp_post_sq(cqp) : RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_cqp_nop(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_cqp_nop: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_cqp_nop: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_NOP, 0, post);
}

rdma40g_status rdma40g_cqp_register_command(rdma40g_cqp* cqp, const rdma40g_register_command& command,
                                            std::uint64_t scratch, std::uint8_t post, std::uint8_t wait_by_register) {
  if (!rdma40g_cqp_valid(cqp)) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s", command.name, command.bad_cqp);
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_device* device = cqp->device;
  // An error the engine shows for an earlier command refuses this one before
  // it takes a slot: a WQE written and left unposted would go to the engine
  // with the next post of any command.
  const std::uint32_t tail = rdma40g_rd32(device, Tail(device));
  if ((tail & RDMA40G_CQPTAIL_ERROR) != 0) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s", command.name, command.prev_error);
    return RDMA40G_ERR_CQP_COMPL_ERROR;
  }
  const std::uint32_t remembered = tail & RDMA40G_CQPTAIL_MASK;
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s", command.name, command.ring_full);
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, 16, command.quadword16);
  rdma40g_write_qword(wqe.address, 32, command.quadword32);
  rdma40g_status status = rdma40g_cqp_finish_wqe(cqp, wqe, command.opcode, 0, post);
  if (post == 0 || status != RDMA40G_SUCCESS) return status;
  if (wait_by_register == 0) return rdma40g_poll_for_cqp_op_done(cqp, command.opcode, nullptr);

  for (std::uint32_t poll = 0; poll < command.register_polls; ++poll) {
    const std::uint32_t now = rdma40g_rd32(device, Tail(device));
    if ((now & RDMA40G_CQPTAIL_ERROR) != 0) status = RDMA40G_ERR_CQP_COMPL_ERROR;
    if ((now & RDMA40G_CQPTAIL_MASK) != remembered) {
      cqp->tail = (cqp->tail + 1) % cqp->ring_size;
      return status;
    }
    HwlDelayMicroseconds(RDMA40G_CQP_POLL_US);
  }
  HwlDebugPrint(RDMA40G_TRACE_DIAG, "%s: %s", command.name, command.timeout);
  return RDMA40G_ERR_TIMEOUT;
}
