#include "rdma40g_qp_context.h"

namespace {

using F = std::uint64_t;

F Field(std::uint64_t value, unsigned shift, unsigned width) { return rdma40g_field(value, shift, width); }
// Two 32-bit values in one quadword: `low` in bits 0-31.
F Pair(std::uint32_t low, std::uint32_t high) { return Field(low, 0, 32) | Field(high, 32, 32); }

void Write(HWL_DEVICE_ADDRESS context, std::uint32_t offset, std::uint64_t value) {
  rdma40g_write_qword(context, offset, value);
}

void WriteIwarp(const rdma40g_qp* qp, HWL_DEVICE_ADDRESS context, const rdma40g_iwarp_offload_info& iw) {
  const std::uint8_t* b = iw.b;
  Write(context, 144, qp->q2_pa);
  // W3 is sent only under B16, read as the one bit quadword 0 gives it.
  const bool b16 = (b[16] & 1) != 0;
  Write(context, 152, Field(b[17], 0, 8) | (b16 ? Field(iw.w3, 32, 8) : 0));
  Write(context, 160,
        Field(b[2], 0, 6) | Field(b[3], 16, 2) | Field(b[4], 20, 1) | Field(b[5], 21, 1) | Field(b[6], 22, 1) |
            Field(b[8], 23, 1) | Field(b[9], 24, 1) | Field(b[10], 25, 1) | Field(b[12], 26, 1) | Field(b[11], 27, 1) |
            Field(b[13], 28, 1) | Field(b[7], 29, 1) | Field(b[14], 30, 1) | Field(b[15], 31, 1) | Field(iw.w0, 33, 9) |
            Field(iw.w1, 48, 9));
}

void WriteTcp(HWL_DEVICE_ADDRESS context, const rdma40g_tcp_offload_info& tcp) {
  Write(context, 32, Pair(tcp.d3, tcp.d2));
  Write(context, 40, Pair(tcp.d1, tcp.d0));
  Write(context, 48, Field(tcp.d4, 16, 14) | Field(tcp.u2, 32, 16) | Field(tcp.u3, 48, 12));
  Write(context, 64, Field(tcp.t19, 16, 8) | Field(tcp.t20, 24, 8));
  for (std::uint32_t i = 0; i < 7; ++i) Write(context, 72 + 8 * i, Pair(tcp.v[2 * i], tcp.v[2 * i + 1]));
  Write(context, 128, Field(tcp.d6, 0, 32) | Field(tcp.t21, 48, 6));
  Write(context, 184, Pair(tcp.d10, tcp.d9));
  Write(context, 192, Pair(tcp.d8, tcp.d7));
}

}  // namespace

rdma40g_status rdma40g_qp_setctx(rdma40g_qp* qp, HWL_DEVICE_ADDRESS host_context, rdma40g_qp_host_ctx_info* info) {
  if (qp == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_setctx: bad qp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (host_context == 0) {
    RDMA40G_DIAG("%s: rdma40g_qp_setctx: bad qp_ctx ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_setctx: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const bool iwarp = info->iwarp_info_valid != 0;
  const bool tcp = info->tcp_info_valid != 0;
  if (iwarp && info->iwarp_info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_setctx: bad iwarp_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (tcp && info->tcp_info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_qp_setctx: bad tcp_info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const std::uint8_t* ctx = qp->ctx_bytes;  // context bytes 1 to 6
  Write(host_context, 8, qp->sq_pa);
  Write(host_context, 16, qp->rq_pa);
  Write(host_context, 136, Field(info->h1, 0, 16) | Field(info->h2, 32, 16));
  Write(host_context, 168, info->qp_compl_ctx);
  Write(host_context, 176,
        Field(ctx[0], 0, 8) | Field(ctx[1], 8, 8) | Field(static_cast<std::uint16_t>(qp->qp_ctx_value1), 16, 10) |
            Field(static_cast<std::uint16_t>(qp->qp_ctx_value2), 32, 12));
  if (iwarp) WriteIwarp(qp, host_context, *info->iwarp_info);
  if (tcp) WriteTcp(host_context, *info->tcp_info);

  F word0 = Field(qp->qp_uk.rq_wqe_size, 8, 2) | Field(ctx[4], 28, 1) | Field(ctx[5], 29, 1) | Field(ctx[3], 30, 1) |
            Field(ctx[2], 31, 1) | Field(info->h3, 32, 10) | Field(info->h4, 47, 1);
  F word24 = Field(qp->hw_rq_size, 8, 4) | Field(qp->hw_sq_size, 12, 4);
  F word56 = 0;
  if (iwarp) {
    const rdma40g_iwarp_offload_info& iw = *info->iwarp_info;
    word0 |= Field(iw.b[0], 0, 2) | Field(iw.b[16], 6, 1) | Field(iw.b[1], 62, 2);
    word56 |= Field(iw.w2, 48, 15);
  }
  if (tcp) {
    const rdma40g_tcp_offload_info& t = *info->tcp_info;
    word0 |= Field(t.t0, 2, 1) | Field(t.t1, 3, 1) | Field(t.t2, 4, 1) | Field(t.t3, 5, 1) | Field(t.t5, 7, 1) |
             Field(t.t4, 11, 1) | Field(t.t6, 12, 2) | Field(t.t7, 15, 1) | Field(t.t8, 16, 3) | Field(t.t9, 19, 3);
    word24 |= Field(t.t10, 0, 8) | Field(t.t11, 16, 7) | Field(t.t12, 23, 1) | Field(t.t13, 24, 8) |
              Field(t.u0, 32, 16) | Field(t.u1, 48, 16);
    word56 |= Field(t.d5, 0, 20) | Field(t.t14, 20, 1) | Field(t.t15, 21, 1) | Field(t.t22, 22, 1) |
              Field(t.t23, 23, 1) | Field(t.t16, 28, 4) | Field(t.t18, 32, 4) | Field(t.t17, 40, 4);
  }
  // The words that carry the flags the engine checks first go last.
  Write(host_context, 0, word0);
  Write(host_context, 24, word24);
  Write(host_context, 56, word56);
  return RDMA40G_SUCCESS;
}
