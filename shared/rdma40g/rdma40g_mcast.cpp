// Address-vector and multicast-group commands and the group bookkeeping.
#include "rdma40g_mcast.h"

#include "rdma40g_cqp.h"

namespace {

// Address-vector WQE, by byte offset and bit.
constexpr std::uint32_t kAvFields = 8;     // A8 in 32-39, A0 in 48-63
constexpr std::uint32_t kAvFields2 = 16;   // A56 in 0-19, A12 in 32-39, A4 in 48-59
constexpr std::uint32_t kAvAddress = 32;   // the 32-bit address, or A36 / A32
constexpr std::uint32_t kAvAddress2 = 40;  // A28 / A24
constexpr std::uint32_t kAvPorts = 48;     // A52 in 0-15, A50 in 16-31
constexpr unsigned kAvLowBits = 20;
constexpr unsigned kAvIndexWidth = 16;
constexpr unsigned kAvIpv4Shift = 59;

// Multicast WQE and context.
constexpr std::uint32_t kMcastContextAddress = 16;
constexpr unsigned kMgIdWidth = 16;
constexpr unsigned kMemberQpWidth = 18;
constexpr unsigned kMemberPresentShift = 31;
constexpr unsigned kMemberValueShift = 32;

std::uint64_t Words(std::uint32_t low, std::uint32_t high) {
  return rdma40g_field(low, 0, 32) | rdma40g_field(high, 32, 32);
}

bool Present(const rdma40g_mcast_member& member) { return (member.flags & RDMA40G_MCAST_MEMBER_VALID) != 0; }

}  // namespace

// ---- address vectors ----

rdma40g_status rdma40g_access_addr_vect(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info, std::uint8_t opcode,
                                        std::uint64_t scratch, std::uint8_t post) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_create_addr_vect: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_create_addr_vect: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_create_addr_vect: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const bool ipv4 = info->ipv4_valid != 0;
  rdma40g_write_qword(wqe.address, kAvFields, rdma40g_field(info->a8, 32, 8) | rdma40g_field(info->a0, 48, 16));
  std::uint64_t fields2 =
      rdma40g_field(info->a56, 0, kAvLowBits) | rdma40g_field(info->a12, 32, 8) | rdma40g_field(info->a4, 48, 12);
  if (!ipv4) fields2 |= rdma40g_field(info->a16, 0, kAvLowBits);
  rdma40g_write_qword(wqe.address, kAvFields2, fields2);
  if (ipv4) {
    rdma40g_write_qword(wqe.address, kAvAddress, rdma40g_field(info->a16, 0, 32));
  } else {
    rdma40g_write_qword(wqe.address, kAvAddress, Words(info->a36, info->a32));
    rdma40g_write_qword(wqe.address, kAvAddress2, Words(info->a28, info->a24));
  }
  // Before the header: the valid bit is the WQE's last store.
  rdma40g_write_qword(wqe.address, kAvPorts, rdma40g_field(info->a52, 0, 16) | rdma40g_field(info->a50, 16, 16));
  const std::uint64_t header = rdma40g_field(info->index, 0, kAvIndexWidth) |
                               rdma40g_field(ipv4 ? 1 : 0, kAvIpv4Shift, 1) | rdma40g_field(info->flag60, 60, 1) |
                               rdma40g_field(info->flag61, 61, 1) | rdma40g_field(info->flag62, 62, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, opcode, header, post);
}

rdma40g_status rdma40g_addr_vect_op_1c(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_addr_vect(cqp, info, RDMA40G_CQP_OP_CREATE_ADDR_VECT, scratch, post);
}
rdma40g_status rdma40g_addr_vect_op_1d(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_addr_vect(cqp, info, RDMA40G_CQP_OP_MODIFY_ADDR_VECT, scratch, post);
}
rdma40g_status rdma40g_addr_vect_op_1e(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_addr_vect(cqp, info, RDMA40G_CQP_OP_DESTROY_ADDR_VECT, scratch, post);
}

// ---- multicast groups ----

rdma40g_status rdma40g_access_mcast_grp(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info, std::uint8_t opcode,
                                        std::uint64_t scratch, std::uint8_t post) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_access_mcast_grp: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_create_mcast_grp: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->mg_id > RDMA40G_MAX_MCAST_GROUP) {
    RDMA40G_DIAG("%s: rdma40g_access_mcast_grp: mg_id out of range\n");
    return RDMA40G_ERR_BAD_PARAM;
  }
  // The context first: a slot taken and left unwritten would stop the
  // engine at it.
  const rdma40g_status status = rdma40g_create_mg_ctx(info);
  if (status != RDMA40G_SUCCESS) return status;
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_create_mcast_grp: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, kMcastContextAddress, info->ctx_buffer_pa);
  return rdma40g_cqp_finish_wqe(cqp, wqe, opcode, rdma40g_field(info->mg_id, 0, kMgIdWidth), post);
}

rdma40g_status rdma40g_mcast_grp_op_26(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_mcast_grp(cqp, info, RDMA40G_CQP_OP_CREATE_MCAST_GRP, scratch, post);
}
rdma40g_status rdma40g_mcast_grp_op_27(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_mcast_grp(cqp, info, RDMA40G_CQP_OP_MODIFY_MCAST_GRP, scratch, post);
}
rdma40g_status rdma40g_mcast_grp_op_28(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info, std::uint64_t scratch,
                                       std::uint8_t post) {
  return rdma40g_access_mcast_grp(cqp, info, RDMA40G_CQP_OP_DESTROY_MCAST_GRP, scratch, post);
}

rdma40g_status rdma40g_create_mg_ctx(rdma40g_mcast_grp_info* info) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_access_mcast_grp: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->ctx_buffer == 0) {
    RDMA40G_DIAG("%s: rdma40g_create_mg_ctx: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  for (std::uint32_t offset = 0; offset < RDMA40G_MCAST_CONTEXT_BYTES; offset += 8)
    rdma40g_write_qword(info->ctx_buffer, offset, 0);
  std::uint32_t offset = 0;
  for (const rdma40g_mcast_member& member : info->members) {
    if (!Present(member)) continue;
    rdma40g_write_qword(info->ctx_buffer, offset,
                        rdma40g_field(member.qp_word, 0, kMemberQpWidth) | rdma40g_field(1, kMemberPresentShift, 1) |
                            rdma40g_field(member.value, kMemberValueShift, 16));
    offset += 8;
  }
  return RDMA40G_SUCCESS;
}

bool rdma40g_mcast_member_match(const rdma40g_mcast_member* a, const rdma40g_mcast_member* b) {
  return a->value == b->value && (a->qp_word & RDMA40G_MCAST_QP_ID_MASK) == (b->qp_word & RDMA40G_MCAST_QP_ID_MASK);
}

rdma40g_status rdma40g_add_mcast_grp(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_mcast_grp: bad ctx ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (member == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_mcast_grp: bad mg ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_mcast_member* free_slot = nullptr;
  for (rdma40g_mcast_member& slot : info->members) {
    if (!Present(slot)) {
      if (free_slot == nullptr) free_slot = &slot;
      continue;
    }
    if (rdma40g_mcast_member_match(&slot, member)) {
      slot.use_count = slot.use_count + 1;
      return RDMA40G_SUCCESS;
    }
  }
  if (free_slot == nullptr) return RDMA40G_ERR_NO_FREE_SLOT;
  *free_slot = *member;
  free_slot->flags = static_cast<std::uint8_t>(free_slot->flags | RDMA40G_MCAST_MEMBER_VALID);
  free_slot->use_count = 1;
  info->member_count = info->member_count + 1;
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_del_mcast_grp(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_del_mcast_grp: bad ctx ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (member == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_del_mcast_grp: bad mg ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  for (rdma40g_mcast_member& slot : info->members) {
    if (!Present(slot) || !rdma40g_mcast_member_match(&slot, member)) continue;
    const std::uint32_t uses = slot.use_count;
    // A count already at 0 (a record not kept by these routines) frees the
    // slot rather than wrapping.
    if (uses <= 1) {
      slot.use_count = 0;
      slot.flags = static_cast<std::uint8_t>(slot.flags & ~RDMA40G_MCAST_MEMBER_VALID);
      info->member_count = info->member_count - 1;
    } else {
      slot.use_count = uses - 1;
    }
    return RDMA40G_SUCCESS;
  }
  return RDMA40G_ERR_BAD_PARAM;
}
