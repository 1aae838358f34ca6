// Unreliable-datagram QPs: ordinary QP records of type 2 followed by a
// datagram area, their initialisation and host-context setter, their
// commands, which are the QP commands reached through the device's QP table,
// and their verbs operations (datagram sends and receive posting).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_post.h"
#include "rdma40g_qp.h"
#include "rdma40g_uk.h"

constexpr std::uint8_t RDMA40G_QP_TYPE_UDA = 2;
// The part of the datagram request the QP keeps: its datagram fields and
// the QP request that follows them.
constexpr std::uint32_t RDMA40G_UDA_COPY_BYTES = 216;
constexpr std::uint32_t RDMA40G_UDA_RECORD_WORD = 48;  // replaced by the QP record's address
constexpr std::uint32_t RDMA40G_UDA_VALUE_BYTES = 6;

// The datagram request: fields named by their byte position, then from
// byte 96 the QP's own request.
struct rdma40g_uda_qp_init_info {
  std::uint8_t u0;
  std::uint8_t u1;
  std::uint8_t u2;
  std::uint8_t reserved3[5];
  std::uint64_t u8;
  std::uint32_t u16;  // 2 bits
  std::uint8_t u20;
  std::uint8_t reserved21[3];
  std::uint64_t u24;
  std::uint32_t u32;  // 2 bits
  std::uint32_t reserved36;
  std::uint8_t u40;
  std::uint8_t u41;
  std::uint8_t u42;
  std::uint8_t reserved43;
  std::uint32_t u44;  // 15 bits
  std::uint64_t u48;  // the copy holds the QP record's address here
  std::uint32_t u56;  // 14 bits
  std::uint32_t u60;  // 16 bits
  std::uint32_t u64;  // 16 bits
  std::uint32_t u68;  // 10 bits
  std::uint8_t u72;
  std::uint8_t u73;
  std::uint8_t reserved74[14];
  std::uint32_t u88;
  std::uint8_t u92;  // 7 bits
  std::uint8_t reserved93[3];
  rdma40g_qp_init_info qp_info;
};
static_assert(offsetof(rdma40g_uda_qp_init_info, u8) == 8 && offsetof(rdma40g_uda_qp_init_info, u24) == 24 &&
              offsetof(rdma40g_uda_qp_init_info, u44) == 44 && offsetof(rdma40g_uda_qp_init_info, u48) == 48 &&
              offsetof(rdma40g_uda_qp_init_info, u72) == 72 && offsetof(rdma40g_uda_qp_init_info, u88) == 88 &&
              offsetof(rdma40g_uda_qp_init_info, qp_info) == 96);
static_assert(sizeof(rdma40g_uda_qp_init_info) >= RDMA40G_UDA_COPY_BYTES);

// A datagram QP: the QP record and, right after it, the datagram area.
// The datagram operations take the QP record of one of these.
struct rdma40g_uda_qp {
  rdma40g_qp qp;
  alignas(8) std::uint8_t uda_info[RDMA40G_UDA_COPY_BYTES];  // the request's first bytes, word 48 the record
  std::uint8_t value[RDMA40G_UDA_VALUE_BYTES];
};
static_assert(offsetof(rdma40g_uda_qp, qp) == 0);

// The datagram QP whose QP record is `qp`.
inline rdma40g_uda_qp* rdma40g_uda_qp_of(rdma40g_qp* qp) { return reinterpret_cast<rdma40g_uda_qp*>(qp); }

// Runs the device's QP init on the embedded request, makes the QP type 2,
// fills the datagram area and installs the datagram verbs operations.
[[nodiscard]] rdma40g_status rdma40g_uda_qp_init(rdma40g_qp* qp, rdma40g_uda_qp_init_info* info,
                                                 const std::uint8_t* value);
// Writes the datagram host context's thirteen quadwords (0, 8, 16, 24, 48,
// 64, 72, 80, 136, 152, 168, 176, 192) from the QP and its datagram area;
// the others stay as they were. U16 and the PD id share quadword 64's bits
// 48-49 and are ORed.
[[nodiscard]] rdma40g_status rdma40g_uda_qp_setctx(rdma40g_qp* qp);
[[nodiscard]] rdma40g_status rdma40g_uda_qp_create(rdma40g_qp* qp, rdma40g_qp_create_info* info, std::uint64_t scratch,
                                                   std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_uda_qp_modify(rdma40g_qp* qp, rdma40g_qp_modify_info* info, std::uint64_t scratch,
                                                   std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_uda_qp_destroy(rdma40g_qp* qp, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_uda_qp_flush_wqes(rdma40g_qp* qp, rdma40g_qp_flush_info* info,
                                                       std::uint64_t scratch, std::uint8_t post);

// ---- the datagram QP's verbs operations (its datagram verbs table) ----
// A datagram send request: 64-bit fields; D1 to D13 are placed only.
struct rdma40g_uda_post_info {
  std::uint64_t op_type;
  std::uint64_t local_fence;
  std::uint64_t d1;  // 9 bits
  std::uint64_t d2;  // 8 bits
  std::uint64_t d3;  // 16 bits
  std::uint64_t d4;  // 1 bit
  std::uint64_t d5;  // 1 bit
  std::uint64_t d6;  // 2 bits
  std::uint64_t signaled;
  std::uint64_t wr_id;
  union {
    struct {
      rdma40g_sge* sg_list;
      std::uint8_t num_sges;
    } send;
    struct {
      const void* data;
      std::uint32_t len;
    } inline_send;
    std::uint64_t raw;
  } op;
  std::uint64_t d7;   // 7 bits
  std::uint64_t d8;   // 7 bits
  std::uint64_t d9;   // 2 bits
  std::uint64_t d10;  // 2 bits
  std::uint64_t d11;  // 4 bits
  std::uint64_t d12;  // 1 bit
  std::uint64_t d13;  // 1 bit
};

struct rdma40g_uda_recv_info {
  union {
    rdma40g_sge* sg_list;
    std::uint64_t raw;
  } list;
  std::uint64_t num_sges;
  std::uint64_t wr_id;
};

// A send WQE of the fragments' size, quadword 2 and the header carrying the
// datagram fields; a full ring: -30.
[[nodiscard]] rdma40g_status rdma40g_uda_send(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post);
// The inline forms: the push form with push set and at most 96 bytes also
// copies the WQE to the push area and rings the push doorbell.
[[nodiscard]] rdma40g_status rdma40g_uda_imm_send(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_uda_imm_send_push(rdma40g_qp_uk* qp, rdma40g_uda_post_info* info,
                                                       std::uint8_t push, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_uda_post_recv(rdma40g_qp_uk* qp, rdma40g_uda_recv_info* info);
