// The QP host context: the block of quadwords in DMA memory whose address
// the QP create carries, filled from the QP record and three caller
// records (host context, TCP, iWARP). Every position is the engine's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_qp.h"

// Bytes of the host context (quadwords 0 to 192).
constexpr std::uint32_t RDMA40G_QP_CONTEXT_BYTES = 200;

// The iWARP record: W0-W2, B0-B17 (bytes 6-23), W3.
struct rdma40g_iwarp_offload_info {
  std::uint16_t w0;
  std::uint16_t w1;
  std::uint16_t w2;    // the PD id
  std::uint8_t b[18];  // B0 to B17
  std::uint16_t w3;
};
static_assert(sizeof(rdma40g_iwarp_offload_info) == 26);

// The TCP record.
struct rdma40g_tcp_offload_info {
  std::uint8_t t0;
  std::uint8_t t1;
  std::uint8_t t2;
  std::uint8_t t3;
  std::uint8_t t4;
  std::uint8_t t5;
  std::uint8_t t6;
  std::uint8_t t7;
  std::uint8_t t8;
  std::uint8_t t9;
  std::uint8_t t10;
  std::uint8_t t11;
  std::uint8_t t12;
  std::uint8_t t13;
  std::uint16_t u0;  // local port
  std::uint16_t u1;  // remote port
  std::uint32_t d0;
  std::uint32_t d1;
  std::uint32_t d2;
  std::uint32_t d3;  // remote IPv4 address
  std::uint32_t d4;
  std::uint16_t u2;
  std::uint16_t reserved;
  std::uint16_t u3;  // ARP index
  std::uint32_t d5;
  std::uint8_t t14;
  std::uint8_t t15;
  std::uint8_t t16;
  std::uint8_t t17;
  std::uint8_t t18;
  std::uint8_t t19;
  std::uint8_t t20;
  std::uint32_t v[14];  // V0 to V13
  std::uint32_t d6;
  std::uint8_t t21;
  std::uint32_t d7;
  std::uint32_t d8;
  std::uint32_t d9;
  std::uint32_t d10;
  std::uint8_t t22;
  std::uint8_t t23;
};
static_assert(offsetof(rdma40g_tcp_offload_info, d0) == 20 && offsetof(rdma40g_tcp_offload_info, u3) == 44 &&
              offsetof(rdma40g_tcp_offload_info, v) == 60);

struct rdma40g_qp_host_ctx_info {
  std::uint64_t qp_compl_ctx;  // quadword 168: the QP record's address, so completions name it
  rdma40g_tcp_offload_info* tcp_info;
  rdma40g_iwarp_offload_info* iwarp_info;
  std::uint16_t h1;  // the send CQ's id
  std::uint16_t h2;  // the receive CQ's id
  std::uint8_t h3;
  std::uint8_t h4;
  std::uint8_t tcp_info_valid;
  std::uint8_t iwarp_info_valid;
};

// Writes the context's quadwords: 8, 16, 136, 168 and 176; 144 to 160 with
// the iWARP record; 32 to 128 (less 56), 184 and 192 with the TCP record;
// last 0, 24 and 56. Others stay as they were. A bad record writes nothing.
[[nodiscard]] rdma40g_status rdma40g_qp_setctx(rdma40g_qp* qp, HWL_DEVICE_ADDRESS host_context,
                                               rdma40g_qp_host_ctx_info* info);
