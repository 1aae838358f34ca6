// Datagram QPs: initialisation, the host-context setter and the commands.
#include "rdma40g_uda.h"

#include <cstring>

#include "rdma40g_uk.h"

namespace {

std::uint64_t Field(std::uint64_t value, unsigned shift, unsigned width) { return rdma40g_field(value, shift, width); }

bool PdHasDevice(const rdma40g_pd* pd) { return pd != nullptr && rdma40g_device_valid(pd->device); }

// The device of a QP a datagram command names, or none after tracing why
// (each command's messages in `texts`: bad qp, bad pd, bad dev, bad ops;
// an empty one prints nothing).
struct CommandTexts {
  const char* bad_qp;
  const char* bad_pd;
  const char* bad_device;
  const char* bad_ops;
};

rdma40g_device* CommandDevice(const rdma40g_qp* qp, const char* name, const CommandTexts& texts) {
  const char* failure = nullptr;
  rdma40g_device* device = nullptr;
  if (qp == nullptr) {
    failure = texts.bad_qp;
  } else if (qp->pd == nullptr) {
    failure = texts.bad_pd;
  } else if (!rdma40g_device_valid(qp->pd->device)) {
    failure = texts.bad_device;
  } else if (qp->pd->device->qp_ops == nullptr) {
    failure = texts.bad_ops;
  } else {
    device = qp->pd->device;
  }
  if (device == nullptr && failure != nullptr) HwlDebugPrint(RDMA40G_TRACE_DIAG, failure, name);
  return device;
}

}  // namespace

rdma40g_status rdma40g_uda_qp_init(rdma40g_qp* qp, rdma40g_uda_qp_init_info* info, const std::uint8_t* value) {
  if (qp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_init: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr || value == nullptr || !PdHasDevice(info->qp_info.pd)) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_init: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_device* device = info->qp_info.pd->device;
  if (device->qp_ops == nullptr || device->qp_ops->qp_init == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_init: bad dev ops ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_status status = device->qp_ops->qp_init(qp, &info->qp_info);
  if (status != RDMA40G_SUCCESS) return status;

  qp->qp_type = RDMA40G_QP_TYPE_UDA;
  rdma40g_uda_qp* uda = rdma40g_uda_qp_of(qp);
  std::memcpy(uda->uda_info, info, RDMA40G_UDA_COPY_BYTES);
  const std::uint64_t record = reinterpret_cast<std::uintptr_t>(qp);
  std::memcpy(uda->uda_info + RDMA40G_UDA_RECORD_WORD, &record, sizeof record);
  std::memcpy(uda->value, value, RDMA40G_UDA_VALUE_BYTES);

  if (device->device_uk_ops == nullptr || device->device_uk_ops->uda_qp_uk_init == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_init: bad dev_uk ops_uk  ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  status = device->device_uk_ops->uda_qp_uk_init(qp);
  if (status != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_init uda_qp_uk_init err %d\n", status);
    return status;
  }
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_uda_qp_setctx(rdma40g_qp* qp) {
  // Without a QP (or its PD) there is no context to write either.
  if (qp == nullptr || qp->hw_host_ctx == 0 || qp->pd == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_uda_qp_setctx: bad qp_ctx ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  rdma40g_uda_qp_init_info u{};
  std::memcpy(&u, rdma40g_uda_qp_of(qp)->uda_info, RDMA40G_UDA_COPY_BYTES);
  const std::uint8_t* ctx = qp->ctx_bytes;  // context bytes 1 to 6
  const HWL_DEVICE_ADDRESS context = qp->hw_host_ctx;
  const auto write = [context](std::uint32_t offset, std::uint64_t value) {
    rdma40g_write_qword(context, offset, value);
  };
  write(8, qp->sq_pa);
  write(16, qp->rq_pa);
  write(72, u.u24);
  write(80, u.u8);
  write(48, Field(u.u56, 16, 14));
  write(168, reinterpret_cast<std::uintptr_t>(qp));
  write(136, Field(u.u60, 0, 16) | Field(u.u64, 32, 16));
  write(176, Field(ctx[0], 0, 8) | Field(ctx[1], 8, 8) | Field(static_cast<std::uint16_t>(qp->qp_ctx_value1), 16, 10));
  write(0, Field(u.u73, 6, 1) | Field(qp->qp_uk.rq_wqe_size, 8, 2) | Field(ctx[4], 28, 1) | Field(ctx[5], 29, 1) |
               Field(ctx[3], 30, 1) | Field(ctx[2], 31, 1) | Field(u.u68, 32, 10) | Field(u.u72, 47, 1));
  write(24, Field(qp->hw_rq_size, 8, 4) | Field(qp->hw_sq_size, 12, 4) | Field(u.u92, 16, 7));
  write(64, Field(u.u0, 0, 1) | Field(u.u42, 1, 1) | Field(u.u20, 2, 1) | Field(u.u2, 3, 1) | Field(u.u1, 4, 1) |
                Field(u.u41, 5, 1) | Field(u.u40, 6, 1) | Field(u.u32, 32, 2) | Field(u.u16, 48, 2) |
                Field(qp->pd->pd_id, 48, 15));
  write(152, Field(u.u44, 32, 15));
  write(192, Field(u.u88, 32, 32));
  return RDMA40G_SUCCESS;
}

rdma40g_status rdma40g_uda_qp_create(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch,
                                     std::uint8_t post) {
  rdma40g_device* device =
      CommandDevice(qp, __func__,
                    {"%s: rdma40g_uda_qp_create: bad qp ptr\n", "%s: rdma40g_uda_qp_create: bad info->pd ptr\n",
                     "%s: rdma40g_uda_qp_create: bad info dev ptr\n", "%s: rdma40g_uda_qp_create: bad dev ops ptr\n"});
  if (device == nullptr || device->qp_ops->qp_create == nullptr) return RDMA40G_ERR_BAD_PTR;
  return device->qp_ops->qp_create(qp, info, scratch, post);
}

rdma40g_status rdma40g_uda_qp_modify(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch,
                                     std::uint8_t post) {
  rdma40g_device* device =
      CommandDevice(qp, __func__,
                    {"%s: rdma40g_uda_qp_modify: bad qp ptr\n", "%s: rdma40g_uda_qp_modify: bad info->pd ptr\n",
                     "%s: rdma40g_uda_qp_modify: bad info dev ptr\n", "%s: rdma40g_uda_qp_modify: bad dev ops ptr\n"});
  if (device == nullptr || device->qp_ops->qp_modify == nullptr) return RDMA40G_ERR_BAD_PTR;
  return device->qp_ops->qp_modify(qp, info, scratch, post);
}

rdma40g_status rdma40g_uda_qp_destroy(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t post) {
  rdma40g_device* device = CommandDevice(
      qp, __func__,
      {"%s: rdma40g_uda_qp_destroy: bad qp ptr\n", "%s: rdma40g_uda_qp_destroy: bad info->pd ptr\n",
       "%s: rdma40g_uda_qp_destroy: bad info dev ptr\n", "%s: rdma40g_uda_qp_destroy: bad dev ops ptr\n"});
  if (device == nullptr || device->qp_ops->qp_destroy == nullptr) return RDMA40G_ERR_BAD_PTR;
  return device->qp_ops->qp_destroy(qp, scratch, 0, 0, post);
}

rdma40g_status rdma40g_uda_qp_flush_wqes(rdma40g_qp* qp, rdma40g_qp_flush_info* info, std::uint64_t scratch,
                                         std::uint8_t post) {
  rdma40g_device* device =
      CommandDevice(qp, __func__,
                    {"%s: rdma40g_uda_qp_flush_wqe: bad qp ptr\n", "%s: rdma40g_uda_qp_flush_wqe: bad info->pd ptr\n",
                     "%s: rdma40g_uda_qp_flush_wqe: bad info dev ptr\n", nullptr});
  if (device == nullptr || device->qp_ops->qp_flush_wqes == nullptr) return RDMA40G_ERR_BAD_PTR;
  return device->qp_ops->qp_flush_wqes(qp, info, scratch, post);
}
